/*
 * Checks the reporting views by filling the tables beneath them with small hand-made data sets and
 * comparing the selected rows as text. Status rows go in through the Status helper, which adds the
 * CSN when needed and the two columns that tell current rows from history and from other delta
 * actions. Many data sets hold a row that would win or change a sum if the view failed to filter
 * it. Within a test, later blocks reuse computers, users and policies inserted earlier, so blocks
 * cannot be reordered freely.
 */
#include <gtest/gtest.h>

#include <string>

#include "database/routines/tests/RoutineFixture.h"

namespace
{
using Brix::Testing::RoutineTest;

class ReportingViews : public RoutineTest
{
protected:
    // Status rows are current unless they say otherwise; rows without a CSN
    // of their own take the next one.
    void Status(const std::string& table, const std::string& columns, const std::string& values,
                int history = 0, int delta = 1)
    {
        // The column list must start with exactly "CSN" for the caller's own number to be used;
        // otherwise the counter supplies one. is_history and DeltaAction are appended at the end,
        // so callers must not list them, as SQL rejects a column named twice.
        const bool keyed = columns.starts_with("CSN");
        Exec("INSERT INTO " + table + " (" + (keyed ? "" : "CSN, ") + columns +
             ", is_history, DeltaAction) VALUES (" + (keyed ? "" : std::to_string(++m_csn) + ", ") + values +
             ", " + std::to_string(history) + ", " + std::to_string(delta) + ")");
    }

