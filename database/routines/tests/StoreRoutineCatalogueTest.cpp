/*
 * Checks the store routines in three ways. The first test reads the names, security type and
 * parameters of the installed MySQL procedures from information_schema and compares them with a
 * data file. The second holds the SQL Server script against a list written here and needs no
 * database. The third runs two connections against each other from a single thread to see that
 * storing the same new object twice leaves one row. The tests that need a database take it from
 * CStoreRoutineFixture, which gives each suite its own.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "database/odbc/OtlTypes.h"
#include "database/routines/RoutineScripts.h"
#include "database/routines/tests/StoreRoutineFixture.h"
#include "database/testing/ResultRows.h"
#include "database/testing/SqlServerScriptCheck.h"

namespace
{
using Brix::Testing::Uuid;

// One line of the data file: the routine's name, then its parameter names in order. Types are not
// part of it, so a changed MySQL type goes unnoticed by the comparison.
struct CRoutine
{
    std::string name;
    std::vector<std::string> parameters;
};

// The store routines that the MySQL script creates, from the data file.
std::vector<CRoutine> MySqlStoreRoutines()
{
    // The macro has to be a string literal, since the compiler joins it with the file name. If the
    // file cannot be opened, getline fails at once and the result is an empty list, which the
    // caller's count turns into a failure.
    std::ifstream in(BRIX_ROUTINE_TEST_DATA "/mysql-store-routines.txt");
    std::vector<CRoutine> routines;
    for (std::string line; std::getline(in, line);)
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        CRoutine routine;
        words >> routine.name;
        for (std::string parameter; words >> parameter;)
            routine.parameters.push_back(parameter);
        routines.push_back(routine);
    }
    return routines;
}

class StoreRoutineCatalogue : public Brix::Testing::CStoreRoutineFixture
{
};

TEST_F(StoreRoutineCatalogue, SetUpCreatesEveryStoreRoutineWithItsParametersInOrder)
{
    const auto routines = MySqlStoreRoutines();
    // ASSERT rather than EXPECT, because the loop below runs over this list: with an empty or
    // shortened file it would compare little or nothing and pass. The count has to be changed
    // along with the data file.
    ASSERT_EQ(routines.size(), 177u);
    // The catalogue is read in two queries: the server answers each query on
    // its routines by reading the routines of every database it holds.
    std::map<std::string, std::string> security;
    for (const auto& row : Brix::Testing::ResultRows(
             Connection(),
             "SELECT ROUTINE_NAME, SECURITY_TYPE FROM information_schema.ROUTINES WHERE "
             "ROUTINE_SCHEMA = DATABASE() AND ROUTINE_TYPE = 'PROCEDURE'"))
        security[row.at(0)] = row.at(1);
    std::map<std::string, std::string> parameters;
    // Position 0 is the return value of a function, not a parameter. The ORDER BY matters, as the
    // loop appends names in the order in which the rows arrive.
    for (const auto& row : Brix::Testing::ResultRows(
             Connection(),
             "SELECT SPECIFIC_NAME, PARAMETER_NAME FROM information_schema.PARAMETERS WHERE "
             "SPECIFIC_SCHEMA = DATABASE() AND ORDINAL_POSITION > 0 ORDER BY SPECIFIC_NAME, "
             "ORDINAL_POSITION"))
    {
        auto& list = parameters[row.at(0)];
        // The separator goes in front of each name but the first: "a", then "a;b". The expected
        // text below is built in the same way, so one comparison covers names, number and order.
        list += (list.empty() ? "" : ";") + row.at(1);
    }
    for (const auto& routine : routines)
    {
        SCOPED_TRACE(routine.name);
        // Looking up a routine that the database lacks yields an empty string, which differs from
        // "INVOKER", so a missing routine fails here. INVOKER makes a procedure run with the
        // rights of its caller.
        EXPECT_EQ(security[routine.name], "INVOKER");
        std::string expected;
        for (const auto& parameter : routine.parameters)
            expected += (expected.empty() ? "" : ";") + parameter;
        // A routine without parameters has no row in PARAMETERS; the lookup then gives an empty
        // string, equal to the expected one.
        EXPECT_EQ(parameters[routine.name], expected);
    }
}

TEST(StoreRoutineSqlServerScript, HoldsTheSqlServerFormsOnceWithTheirParametersInOrder)
{
    // Parameters are written one by one here, with their types, unlike the comma-separated text in
    // SqlServerScriptTest.cpp; the check receives the same type from both.
    const std::vector<Brix::Testing::CSqlServerObject> expected = {
        {"usp_locations_store",
         {"@_location_id nchar(36)", "@_parent_location_id nchar(36)", "@_static_group_uuid binary(16)",
          "@_location_name nvarchar(1024)", "@_location_type int", "@_is_linked int", "@_is_prepared int",
          "@_location_suffix nvarchar(128)"}},
        {"usp_locations_load", {"@_location_id nchar(36)"}},
        {"usp_locations_get_by_static_group_uuid", {"@_static_group_uuid binary(16)"}},
        {"usp_locations_load_all", {}},
        {"usp_locations_remove", {"@_location_id nchar(36)"}},
        {"usp_company_setup_configuration_store",
         {"@_user_uuid binary(16)", "@_configuration_blob varbinary(max)"}},
        {"usp_company_setup_configuration_load", {"@_user_uuid binary(16)"}},
        {"usp_automation_notification_redirect_links_get", {"@object_key binary(16)"}},
        {"usp_automation_notification_redirect_links_get_by_static_object",
         {"@static_object_uuid binary(16)"}},
        {"usp_automation_notification_redirect_links_store",
         {"@object_key binary(16)", "@created_at datetime", "@notification_object_data varbinary(max)",
          "@static_object_uuid binary(16)"}},
        {"usp_automation_notification_redirect_links_remove", {"@object_key binary(16)"}},
        {"usp_exclusions_store",
         {"@_exclusion_id int", "@_exclusion_uuid binary(16)", "@_criteria nvarchar(1024)",
          "@_description nvarchar(1024)", "@_policy_uuid binary(16)", "@_policy_id int",
          "@_user_uuid binary(16)", "@_exclusion_data varbinary(max)"}},
        {"usp_dynamic_group_templates_load_all", {}},
        {"usp_dgt_store_with_time_filter_and_references",
         {"@_id int", "@_uuid binary(16)", "@_name nvarchar(1024)", "@_comment nvarchar(1024)",
          "@_removed int", "@_definition varbinary(max)", "@_time_filter varbinary(max)",
          "@_computer_uuid_name_references varbinary(max)"}},
        {"usp_dgt_load_with_time_filter_and_references", {"@_uuid binary(16)"}},
        {"usp_competence_get_all", {}},
        {"usp_competences_to_security_groups_get_all", {}},
        {"usp_security_groups_get_all", {}},
        {"usp_security_users_get_all", {}},
        {"usp_security_groups_to_users_get_all", {}},
    };
    const std::string& script = Brix::Database::Routines::GetMsSqlRoutineScript();
    EXPECT_THAT(Brix::Testing::SqlServerObjectFaults(script, expected), ::testing::IsEmpty());
    EXPECT_THAT(Brix::Testing::SqlServerFormFaults(script), ::testing::IsEmpty());
}

// Two transactions that store the same new object at once: while the first
// holds the new key, the second cannot write it (its session refuses to wait
// for row locks, so the test needs no second thread); once the first commits,
// the second store updates that row.
class ConcurrentStores : public Brix::Testing::CStoreRoutineFixture
{
};

// The calls commit, so the fixture's rollback cannot undo them and the rows stay in the suite's
// database.
TEST_F(ConcurrentStores, LeaveOneRowPerNewObject)
{
    // Both calls of a pair name the same key but differ in another value, such as the id 500
    // against 501 or the name 'a' against 'b'. The last two pairs count their whole table, so
    // these tables must hold no rows beforehand.
    const struct
    {
        std::string first, second, count;
    } stores[] = {
        {"CALL usp_computers_store(500, " + Uuid(500) + ", 1, NULL, 'a', NULL, 0, 0, 1)",
         "CALL usp_computers_store(501, " + Uuid(500) + ", 1, NULL, 'b', NULL, 0, 0, 1)",
         "SELECT COUNT(*) FROM tbl_computers WHERE computer_uuid = " + Uuid(500)},
        {"CALL usp_policies_policy_store(500, " + Uuid(500) + ", 'p', '', 'x', 0, NULL, 0, 0)",
         "CALL usp_policies_policy_store(501, " + Uuid(500) + ", 'q', '', 'x', 0, NULL, 0, 0)",
         "SELECT COUNT(*) FROM tbl_policies WHERE policy_uuid = " + Uuid(500)},
        {"CALL usp_automation_server_task_store(500, " + Uuid(500) + ", 1, 'a', '', 1, NULL, 0, NULL)",
         "CALL usp_automation_server_task_store(501, " + Uuid(500) + ", 1, 'b', '', 1, NULL, 0, NULL)",
         "SELECT COUNT(*) FROM tbl_automation_server_tasks WHERE task_uuid = " + Uuid(500)},
        {"CALL usp_automation_client_task_store(500, " + Uuid(500) + ", 1, 'a', '', 0, 0, 'h', NULL)",
         "CALL usp_automation_client_task_store(501, " + Uuid(500) + ", 1, 'b', '', 0, 0, 'h', NULL)",
         "SELECT COUNT(*) FROM tbl_automation_client_tasks WHERE task_uuid = " + Uuid(500)},
        {"CALL usp_report_template_store(500, " + Uuid(500) + ", NULL, 'a', '', 1, 0, NULL)",
         "CALL usp_report_template_store(501, " + Uuid(500) + ", NULL, 'b', '', 1, 0, NULL)",
         "SELECT COUNT(*) FROM tbl_report_templates WHERE template_uuid = " + Uuid(500)},
        {"CALL usp_managed_roles_store('cccccccc-0000-0000-0000-000000000001', " + Uuid(1) + ", 2)",
         "CALL usp_managed_roles_store('cccccccc-0000-0000-0000-000000000001', " + Uuid(2) + ", 2)",
         "SELECT COUNT(*) FROM tbl_managed_roles"},
        {"CALL usp_locations_store('cccccccc-0000-0000-0000-000000000001', NULL, NULL, 'a', 1, 0, 0, NULL)",
         "CALL usp_locations_store('cccccccc-0000-0000-0000-000000000001', NULL, NULL, 'b', 1, 0, 0, NULL)",
         "SELECT COUNT(*) FROM tbl_locations"},
    };
    otl_connect second;
    // The 0 turns auto-commit off, so locks last until commit or rollback.
    second.rlogon(ConnectionString().c_str(), 0);
    // Waiting could not help here: the lock is released by a commit further down on this same
    // thread.
    second.direct_exec("SET SESSION innodb_lock_wait_timeout = 0");
    for (const auto& store : stores)
    {
        SCOPED_TRACE(store.first);
        Exec(store.first);
        std::string refused;
        // If the call is not refused, the text stays empty and the expectation below fails.
        try
        {
            second.direct_exec(store.second.c_str());
        }
        catch (const otl_exception& e)
        {
            refused = e.msg;
        }
        EXPECT_THAT(refused, ::testing::HasSubstr("Lock wait timeout"));
        // By default a lock timeout undoes just the statement, so the transaction has to be ended
        // here; the repeated call then starts a new one that can see the first connection's
        // commit.
        second.rollback();
        Connection().commit();
        second.direct_exec(store.second.c_str());
        second.commit();
        // Read after both commits, in a new transaction of the first connection; a second insert
        // would make it 2.
        EXPECT_EQ(Rows(store.count), "1");
    }
    second.logoff();
}

}  // namespace
