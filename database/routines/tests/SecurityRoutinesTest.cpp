/*
 * Runs the routines that store, load, search and remove policies, certificates, users, groups,
 * competences, dashboards and report templates, and compares the rows they return as text. Fields
 * are joined by "|" and rows by ";". Uuid(n) writes a uuid into a statement and UuidHex(n) gives
 * the form in which the same uuid comes back. Many checks store one uuid twice under different ids
 * and then read it, to show which values the second store replaces. The access right tests start
 * from a small network of competence, groups and user, and cut or change its links.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "database/routines/tests/StoreRoutineFixture.h"

namespace
{
using Brix::Testing::Uuid;
using Brix::Testing::UuidHex;

// Adds nothing to the base; TEST_F names the suite after the class, so these tests get a suite of
// their own.
class SecurityRoutines : public Brix::Testing::CStoreRoutineFixture
{
};

// A row is found by its uuid. The id argument counts only at the first store, while later stores
// replace the other values.
TEST_F(SecurityRoutines, PoliciesRelationsAndExclusionsKeepTheirIdsAndSkipRemovedRows)
{
    Exec("CALL usp_policies_policy_store(1, " + Uuid(1) + ", 'p', 'd', 'prod', 0, X'01', 0, 0)");
    // The id 7 is ignored because uuid 1 already has a row: the load below still shows id 1, but
    // with the new 'd2' and data 02.
    Exec("CALL usp_policies_policy_store(7, " + Uuid(1) + ", 'p', 'd2', 'prod', 0, X'02', 1, 0)");
    // Policy 2 has a 1 in its last argument and policy 3 in its sixth. Only the sixth marks a
    // policy as removed: the listings below return 1 and 2, while a load by uuid still returns 3.
    Exec("CALL usp_policies_policy_store(2, " + Uuid(2) + ", 'p', 'e', 'prod', 0, NULL, 0, 1)");
    Exec("CALL usp_policies_policy_store(3, " + Uuid(3) + ", 'p', 'e', 'prod', 1, NULL, 0, 0)");
    // The data is the seventh argument of the store but the last column of the load, after the
    // three flags.
    EXPECT_EQ(Rows("CALL usp_policies_policy_load(" + Uuid(1) + ")"),
              "1|" + UuidHex(1) + "|p|d2|prod|0|1|0|02");
    EXPECT_EQ(Rows("CALL usp_policies_policy_load(" + Uuid(3) + ")"),
              "3|" + UuidHex(3) + "|p|e|prod|1|0|0|NULL");
    EXPECT_EQ(SortedRows("CALL usp_policies_policy_get_all_uuids()"), UuidHex(1) + ";" + UuidHex(2));
    EXPECT_EQ(SortedRows("CALL usp_policies_policy_get_by_name_product('p', 'prod')"),
              UuidHex(1) + ";" + UuidHex(2));
    EXPECT_EQ(Rows("CALL usp_policies_policy_get_by_name_product('p', 'other')"), "");

    Exec("CALL usp_policies_relation_store(10, " + Uuid(10) + ", 1, 50, " + Uuid(50) + ", 0)");
    // The second store of relation 10 changes its type from 1 to 2 and its parent from 50 to 51,
    // and again the new id is ignored. Relation 11 has the same parent but is stored as removed,
    // so the search by parent 51 returns relation 10 alone.
    Exec("CALL usp_policies_relation_store(19, " + Uuid(10) + ", 2, 51, " + Uuid(51) + ", 0)");
    Exec("CALL usp_policies_relation_store(11, " + Uuid(11) + ", 2, 51, " + Uuid(51) + ", 1)");
    EXPECT_EQ(Rows("CALL usp_policies_relation_load(" + Uuid(10) + ", 2)"),
              "10|" + UuidHex(10) + "|2|51|" + UuidHex(51) + "|0");
    // The load needs the current type as well as the uuid: relation 10 now has type 2, so asking
    // for type 1 finds nothing.
    EXPECT_EQ(Rows("CALL usp_policies_relation_load(" + Uuid(10) + ", 1)"), "");
    EXPECT_EQ(Rows("CALL usp_policies_relation_get_by_parent(" + Uuid(51) + ")"), UuidHex(10));

    // Clear and add replaces the list; loads come by priority; equal adds give two rows.
    Exec("CALL usp_policies_relation_associations_add(10, " + Uuid(10) + ", 9, " + Uuid(9) + ", 0, NULL)");
    // Takes out policy 9, added just before, which must not show up in the load below.
    Exec("CALL usp_policies_relation_associations_clear(10)");
    // Added in the order 3, 1, 2, so that a load in insertion order would fail. The number serves
    // as both policy and priority, and 60 plus the number as the last uuid.
    for (int priority : {3, 1, 2})
        Exec("CALL usp_policies_relation_associations_add(10, " + Uuid(10) + ", " + std::to_string(priority) +
             ", " + Uuid(priority) + ", " + std::to_string(priority) + ", " + Uuid(60 + priority) + ")");
    Exec("CALL usp_policies_relation_associations_add(11, " + Uuid(11) + ", 1, " + Uuid(1) + ", 1, NULL)");
    // Policy 1 is already in the list with priority 1. Adding it with priority 4 makes a second
    // row instead of changing the first, so it stands both first and last in the loaded list.
    Exec("CALL usp_policies_relation_associations_add(10, " + Uuid(10) + ", 1, " + Uuid(1) + ", 4, NULL)");
    const std::string loaded = Rows("CALL usp_policies_relation_associations_load(10)");
    EXPECT_EQ(loaded, "10|" + UuidHex(10) + "|1|" + UuidHex(1) + "|1|" + UuidHex(61) + ";10|" + UuidHex(10) +
                          "|2|" + UuidHex(2) + "|2|" + UuidHex(62) + ";10|" + UuidHex(10) + "|3|" +
                          UuidHex(3) + "|3|" + UuidHex(63) + ";10|" + UuidHex(10) + "|1|" + UuidHex(1) +
                          "|4|NULL");
    // Policy 1 is carried twice by relation 10 and once by the removed relation 11.
    EXPECT_EQ(Rows("CALL usp_policies_relation_get_by_policy(" + Uuid(1) + ")"),
              UuidHex(10) + "|2;" + UuidHex(10) + "|2");

    Exec("CALL usp_exclusions_store(20, " + Uuid(20) + ", 'c', 'd', " + Uuid(2) + ", 2, " + Uuid(90) +
         ", X'E1')");
    Exec("CALL usp_exclusions_store(29, " + Uuid(20) + ", 'c2', 'd2', " + Uuid(2) + ", 2, " + Uuid(91) +
         ", X'E2')");
    // Read from the table without a WHERE, so the single expected row also shows that the second
    // store added none. The id stays 20, while criteria, description, user and data come from the
    // second call.
    EXPECT_EQ(
        Rows("SELECT exclusion_id, criteria, description, user_uuid, exclusion_data FROM tbl_exclusions"),
        "20|c2|d2|" + UuidHex(91) + "|E2");
}

// Listings and searches leave out rows marked as removed, but a load by uuid still returns them
// with the flag set. Removing is therefore an ordinary store with the flag at 1, and the row stays
// in its table.
TEST_F(SecurityRoutines, CertificatesAuthoritiesAndRevocationsKeepTheirIdsAndListOnlyLiveRows)
{
    Exec("CALL usp_certification_authorities_store(1, " + Uuid(1) +
         ", 'CN=a', 'x', '2024-01-01 00:00:00', "
         "'2030-01-01 00:00:00', 0, X'AA', X'BB')");
    Exec("CALL usp_certification_authorities_store(5, " + Uuid(1) +
         ", 'CN=a2', 'y', '2024-01-01 00:00:00', "
         "'2031-01-01 00:00:00', 0, X'A1', X'B1')");
    // Authority 2 is stored as removed, so the list of all shows only authority 1. Its load also
    // shows how text keeps empty and NULL apart: "CN=b||NULL" is an empty field followed by a NULL
    // one.
    Exec("CALL usp_certification_authorities_store(2, " + Uuid(2) +
         ", 'CN=b', '', NULL, NULL, 1, NULL, NULL)");
    EXPECT_EQ(Rows("CALL usp_certification_authorities_load_all()"),
              "1|" + UuidHex(1) + "|CN=a2|y|2024-01-01 00:00:00|2031-01-01 00:00:00|0|A1|B1");
    EXPECT_EQ(Rows("CALL usp_certification_authorities_load(" + Uuid(2) + ")"),
              "2|" + UuidHex(2) + "|CN=b||NULL|NULL|1|NULL|NULL");

    // Varies only what the checks depend on: id, uuid, serial number and the removed flag. All
    // other columns are the same for each certificate.
    auto storeCertificate = [&](int id, int uuid, const std::string& serial, int removed)
    {
        Exec("CALL usp_certificates_store(" + std::to_string(id) + ", " + Uuid(uuid) +
             ", 'c', 'CN=s', 'CN=a', 1, " + Uuid(1) + ", '" + serial +
             "', 'prod', 'host', '2024-01-01 00:00:00', '2025-01-01 00:00:00', " + std::to_string(removed) +
             ", X'01', X'02', X'03')");
    };
    // Two certificates may share a serial number, here 0A. The third call has a new id for uuid
    // 10: it moves that certificate to serial 0B but leaves its id at 10.
    storeCertificate(10, 10, "0A", 0);
    storeCertificate(11, 11, "0A", 0);
    storeCertificate(19, 10, "0B", 0);
    EXPECT_EQ(Rows("CALL usp_certificates_load(" + Uuid(10) + ")"),
              "10|" + UuidHex(10) + "|c|CN=s|CN=a|1|" + UuidHex(1) +
                  "|0B|prod|host|2024-01-01 00:00:00|2025-01-01 00:00:00|0|01|02|03");
    // Puts certificate 10 back on serial 0A, so the search finds two. Storing it once more as
    // removed leaves only 11 in the search, though the row of 10 is still in the table.
    storeCertificate(10, 10, "0A", 0);
    EXPECT_EQ(SortedRows("CALL usp_certificates_get_by_serial_number('0A')"),
              UuidHex(10) + ";" + UuidHex(11));
    storeCertificate(10, 10, "0A", 1);
    EXPECT_EQ(Rows("CALL usp_certificates_get_by_serial_number('0A')"), UuidHex(11));
    EXPECT_EQ(Rows("SELECT removed FROM tbl_certificates WHERE certificate_uuid = " + Uuid(10)), "1");

    Exec("CALL usp_certificate_revocation_list_store(30, " + Uuid(30) +
         ", 'r', 'CN=s', 'CN=a', '0A', '2024-02-01 00:00:00', 0, X'01', X'02')");
    Exec("CALL usp_certificate_revocation_list_store(39, " + Uuid(30) +
         ", 'r2', 'CN=s', 'CN=a', '0A', '2024-02-02 00:00:00', 0, X'01', X'02')");
    EXPECT_EQ(Rows("CALL usp_certificate_revocation_list_load_all()"),
              "30|" + UuidHex(30) + "|r2|CN=s|CN=a|0A|2024-02-02 00:00:00|0|01|02");
    // Only the last flag differs from the store before. The entry leaves the list of all but can
    // still be loaded by its uuid.
    Exec("CALL usp_certificate_revocation_list_store(30, " + Uuid(30) +
         ", 'r2', 'CN=s', 'CN=a', '0A', '2024-02-02 00:00:00', 1, X'01', X'02')");
    EXPECT_EQ(Rows("CALL usp_certificate_revocation_list_load_all()"), "");
    EXPECT_EQ(Rows("CALL usp_certificate_revocation_list_load(" + Uuid(30) + ")"),
              "30|" + UuidHex(30) + "|r2|CN=s|CN=a|0A|2024-02-02 00:00:00|1|01|02");
}

// A right reaches a user through competence, assignment, group and membership. With two groups
// there are two separate paths, so a test can cut one and still expect the rows of the other.
class AccessRights : public Brix::Testing::CStoreRoutineFixture
{
protected:
    // Competence 1 with two rights, assigned to groups 10 and 11; user 20 is in both.
    void SetUp() override
    {
        // This override replaces the base SetUp, so it has to call it, and before the first Exec.
        CStoreRoutineFixture::SetUp();
        Exec("CALL usp_competences_store(1, " + Uuid(1) + ", 'admins', '', 0)");
        Exec("CALL usp_competence_access_rights_add(1, " + Uuid(100) + ", 1, 1, 1)");
        Exec("CALL usp_competence_access_rights_add(1, " + Uuid(101) + ", 1, 0, 0)");
        for (int group : {10, 11})
        {
            Exec("CALL usp_security_groups_store(" + std::to_string(group) + ", " + Uuid(group) +
                 ", 'g', '', '', '', 'S-1', 1, 30, 0, 0, 0, NULL, 0)");
            // The uuids of the links follow from the group: assignments get 40 plus the group, so
            // 50 and 51, and memberships 60 plus the group, so 70 and 71. The tests below name the
            // links by these numbers.
            Exec("CALL usp_competences_to_security_groups_store(" + Uuid(40 + group) + ", 1, " + Uuid(1) +
                 ", " + std::to_string(group) + ", " + Uuid(group) + ", 0)");
            Exec("CALL usp_security_groups_to_users_store(" + Uuid(60 + group) + ", " +
                 std::to_string(group) + ", " + Uuid(group) + ", 20, " + Uuid(20) + ", 0)");
        }
        StoreUser(20, 20, "alice", 1, 0, 0, "X'AB'");
    }

    // The hash goes into the statement as it is, so the caller passes a complete SQL value such as
    // X'AB' or NULL. The login also makes the comment, "dom/alice" for alice. Uuid(5) is the same
    // for each user and comes back as the second column of the access rights.
    void StoreUser(int id, int uuid, const std::string& login, int native, int disabled, int removed,
                   const std::string& hash)
    {
        Exec("CALL usp_security_users_store(" + std::to_string(id) + ", " + Uuid(uuid) + ", '" + login +
             "', 'dom/" + login + "', 'Full', 'e', 'p', '2024-01-01 00:00:00', " + std::to_string(native) +
             ", 30, 0, 90, " + std::to_string(disabled) + ", 0, 0, 0, NULL, " + Uuid(5) + ", " +
             std::to_string(removed) + ", " + hash + ", X'CD', X'EF', NULL)");
    }

    int RightRows() { return RowCount("CALL usp_security_users_load_access_rights()"); }
    // Counts the separators: two ";" mean three rows, and an empty text means none. This holds
    // only as long as no value contains a ";" itself.
    int RowCount(const std::string& sql)
    {
        const std::string rows = Rows(sql);
        return rows.empty() ? 0 : 1 + static_cast<int>(std::count(rows.begin(), rows.end(), ';'));
    }
};

TEST_F(AccessRights, RightsReachUsersThroughEveryLiveEnabledLinkAndAreNotMerged)
{
    // Two groups give each of the two rights twice.
    EXPECT_EQ(RightRows(), 4);
    // Each row begins with the user, the fixed uuid 5 and the competence. Right 100 ends in 1|1|1
    // and right 101 in 1|0|0, and both appear once for each of the two groups.
    const std::string prefix = UuidHex(20) + "|" + UuidHex(5) + "|" + UuidHex(1) + "|";
    const std::string full = prefix + UuidHex(100) + "|1|1|1", read = prefix + UuidHex(101) + "|1|0|0";
    EXPECT_EQ(SortedRows("CALL usp_security_users_load_access_rights()"),
              full + ";" + full + ";" + read + ";" + read);
    // Each removed or disabled link takes the rows that run through it out.
    const struct
    {
        // The change cuts one link, the undo restores it, and rows is the number of access rights
        // left in between. Cutting something that belongs to one group leaves the 2 rows of the
        // other; cutting the competence or the user, which both paths share, leaves 0.
        std::string change, undo;
        int rows;
    } links[] = {
        {"CALL usp_security_groups_to_users_store(" + Uuid(70) + ", 0, NULL, 0, NULL, 1)",
         "CALL usp_security_groups_to_users_store(" + Uuid(70) + ", 0, NULL, 0, NULL, 0)", 2},
        {"CALL usp_competences_to_security_groups_store(" + Uuid(51) + ", 0, NULL, 0, NULL, 1)",
         "CALL usp_competences_to_security_groups_store(" + Uuid(51) + ", 0, NULL, 0, NULL, 0)", 2},
        {"UPDATE tbl_security_groups SET disabled = 1 WHERE group_id = 10",
         "UPDATE tbl_security_groups SET disabled = 0 WHERE group_id = 10", 2},
        {"UPDATE tbl_security_groups SET removed = 1 WHERE group_id = 11",
         "UPDATE tbl_security_groups SET removed = 0 WHERE group_id = 11", 2},
        {"CALL usp_competences_store(9, " + Uuid(1) + ", 'admins', '', 1)",
         "CALL usp_competences_store(9, " + Uuid(1) + ", 'admins', '', 0)", 0},
        {"UPDATE tbl_security_users SET disabled = 1", "UPDATE tbl_security_users SET disabled = 0", 0},
        {"UPDATE tbl_security_users SET removed = 1", "UPDATE tbl_security_users SET removed = 0", 0},
    };
    for (const auto& link : links)
    {
        SCOPED_TRACE(link.change);
        Exec(link.change);
        EXPECT_EQ(RightRows(), link.rows);
        Exec(link.undo);
        // The count must be back at 4 before the next case, or a link still cut would distort its
        // result.
        EXPECT_EQ(RightRows(), 4);
    }
    // The stored ends of an assignment and a membership stay those of the first store, as does the id.
    EXPECT_EQ(Rows("CALL usp_competences_to_security_groups_load(" + Uuid(51) + ")"),
              UuidHex(51) + "|1|" + UuidHex(1) + "|11|" + UuidHex(11) + "|0");
    // The loop stored this membership with 0 and NULL for both ends, yet it still joins group 10
    // to user 20. Such a store changes only the removed flag of an existing link.
    EXPECT_EQ(Rows("CALL usp_security_groups_to_users_load(" + Uuid(70) + ")"),
              UuidHex(70) + "|10|" + UuidHex(10) + "|20|" + UuidHex(20) + "|0");
    // The loop passed id 9 for this competence, but the id of the first store, 1, remains.
    EXPECT_EQ(Rows("CALL usp_competences_load(" + Uuid(1) + ")"), "1|" + UuidHex(1) + "|admins||0");
}

TEST_F(AccessRights, StoresSearchesAndListings)
{
    // A second store overwrites the password hash with NULL but keeps the id.
    StoreUser(99, 20, "alice", 1, 1, 0, "NULL");
    // The salt still reads CD because StoreUser passes the same salt each time. Id 99 is ignored,
    // and the missing WHERE shows that there is still only one user.
    EXPECT_EQ(
        Rows("SELECT user_id, disabled, user_password_hash, user_password_salt FROM tbl_security_users"),
        "20|1|NULL|CD");
    // Bob is not native and carol is native but removed. Together with the disabled alice they
    // separate the conditions of the searches below.
    StoreUser(21, 21, "bob", 0, 0, 0, "NULL");
    StoreUser(22, 22, "carol", 1, 0, 1, "NULL");
    const struct
    {
        // The rows are written in ascending order, because SortedRows is compared with them. Where
        // a row has two uuids, the first is the link and the second the object at its far end:
        // 70|10 is membership 70 leading to group 10. Alice is native, so the search by comment
        // does not return her, and carol is missing even from the list of all users.
        std::string call, rows;
    } searches[] = {
        {"usp_security_users_get_by_login('alice')", UuidHex(20)},  // disabled users are found
        {"usp_security_users_get_by_login('bob')", ""},             // directory users are not
        {"usp_security_users_get_by_comment('dom/bob')", UuidHex(21)},
        {"usp_security_users_get_by_comment('dom/alice')", ""},
        {"usp_security_users_get_all()", UuidHex(20) + ";" + UuidHex(21)},
        {"usp_security_groups_get_by_sid('S-1')", UuidHex(10) + ";" + UuidHex(11)},
        {"usp_security_groups_get_all()", UuidHex(10) + ";" + UuidHex(11)},
        {"usp_security_groups_get_by_user(" + Uuid(20) + ")",
         UuidHex(70) + "|" + UuidHex(10) + ";" + UuidHex(71) + "|" + UuidHex(11)},
        {"usp_security_users_get_by_group(" + Uuid(10) + ")", UuidHex(70) + "|" + UuidHex(20)},
        {"usp_security_groups_to_users_get_all()", UuidHex(70) + ";" + UuidHex(71)},
        {"usp_competences_get_by_group(" + Uuid(11) + ")", UuidHex(51) + "|" + UuidHex(1)},
        {"usp_security_groups_get_by_competence(" + Uuid(1) + ")",
         UuidHex(50) + "|" + UuidHex(10) + ";" + UuidHex(51) + "|" + UuidHex(11)},
        {"usp_competences_to_security_groups_get_all()", UuidHex(50) + ";" + UuidHex(51)},
        {"usp_competence_get_by_name('admins')", UuidHex(1)},
        {"usp_competence_get_all()", UuidHex(1)},
    };
    for (const auto& s : searches)
    {
        SCOPED_TRACE(s.call);
        EXPECT_EQ(SortedRows("CALL " + s.call), s.rows);
    }

    // Rights: the update never inserts; clear and add leave exactly the new set.
    Exec("CALL usp_update_competence_access_right(1, " + Uuid(100) + ", 0, 1, 0)");
    // The competence has no right 109, so this call must leave no trace. The call before it turns
    // right 100 from 1|1|1 into 0|1|0.
    Exec("CALL usp_update_competence_access_right(1, " + Uuid(109) + ", 1, 1, 1)");
    EXPECT_EQ(SortedRows("CALL usp_competence_access_rights_load(1)"),
              "1|" + UuidHex(100) + "|0|1|0;1|" + UuidHex(101) + "|1|0|0");
    Exec("CALL usp_competence_access_rights_clear(1)");
    Exec("CALL usp_competence_access_rights_add(1, " + Uuid(102) + ", 0, 0, 1)");
    EXPECT_EQ(Rows("CALL usp_competence_access_rights_load(1)"), "1|" + UuidHex(102) + "|0|0|1");

    // Group 10 is stored again with id 19 and new values throughout. The load must show all of
    // them next to the old id 10.
    Exec("CALL usp_security_groups_store(19, " + Uuid(10) + ", 'g2', 'c', 'e', 'p', 'S-2', 0, 5, 1, 1, 2, " +
         Uuid(6) + ", 0)");
    EXPECT_EQ(Rows("CALL usp_security_groups_load(" + Uuid(10) + ")"),
              "10|" + UuidHex(10) + "|g2|c|e|p|S-2|0|5|1|1|2|" + UuidHex(6) + "|0");

    // The location is passed as text with its dashes and comes back in the same form, unlike the
    // uuids given through Uuid.
    const std::string location = "'bbbbbbbb-0000-0000-0000-000000000001'";
    // Location and number together form the key. The second call has the same pair as the first
    // and replaces uuid 1 with 2, while number 4 makes an entry of its own. After the removal of
    // number 4 one entry is left.
    Exec("CALL usp_managed_roles_store(" + location + ", " + Uuid(1) + ", 3)");
    Exec("CALL usp_managed_roles_store(" + location + ", " + Uuid(2) + ", 3)");
    Exec("CALL usp_managed_roles_store(" + location + ", " + Uuid(3) + ", 4)");
    EXPECT_EQ(Rows("CALL usp_managed_roles_load(" + location + ", 3)"),
              UuidHex(2) + "|bbbbbbbb-0000-0000-0000-000000000001|3");
    Exec("CALL usp_managed_roles_remove(" + location + ", 4)");
    EXPECT_EQ(RowCount("CALL usp_managed_roles_load_all()"), 1);
    Exec("CALL usp_managed_users_store(" + Uuid(20) + ", " + Uuid(10) + ", 1, 0)");
    // A managed user has one row per user uuid: this call replaces group 10 with 11 and turns the
    // flags 1, 0 into 0, 1 instead of adding a second row.
    Exec("CALL usp_managed_users_store(" + Uuid(20) + ", " + Uuid(11) + ", 0, 1)");
    EXPECT_EQ(Rows("CALL usp_managed_users_load_all()"), UuidHex(20) + "|" + UuidHex(11) + "|0|1");
    Exec("CALL usp_managed_users_remove(" + Uuid(20) + ")");
    EXPECT_EQ(Rows("CALL usp_managed_users_load(" + Uuid(20) + ")"), "");
}

// Covers both ways of treating the id: a dashboard keeps the one it was first stored with, while
// categories and templates change theirs with each store.
TEST_F(SecurityRoutines, DashboardsAndReportTemplates)
{
    Exec("CALL usp_dashboards_store(1, " + Uuid(1) + ", " + Uuid(20) + ", 0, X'01')");
    Exec("CALL usp_dashboards_store(9, " + Uuid(1) + ", " + Uuid(20) + ", 0, X'02')");
    Exec("CALL usp_dashboards_store(2, " + Uuid(2) + ", " + Uuid(20) + ", 0, X'03')");
    // The only dashboard of user 21, stored as removed, so the search for that user must come back
    // empty.
    Exec("CALL usp_dashboards_store(3, " + Uuid(3) + ", " + Uuid(21) + ", 1, X'04')");
    EXPECT_EQ(Rows("CALL usp_dashboards_load(" + Uuid(1) + ")"),
              "1|" + UuidHex(1) + "|" + UuidHex(20) + "|0|02");
    EXPECT_EQ(SortedRows("CALL usp_dashboards_get_uuid_by_user(" + Uuid(20) + ")"),
              UuidHex(1) + ";" + UuidHex(2));
    EXPECT_EQ(Rows("CALL usp_dashboards_get_uuid_by_user(" + Uuid(21) + ")"), "");

    // There is no default row until the first set. The second set replaces the first, so a single
    // row with 0B remains.
    EXPECT_EQ(Rows("CALL usp_dashboards_default_get()"), "");
    Exec("CALL usp_dashboards_default_set(X'0A')");
    Exec("CALL usp_dashboards_default_set(X'0B')");
    EXPECT_EQ(Rows("CALL usp_dashboards_default_get()"), "0B");

    // Categories and templates take the id of every store.
    Exec("CALL usp_report_template_category_store(1, " + Uuid(10) + ", 'cat', '', 0)");
    // Also marks the category as removed: the search by name no longer finds it, while the load by
    // uuid shows it with its new id 8.
    Exec("CALL usp_report_template_category_store(8, " + Uuid(10) + ", 'cat', 'c', 1)");
    EXPECT_EQ(Rows("CALL usp_report_template_category_load(" + Uuid(10) + ")"),
              "8|" + UuidHex(10) + "|cat|c|1");
    EXPECT_EQ(Rows("CALL usp_report_template_category_get_by_name('cat')"), "");
    Exec("CALL usp_report_template_store(1, " + Uuid(30) + ", " + Uuid(10) + ", 't', '', 2, 0, X'01')");
    Exec("CALL usp_report_template_store(7, " + Uuid(30) + ", " + Uuid(10) + ", 't', 'c', 3, 0, X'02')");
    // Three templates share the name 't' and the category. Template 32 is stored as removed, so
    // the searches return only 30 and 31.
    Exec("CALL usp_report_template_store(2, " + Uuid(31) + ", " + Uuid(10) + ", 't', '', 2, 0, NULL)");
    Exec("CALL usp_report_template_store(3, " + Uuid(32) + ", " + Uuid(10) + ", 't', '', 2, 1, NULL)");
    EXPECT_EQ(Rows("CALL usp_report_template_load(" + Uuid(30) + ")"),
              "7|" + UuidHex(30) + "|" + UuidHex(10) + "|t|c|3|0|02");
    EXPECT_EQ(SortedRows("CALL usp_report_template_get_by_name('t')"), UuidHex(30) + ";" + UuidHex(31));
    // The live templates of a removed category are still found by it.
    EXPECT_EQ(SortedRows("CALL usp_report_template_get_by_category(" + Uuid(10) + ")"),
              UuidHex(30) + ";" + UuidHex(31));
    // This listing returns whole rows that begin with the id. Sorted as text, the row with id 2
    // comes before the one with id 7, although its uuid is the higher of the two.
    EXPECT_EQ(SortedRows("CALL usp_report_template_get_all()"), "2|" + UuidHex(31) + "|" + UuidHex(10) +
                                                                    "|t||2|0|NULL;7|" + UuidHex(30) + "|" +
                                                                    UuidHex(10) + "|t|c|3|0|02");
}

}  // namespace