    // Incremented before use, so the first automatic CSN is 1001, clear of the small numbers the
    // tests give themselves. The counter is shared by all tables of a test and starts again with
    // each one, because gtest builds a new fixture object per test.
    int m_csn = 1000;
};

TEST_F(ReportingViews, ServerTaskRunsCountOnlyCurrentRowsAndTheLatestIsTheLargestCsn)
{
    const std::string columns = "CSN, TaskId, Status, Progress, Occurred";
    // Only rows 1 and 2 are current for task 1. Row 3 is history and row 4 has DeltaAction 2, so
    // neither run with status 30 is counted as a success. Task 2 has nothing but a history row.
    Status("tblf_task_server_status", columns, "1, " + U(1) + ", 20, 10, '2024-01-01 10:00:00'");
    Status("tblf_task_server_status", columns, "2, " + U(1) + ", 40, 100, '2024-01-01 09:00:00'");
    Status("tblf_task_server_status", columns, "3, " + U(1) + ", 30, 100, '2024-01-01 12:00:00'", 1);
    Status("tblf_task_server_status", columns, "4, " + U(1) + ", 30, 100, '2024-01-01 11:00:00'", 0, 2);
    Status("tblf_task_server_status", columns, "5, " + U(2) + ", 20, 5, '2024-01-01 08:00:00'", 1);
    EXPECT_EQ(Rows("SELECT HEX(TaskId), Running, SuccessfullyFinished, FinishedWithError FROM "
                   "vw_task_serverstatus_task"),
              H(1) + "|1|0|1");
    // The time view does include history: 12:00 for task 1 comes from row 3, and task 2 appears
    // although the count view leaves it out.
    EXPECT_EQ(Rows("SELECT HEX(TaskId), max_occurred FROM vw_task_serverstatus_timedata ORDER BY 1"),
              H(1) + "|2024-01-01 12:00:00;" + H(2) + "|2024-01-01 08:00:00");
    EXPECT_EQ(Rows("SELECT Progress FROM vw_running_serverstatus_task"), "10");
    // Row 2 is the latest because of its CSN, although it occurred an hour before row 1.
    EXPECT_EQ(Rows("SELECT HEX(task_uuid), status, progress FROM vw_last_serverstatus_task"),
              H(1) + "|40|100");
}

TEST_F(ReportingViews, NotificationsTasksAndTriggersSplitByTaskTypeAndValidity)
{
    // Triggers 1 to 4; tasks 10 and 11 send notifications, 12 is removed, 13 of type 5.
    Exec(
        "INSERT INTO tbl_automation_server_triggers (trigger_id, trigger_uuid, trigger_type, trigger_name, "
        "trigger_description, removed, trigger_is_valid, trigger_invalid_reason) VALUES "
        "(1, " +
        U(1) + ", 1, 't1', 'd', 0, 1, -1), (2, " + U(2) +
        ", 1, 't2', 'd', 0, 0, 33), "
        "(3, " +
        U(3) + ", 1, 't3', 'd', 0, 1, -1), (4, " + U(4) + ", 1, 't4', 'd', 1, 1, -1)");
    Exec(
        "INSERT INTO tbl_automation_server_tasks (task_id, task_uuid, task_type, task_name, removed, "
        "task_is_valid, "
        "task_invalid_reason) VALUES (10, " +
        U(10) + ", 7, 'n1', 0, 1, -1), (11, " + U(11) + ", 7, 'n2', 0, 0, 44), (12, " + U(12) +
        ", 7, 'n3', 1, 1, -1), (13, " + U(13) +
        ", 5, 'job', 0, 1, 55), "
        "(14, " +
        U(14) + ", 5, 'lonely', 1, 1, 66)");
    std::string relations;
    // Naming std::pair in the first element fixes the list's type, so the others can be plain
    // braces. Trigger 1 serves only type 7 tasks, and trigger 3 serves both the removed
    // notification 12 and the ordinary task 13.
    for (const auto& [task, trigger] : {std::pair{10, 1}, {11, 1}, {12, 3}, {13, 2}, {13, 3}})
        relations += std::string(relations.empty() ? "" : ", ") + "(" + std::to_string(task) + ", " +
                     U(task) + ", " + std::to_string(trigger) + ", " + U(trigger) + ")";
    Exec(
        "INSERT INTO tbl_automation_server_task_trigger_relations (task_id, task_uuid, trigger_id, "
        "trigger_uuid) VALUES " +
        relations);
    // Task 12 is left out because it is removed, and 13 because it is not of type 7.
    EXPECT_EQ(Rows("SELECT trigger_id, task_id, notification_is_valid, notification_invalid_reason FROM "
                   "vw_server_notifications ORDER BY task_id"),
              "1|10|1|-1;1|11|0|44");
    // A task is listed once per trigger, and an invalid trigger overrides the task's own state: 13
    // is valid with reason 55, but beside trigger 2 it shows invalid with reason 33. Task 14 has
    // no trigger and is removed, yet it keeps a row.
    EXPECT_EQ(
        Rows("SELECT task_id, IFNULL(trigger_id, 'none'), removed, task_is_valid, task_invalid_reason FROM "
             "vw_server_tasks ORDER BY task_id, trigger_id"),
        "13|2|0|0|33;13|3|0|1|55;14|none|1|1|66");
    EXPECT_EQ(Rows("SELECT trigger_id FROM vw_server_triggers_nonnotification ORDER BY 1"), "2;3");

    Exec("INSERT INTO tbl_automation_server_triggers_internal VALUES (" + U(90) +
         ", 9, 'internal', 'i', 1, -1)");
    // User 70 may read triggers 1 and 2 and has an explicit 0 for 3; user 71 may read 3; user 72
    // has no entry at all.
    Exec("INSERT INTO tbl_objects_acl (object_id, object_type, user_uuid, read_access) VALUES (2, 1, " +
         U(70) + ", 1), (3, 1, " + U(70) + ", 0), (1, 1, " + U(70) + ", 1), (3, 1, " + U(71) + ", 1)");
    const struct
    {
        int user;
        std::string triggers;
    } users[] = {{70, H(2) + ";" + H(90)}, {71, H(3) + ";" + H(90)}, {72, H(90)}};
    // Trigger 1 stays out for user 70 despite the read access, because it is used only by
    // notifications. The internal trigger 90 needs no access entry and reaches all three users.
    // Calling the procedure again on the same connection must replace the previous user's rows.
    for (const auto& u : users)
    {
        SCOPED_TRACE(u.user);
        Exec("CALL usp_create_server_triggers_temptable(" + U(u.user) + ")");
        EXPECT_EQ(Rows("SELECT HEX(trigger_uuid) FROM tbl_server_triggers_temptable ORDER BY 1"), u.triggers);
    }

    Exec("INSERT INTO tbl_dynamic_group_templates (template_id, template_uuid, removed) VALUES (1, " + U(80) +
         ", 1), (2, " + U(81) + ", 0)");
    Exec("INSERT INTO tbl_static_object_changes (object_uuid, transaction_id, object_version) VALUES (" +
         U(80) + ", 1, 6)");
    // Template 81 has no change record, and so no version and no row. Being removed does not hide
    // template 80.
    EXPECT_EQ(Rows("SELECT HEX(template_uuid), template_version, removed FROM "
                   "vw_dynamic_groups_templates_with_version"),
              H(80) + "|6|1");
}

TEST_F(ReportingViews, UpdateStatusWorstProblemAndInventoryPerComputer)
{
    for (int id = 1; id <= 6; ++id)
        Exec("INSERT INTO tbl_computers (computer_id, computer_uuid, removed) VALUES (" + std::to_string(id) +
             ", " + U(id) + ", " + (id == 6 ? "1" : "0") + ")");
    // Computer 1 gets no product row at all, and the one of 5 is history, so both count as running
    // no product.
    const std::string product = "SourceUuid_id, Product";
    Status("tblf_functionality_products_status", product, "2, 25769803779");
    Status("tblf_functionality_products_status", product, "3, 508906757892867323");
    Status("tblf_functionality_products_status", product, "4, 508906757892868066");
    Status("tblf_functionality_products_status", product, "5, 25769803779", 1);
    // Computer 1 has problem 301989910 just as 3 does, but without a product row that does not
    // alter its update status.
    const std::string problem = "SourceUuid_id, SourceUuid, Problem, Severity, Status";
    Status("tblf_functionality_problemsdetails_status", problem, "3, " + U(3) + ", 4294967475, 3, 1");
    Status("tblf_functionality_problemsdetails_status", problem, "3, " + U(3) + ", 301989910, 5, 1");
    Status("tblf_functionality_problemsdetails_status", problem, "4, " + U(4) + ", 4294967475, 5, 1");
    Status("tblf_functionality_problemsdetails_status", problem, "4, " + U(4) + ", 12345, 5, 2");
    Status("tblf_functionality_problemsdetails_status", problem, "4, " + U(4) + ", 12345, 5, 2");
    Status("tblf_functionality_problemsdetails_status", problem, "4, " + U(4) + ", 301989910, 9, 1", 1);
    Status("tblf_functionality_problemsdetails_status", problem, "1, " + U(1) + ", 301989910, 5, 1");
    // 1 runs no product; 2 runs one without problems; 3 is not updated;
    // 4 malfunctions; 5 has only a history product row; 6 is removed.
    EXPECT_EQ(Rows("SELECT RIGHT(HEX(sourceuuid), 1), status FROM vw_pomrel_updated ORDER BY 1"),
              "1|25769803787;2|25769803786;3|25769803788;4|25769803787;5|25769803787;6|25769803787");
    // The highest current severity wins, so 3 reports 5 and not 3. On computer 4 three current
    // rows tie at 5 and the view still returns a single row, the one with status 1. The history
    // row with severity 9 is ignored.
    EXPECT_EQ(Rows("SELECT RIGHT(HEX(sourceuuid), 1), severity, problem, status FROM "
                   "vw_functionality_problemsdetails_worst_severity ORDER BY 1"),
              "1|5|301989910|1;3|5|301989910|1;4|5|4294967475|1");

    Exec("INSERT INTO tbl_computers_aggr (computer_id, computer_uuid) VALUES (1, " + U(1) + "), (2, " + U(2) +
         ")");
    const std::string cpu =
        "SourceUuid_id, ArchitectureType, NumberOfCores, NumberOfLogicalCores, Manufacturer";
    // Processor and memory figures are summed over the current rows: 4 + 2 = 6 cores, 8 + 4 = 12
    // logical cores and 4096 + 8192 = 12288 of RAM. Columns that cannot be added show one value,
    // here 3 and 'Alpha'. The history row would have raised the cores to 70.
    Status("tblf_hwinventory_processor_status", cpu, "1, 9, 4, 8, 'Zeta'");
    Status("tblf_hwinventory_processor_status", cpu, "1, 3, 2, 4, 'Alpha'");
    Status("tblf_hwinventory_processor_status", cpu, "1, 1, 64, 64, 'Old'", 1);
    Status("tblf_hwinventory_ram_status", "SourceUuid_id, Capacity", "1, 4096");
    Status("tblf_hwinventory_ram_status", "SourceUuid_id, Capacity", "1, 8192");
    // Computer 2 has no inventory but still gets a row of NULLs, so the overview starts from the
    // computers and not from the hardware tables.
    EXPECT_EQ(
        Rows("SELECT computer_id, cpu_architecture_type, cpu_number_of_cores, cpu_number_of_logical_cores, "
             "cpu_manufacturer, cpu_description, ram_capacity, mass_capacity FROM vw_hwinventory_overview "
             "ORDER BY 1"),
        "1|3|6|12|Alpha|NULL|12288|NULL;2|NULL|NULL|NULL|NULL|NULL|NULL|NULL");

    const std::string identifier = "SourceUuid_id, SourceUuid, Type, Value";
    // The type decides the column: the one ending in 564 fills serial_number and the one ending in
    // 565 computer_name. Two serial numbers are reduced to one, SN-B. Type 77 fills none of the
    // selected columns, but its computer keeps a row.
    Status("tblf_identifiers_list_status", identifier, "1, " + U(1) + ", 508906757892866564, 'SN-A'");
    Status("tblf_identifiers_list_status", identifier, "1, " + U(1) + ", 508906757892866564, 'SN-B'");
    Status("tblf_identifiers_list_status", identifier, "1, " + U(1) + ", 508906757892866565, 'pc1'");
    Status("tblf_identifiers_list_status", identifier, "2, " + U(2) + ", 77, 'other'");
    EXPECT_EQ(Rows("SELECT sourceuuid_id, serial_number, computer_name, computer_workgroup, fqdn, imei FROM "
                   "vw_identifiers_list_status ORDER BY 1"),
              "1|SN-B|pc1|NULL|NULL|NULL;2|NULL|NULL|NULL|NULL|NULL");

    Status("tblf_loggedusers_list_status", "SourceUuid_id, SourceUuid, Name", "1, " + U(1) + ", 'zoe'");
    Status("tblf_loggedusers_list_status", "SourceUuid_id, SourceUuid, Name", "1, " + U(1) + ", 'adam'");
    Status("tblf_activethreats_status", "SourceUuid, Severity", U(1) + ", 2");
    Status("tblf_activethreats_status", "SourceUuid, Severity", U(1) + ", 4");
    Status("tblf_activethreats_status", "SourceUuid, Severity", U(1) + ", 9", 1);
    EXPECT_EQ(Rows("SELECT sourceuuid_id, _count, any_name FROM vw_loggedusers_list_overview"), "1|2|adam");
    // Both current threats belong to computer 1, so count_source_uuid counts rows and not distinct
    // computers.
    EXPECT_EQ(Rows("SELECT max_severity, count_source_uuid FROM vw_activethreats_aggr"), "4|2");
    EXPECT_EQ(Rows("SELECT computer_count, status FROM vw_computers_count"), "-1|25769803786");
}

TEST_F(ReportingViews, LatestUploadsScansAndUnmanagedDevices)
{
    const std::string upload =
        "INSERT INTO tblf_quarantine_uploadedfile_event (CSN, SourceUuid, Hash, Occurred) VALUES ";
    // The latest upload is found per hash across computers. For h1 that is CSN 2; for h2 rows 3
    // and 4 share the same time and both are kept. The row without a hash is left out although it
    // is the newest.
    Exec(upload + "(1, " + U(1) + ", 'h1', '2024-01-01 10:00:00'), (2, " + U(2) +
         ", 'h1', '2024-01-01 11:00:00'), (3, " + U(1) + ", 'h2', '2024-01-01 11:00:00'), (4, " + U(2) +
         ", 'h2', '2024-01-01 11:00:00'), (5, " + U(2) + ", NULL, '2024-01-01 12:00:00')");
    EXPECT_EQ(Rows("SELECT CSN FROM vw_quarantine_uploadedfile_last_event ORDER BY 1"), "2;3;4");
    // Scans are grouped by computer instead, with the same rule for ties: 2 and 3 for computer 1,
    // and 4 for computer 2.
    Exec("INSERT INTO tblf_scan_event (CSN, SourceUuid, Occurred) VALUES (1, " + U(1) +
         ", '2024-01-01 10:00:00'), (2, " + U(1) + ", '2024-01-01 11:00:00'), (3, " + U(1) +
         ", '2024-01-01 11:00:00'), (4, " + U(2) + ", '2024-01-01 09:00:00')");
    EXPECT_EQ(Rows("SELECT CSN FROM vw_last_scan_list_event ORDER BY 1"), "2;3;4");

    Exec("INSERT INTO tbl_computers (computer_id, computer_uuid, computer_name, removed) VALUES (1, " + U(1) +
         ", 'known', 0), (2, " + U(2) + ", 'gone', 1)");
    Status("tblf_network_ipaddresses_status", "Mac", "'aa'");
    const std::string sensor = "CSN, SourceUuid, Mac, DnsNames, ComputerName, Occurred";
    // Row 1 is managed through its Mac, and row 2 because its DNS name is that of a live computer.
    // Rows 3 and 4 remain, since the name they match belongs to a removed computer. Row 5 is
    // history and row 6 has no Mac.
    Status("tblf_glimmet_newcomputers_status", sensor,
           "1, " + U(1) + ", 'aa', 'x', 'y', '2024-01-01 10:00:00'");
    Status("tblf_glimmet_newcomputers_status", sensor,
           "2, " + U(1) + ", 'bb', 'known', 'y', '2024-01-01 10:00:00'");
    Status("tblf_glimmet_newcomputers_status", sensor,
           "3, " + U(1) + ", 'cc', 'x', 'gone', '2024-01-01 10:00:00'");
    Status("tblf_glimmet_newcomputers_status", sensor,
           "4, " + U(2) + ", 'cc', 'x', 'gone', '2024-01-01 12:00:00'");
    Status("tblf_glimmet_newcomputers_status", sensor,
           "5, " + U(2) + ", 'dd', 'x', 'y', '2024-01-01 13:00:00'", 1);
    Status("tblf_glimmet_newcomputers_status", sensor,
           "6, " + U(2) + ", NULL, 'x', 'y', '2024-01-01 13:00:00'");
    // Two sensors saw Mac cc; the view merges them into one row with the later time.
    EXPECT_EQ(Rows("SELECT Mac, Occurred FROM vw_unmanaged_computes"), "cc|2024-01-01 12:00:00");
    // The aggregate counts both sightings of cc, giving 2 where the view above has one row.
    EXPECT_EQ(Rows("SELECT count_all, unmanaged FROM vw_unmanaged_computes_aggr ORDER BY 1"),
              "-1|25769803785;2|25769803784");
    // Without sensor rows the unmanaged count falls to 0 but its row remains, and the -1 row does
    // not change.
    Exec("DELETE FROM tblf_glimmet_newcomputers_status");
    EXPECT_EQ(Rows("SELECT count_all FROM vw_unmanaged_computes_aggr ORDER BY 1"), "-1;0");
}

TEST_F(ReportingViews, CloudSandboxDetectionsAndTheAnalysisThatAnswersASubmission)
{
    Exec("INSERT INTO fact_fe_threat_event (csn, sourceuuid_id, hash) VALUES (1, 1, 'h1'), (2, 1, 'h2')");
    // Hash h1 has two current rows marked as detected, on different computers. Hash h2 has none,
    // because row 3 carries 0 and row 4 is history.
    Status("tblf_tessmoor_status", "CSN, SourceUuid_id, Hash, DetectedBySkelmar", "1, 1, 'h1', 1");
    Status("tblf_tessmoor_status", "CSN, SourceUuid_id, Hash, DetectedBySkelmar", "2, 2, 'h1', 1");
    Status("tblf_tessmoor_status", "CSN, SourceUuid_id, Hash, DetectedBySkelmar", "3, 2, 'h2', 0");
    Status("tblf_tessmoor_status", "CSN, SourceUuid_id, Hash, DetectedBySkelmar", "4, 3, 'h2', 1", 1);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM vw_threat_skelmar_origin"), "2");

    Exec(
        "INSERT INTO tblf_submittedfiles_event (CSN, Hash, Occurred, Destination) VALUES "
        "(1, 'a', '2024-01-01 12:00:00', 704774154), (2, 'b', '2024-01-01 12:00:00', 704774154), "
        "(3, 'a', '2024-01-01 12:30:00', 704774154), (4, 'a', '2024-01-01 12:00:00', 5)");
    const std::string analysis =
        "INSERT INTO tblf_durrowanalyses_status (CSN, AnalysedHash, AnalysisTimestamp, "
        "Score) VALUES ";
    Exec(analysis +
         "(1, 'a', '2024-01-01 11:00:00', 1), (2, 'a', '2024-01-01 12:30:00', 2), "
         "(3, 'a', '2024-01-01 13:00:00', 3), (4, 'b', '2024-01-01 10:00:00', 4), "
         "(5, 'b', '2024-01-01 11:00:00', 5), (6, 'a', '2024-01-01 12:30:00', 6)");
    // A submission is answered by the first analysis of its hash at or after its own time, and all
    // analyses at that moment count. For submission 1 at 12:00 that is 12:30, with scores 2 and 6;
    // submission 3 at 12:30 gets the same two, as equal times match. Hash b has no later analysis,
    // so the last earlier one, score 5, is used. Submission 4 is left out because of its
    // destination.
    EXPECT_EQ(Rows("SELECT CSN, Score FROM vw_durrow_analyses ORDER BY CSN, Score"), "1|2;1|6;2|5;3|2;3|6");
}

TEST_F(ReportingViews, CertificatesAppliedPoliciesReadablePoliciesAndTargets)
{
    Exec("INSERT INTO tbl_certification_authorities (authority_id, authority_uuid, removed) VALUES (1, " +
         U(1) + ", 0), (2, " + U(2) + ", 1)");
    // Certificates 10 and 13 share serial s1 but have different issuers, and issuer 3 has no
    // authority row.
    Exec(
        "INSERT INTO tbl_certificates (certificate_id, certificate_uuid, certificate_issuer_id, "
        "certificate_serial_number) VALUES (10, " +
        U(10) + ", 1, 's1'), (11, " + U(11) + ", 1, 's2'), (12, " + U(12) + ", 2, 's3'), (13, " + U(13) +
        ", 3, 's1')");
    for (int source = 1; source <= 3; ++source)
        Status("tblf_certificates_peercertificate_status", "SourceUuid, SerialNumber", U(source) + ", 's1'");
    Status("tblf_certificates_peercertificate_status", "SourceUuid, SerialNumber", U(4) + ", 's3'", 1);
    // Peers are matched by serial number alone, so the three computers reporting s1 count for
    // issuer 1 and issuer 3 alike. The only report of s3 is history, which leaves issuer 2 with
    // NULL instead of 0.
    EXPECT_EQ(Rows("SELECT issuer, IFNULL(source_uuid_count, 'null') FROM "
                   "vw_certificates_peercertificate_gby_issuer "
                   "ORDER BY 1"),
              "1|3;2|null;3|3");
    EXPECT_EQ(
        Rows(
            "SELECT serial_number, source_uuid_count FROM vw_certificates_peercertificate_gby_serial_number"),
        "s1|3");
    // Presence concerns the issuing authority and not the certificate's use: 11 is present
    // although no peer reports s2, while 12 and 13 are not, because authority 2 is removed and 3
    // does not exist.
    EXPECT_EQ(Rows("SELECT certificate_id, is_present FROM vw_certificates_authority_is_present ORDER BY 1"),
              "10|1;11|1;12|0;13|0");

    Exec(
        "INSERT INTO tbl_static_object_changes (object_uuid, transaction_id, object_version, object_type, "
        "user_uuid, created_timestamp, transaction_timestamp) VALUES (" +
        U(40) + ", 1, 4, 80, " + U(90) + ", '2024-01-01 00:00:00', '2024-02-01 00:00:00'), (" + U(41) +
        ", 2, 1, 80, " + U(91) + ", '2024-01-01 00:00:00', '2024-01-01 00:00:00')");
    const std::string applied = "CSN, Policy_Uuid, Policy_Version";
    // The recorded version of policy 40 is 4. Row 1 matches it; a higher version and a NULL share
    // one check status, and the history row with version 3 has another. Row 5 has no change record
    // and row 6 has DeltaAction 2, so neither appears.
    Status("tblf_appliedpolicieslist_status", applied, "1, " + U(40) + ", 4");
    Status("tblf_appliedpolicieslist_status", applied, "2, " + U(40) + ", 3", 1);
    Status("tblf_appliedpolicieslist_status", applied, "3, " + U(40) + ", 5");
    Status("tblf_appliedpolicieslist_status", applied, "4, " + U(40) + ", NULL");
    Status("tblf_appliedpolicieslist_status", applied, "5, " + U(49) + ", 4");
    Status("tblf_appliedpolicieslist_status", applied, "6, " + U(40) + ", 4", 0, 2);
    EXPECT_EQ(
        Rows("SELECT CSN, is_history, Policy_CheckStatus FROM vw_appliedpolicieslist_status ORDER BY 1"),
        "1|0|25769803789;2|1|25769803791;3|0|25769803790;4|0|25769803790");

    Exec("INSERT INTO tbl_security_users (user_id, user_uuid, user_login, removed) VALUES (7, " + U(90) +
         ", 'ann', 0), (8, " + U(91) + ", 'bob', 1)");
    Exec(
        "INSERT INTO tbl_policies (policy_id, policy_uuid, policy_name, removed, envelope_for, target_hash) "
        "VALUES "
        "(40, " +
        U(40) + ", 'p40', 0, 0, UNHEX(REPEAT('00', 32))), (41, " + U(41) + ", 'p41', 0, 0, " +
        "UNHEX(REPEAT('01', 32))), (42, " + U(42) + ", 'p42', 1, 0, NULL), (43, " + U(43) +
        ", 'env', 0, 3, NULL)");
    Exec("INSERT INTO tbl_objects_acl (object_id, object_type, user_uuid, read_access) VALUES (40, 80, " +
         U(70) + ", 1), (40, 80, " + U(71) + ", 1), (41, 80, " + U(70) + ", 1), (42, 80, " + U(70) +
         ", 1), (43, 80, " + U(70) + ", 1), (41, 80, " + U(72) + ", 0)");
    // One row comes out per policy and user with read access; 46 and 47 are 70 and 71 in hex. The
    // name belongs to the user in the change record, so policy 41, changed by the removed bob,
    // shows no name and a removed user. Policy 42 is removed and 43 has envelope_for set, so both
    // stay out despite their access entries.
    EXPECT_EQ(
        Rows("SELECT policy_id, IFNULL(user_name, 'none'), user_is_removed, policy_has_associated_target, "
             "RIGHT(HEX(acl_user_uuid), 2) FROM vw_policies_ext ORDER BY 1, 5"),
        "40|ann|0|0|46;40|ann|0|0|47;41|none|1|1|46");
    // This view keeps the removed policy 42 and leaves out only the envelope 43.
    EXPECT_EQ(Rows("SELECT policy_id, removed FROM vw_policies ORDER BY 1"), "40|0;41|0;42|1");

    Exec(
        "INSERT INTO tbl_policies_relations (relation_id, relation_uuid, relation_type, removed) VALUES "
        "(1, " +
        U(1) + ", 81, 0), (2, " + U(2) + ", 83, 1)");
    Exec(
        "INSERT INTO tbl_policies_associations (relation_id, policy_id, priority) VALUES (1, 40, 1), (2, 41, "
        "2)");
    // The association of policy 41 is hidden because its relation is removed.
    EXPECT_EQ(Rows("SELECT relation_id, policy_id FROM vw_policies_associations_relations"), "1|40");
    // Policy 41 is not listed here either, as its association row still exists. The removed 42 is
    // left out, while the envelope 43 appears, with zeros and NULL in place of relation data.
    EXPECT_EQ(Rows("SELECT policy_id, relation_type, priority, IFNULL(target_name, 'null') FROM "
                   "vw_not_assigned_policies ORDER BY 1"),
              "43|0|0|null");

    Exec("INSERT INTO tbl_static_groups (group_id, group_uuid, group_name, removed) VALUES (1, " + U(1) +
         ", 'lost', 0), (2, " + U(2) + ", 'old', 1)");
    Exec(
        "INSERT INTO tbl_dynamic_groups (group_id, group_uuid, group_order, group_name, removed) VALUES "
        "(3, " +
        U(3) + ", 9, 'dyn', 0)");
    Exec(
        "INSERT INTO tbl_computers (computer_id, computer_uuid, parent_id, computer_name, removed) VALUES "
        "(4, " +
        U(4) + ", 1, 'pc', 0), (5, " + U(5) + ", 1, 'gone', 1)");
    // Static groups get type 1 and order 0, as they have no order of their own; dynamic groups get
    // type 2 and keep theirs.
    EXPECT_EQ(Rows("SELECT group_id, group_type, group_order FROM vw_groups ORDER BY 1"), "1|1|0;3|2|9");
    // Groups and computers share one target list: 81 marks a static group, 82 a dynamic group and
    // 83 a computer. A group reports its own id as group_id and a computer its parent's, so
    // computer 4 shows group 1.
    EXPECT_EQ(Rows("SELECT target_id, target_name, target_type, group_id FROM vw_targets ORDER BY 1"),
              "1|lost|81|1;3|dyn|82|3;4|pc|83|1");

    Exec("INSERT INTO tbl_exclusions (exclusion_id, exclusion_uuid, description, policy_id) VALUES (60, " +
         U(60) + ", 'ex', 43)");
    // The user name is reached through this change record, whose user 90 is ann; the access entry
    // below must use the same object type, 140.
    Exec(
        "INSERT INTO tbl_static_object_changes (object_uuid, transaction_id, object_version, object_type, "
        "user_uuid) VALUES (" +
        U(60) + ", 3, 1, 140, " + U(90) + ")");
    Exec("INSERT INTO tbl_objects_acl (object_id, object_type, user_uuid, read_access) VALUES (60, 140, " +
         U(70) + ", 1)");
    // The exclusion points to policy 43, the envelope that the policy views above leave out, and
    // shows it as its transport policy.
    EXPECT_EQ(Rows("SELECT exclusion_id, exclusion_description, transport_policy_id, user_name FROM "
                   "vw_exclusions_ext"),
              "60|ex|43|ann");
}

}  // namespace
