/*
 * Checks stored procedures for computers, static and dynamic groups, group templates, locations,
 * setup configurations, redirect links and servers by storing rows and reading them back as text.
 * Most cases store the same uuid twice with different values, which shows what a second store
 * overwrites and what it keeps. Columns are joined by a bar and rows by a semicolon, and blobs
 * read as hex. Listings of several rows go through the sorted form, so the order in which the
 * database returns them does not matter.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "database/routines/tests/StoreRoutineFixture.h"

namespace
{
using Brix::Testing::Uuid;
using Brix::Testing::UuidHex;

// The empty body is enough: the class gives the tests their suite name and takes its behaviour
// from the base.
class GroupRoutines : public Brix::Testing::CStoreRoutineFixture
{
};

TEST_F(GroupRoutines, ComputersAndGroupsKeepTheirFirstIdAndListingsSkipRemovedRows)
{
    Exec("CALL usp_computers_store(1, " + Uuid(1) + ", 5, " + Uuid(5) + ", 'pc', 'c', 0, 0, 3)");
    // The uuid decides which row is written. The new id 99 is ignored and the row keeps id 1,
    // while the parent, name and remaining values are replaced.
    Exec("CALL usp_computers_store(99, " + Uuid(1) + ", 6, " + Uuid(6) + ", 'pc2', 'c2', 1, 1, 4)");
    Exec("CALL usp_computers_store(2, " + Uuid(2) + ", 5, " + Uuid(5) + ", 'live', NULL, 0, 0, 3)");
    EXPECT_EQ(Rows("CALL usp_computers_load(" + Uuid(1) + ")"),
              "1|" + UuidHex(1) + "|6|" + UuidHex(6) + "|pc2|c2|1|1|4");
    EXPECT_EQ(Rows("CALL usp_computers_load_all()"),
              "2|" + UuidHex(2) + "|5|" + UuidHex(5) + "|live|NULL|0|0|3");
    // This listing returns both computers but leaves out the id and the last two columns of a full
    // load, so its rows start with the uuid.
    EXPECT_EQ(SortedRows("CALL usp_computers_load_all_with_removed()"),
              UuidHex(1) + "|" + UuidHex(6) + "|pc2|c2|1;" + UuidHex(2) + "|" + UuidHex(5) + "|live|NULL|0");

    Exec("CALL usp_static_groups_store(10, " + Uuid(10) + ", 1, " + Uuid(1) + ", 'g', 'x', 0)");
    // The final 1 flags the group as removed: loading it by uuid still works, with its first id
    // 10, but the listing becomes empty.
    Exec("CALL usp_static_groups_store(11, " + Uuid(10) + ", 2, " + Uuid(2) + ", 'g2', 'y', 1)");
    EXPECT_EQ(Rows("CALL usp_static_groups_load(" + Uuid(10) + ")"),
              "10|" + UuidHex(10) + "|2|" + UuidHex(2) + "|g2|y|1");
    EXPECT_EQ(Rows("CALL usp_static_groups_load_all()"), "");

    Exec("CALL usp_dynamic_groups_store(20, " + Uuid(20) + ", 10, " + Uuid(10) + ", 3, 'd', 'c', 30, " +
         Uuid(30) + ", 0)");
    // Group 21 shares template 30 with group 20 but is flagged as removed, so the lookup by
    // template below must return group 20 alone.
    Exec("CALL usp_dynamic_groups_store(21, " + Uuid(21) + ", 10, " + Uuid(10) + ", 4, 'e', 'c', 30, " +
         Uuid(30) + ", 1)");
    // Id 29 is dropped in favour of the stored 20, while the 5 and the name 'd2' do replace the
    // earlier values.
    Exec("CALL usp_dynamic_groups_store(29, " + Uuid(20) + ", 10, " + Uuid(10) + ", 5, 'd2', 'c', 30, " +
         Uuid(30) + ", 0)");
    EXPECT_EQ(Rows("CALL usp_dynamic_groups_load(" + Uuid(20) + ")"),
              "20|" + UuidHex(20) + "|10|" + UuidHex(10) + "|5|d2|c|30|" + UuidHex(30) + "|0");
    EXPECT_EQ(Rows("CALL usp_dynamic_groups_get_by_template(" + Uuid(30) + ")"), UuidHex(20));
    EXPECT_EQ(Rows("CALL usp_dynamic_groups_load_all()"),
              "20|" + UuidHex(20) + "|10|" + UuidHex(10) + "|5|d2|c|30|" + UuidHex(30) + "|0");
}

TEST_F(GroupRoutines, NarrowTemplateStoresKeepWhatWiderOnesWrote)
{
    // Blobs as hex: definition AA, time filter BB, references CC.
    Exec("CALL usp_dgt_store_with_time_filter_and_references(30, " + Uuid(30) +
         ", 'tpl', 'c', 0, X'AA', X'BB', X'CC')");
    // The widest store has to come first, so that there is a time filter and a references blob to
    // preserve. This call writes A1 over AA and leaves BB and CC alone; id 31 is ignored as well.
    Exec("CALL usp_dynamic_group_templates_store(31, " + Uuid(30) + ", 'tpl2', 'c2', 0, X'A1')");
    EXPECT_EQ(Rows("CALL usp_dgt_load_with_time_filter_and_references(" + Uuid(30) + ")"),
              "30|" + UuidHex(30) + "|tpl2|c2|0|A1|BB|CC");
    // One blob wider than the previous store: the definition and time filter become A2 and B2, and
    // CC still survives.
    Exec("CALL usp_dynamic_group_templates_store_with_time_filter(32, " + Uuid(30) +
         ", 'tpl3', 'c3', 0, X'A2', X'B2')");
    EXPECT_EQ(Rows("CALL usp_dgt_load_with_time_filter_and_references(" + Uuid(30) + ")"),
              "30|" + UuidHex(30) + "|tpl3|c3|0|A2|B2|CC");
    EXPECT_EQ(Rows("CALL usp_dynamic_group_templates_load(" + Uuid(30) + ")"),
              "30|" + UuidHex(30) + "|tpl3|c3|0|A2");
    EXPECT_EQ(Rows("CALL usp_dynamic_group_templates_load_with_time_filter(" + Uuid(30) + ")"),
              "30|" + UuidHex(30) + "|tpl3|c3|0|A2|B2");

    // A new template stored through the narrowest store has neither time filter nor references.
    Exec("CALL usp_dynamic_group_templates_store(33, " + Uuid(33) + ", 'tpl3', NULL, 0, X'A3')");
    // Template 34 shares its name with 30 and 33 but is flagged as removed, so the listing, the
    // lookup by name and the list of uuids must all skip it.
    Exec("CALL usp_dynamic_group_templates_store(34, " + Uuid(34) + ", 'tpl3', NULL, 1, X'A4')");
    EXPECT_EQ(Rows("CALL usp_dgt_load_with_time_filter_and_references(" + Uuid(33) + ")"),
              "33|" + UuidHex(33) + "|tpl3|NULL|0|A3|NULL|NULL");
    // The listing carries the time filter but never the references; removed templates stay out.
    EXPECT_EQ(SortedRows("CALL usp_dynamic_group_templates_load_all()"),
              "30|" + UuidHex(30) + "|tpl3|c3|0|A2|B2;33|" + UuidHex(33) + "|tpl3|NULL|0|A3|NULL");
    // A name is not unique among templates, so this lookup can return several uuids.
    EXPECT_EQ(SortedRows("CALL usp_dynamic_group_templates_get_by_name('tpl3')"),
              UuidHex(30) + ";" + UuidHex(33));
    EXPECT_EQ(SortedRows("CALL usp_dynamic_group_templates_get_all()"), UuidHex(30) + ";" + UuidHex(33));
}

TEST_F(GroupRoutines, LocationsCompanySetupRedirectLinksAndServers)
{
    const std::string a = "'aaaaaaaa-0000-0000-0000-000000000001'";
    const std::string b = "'aaaaaaaa-0000-0000-0000-000000000002'";
    Exec("CALL usp_locations_store(" + a + ", NULL, " + Uuid(10) + ", 'root', 1, 0, 0, 'r')");
    // Storing the same location again replaces its values instead of adding a row, which the count
    // of 2 after the child is stored confirms.
    Exec("CALL usp_locations_store(" + a + ", NULL, " + Uuid(10) + ", 'top', 2, 1, 1, 's')");
    Exec("CALL usp_locations_store(" + b + ", " + a + ", " + Uuid(10) + ", 'child', 3, 0, 1, NULL)");
    EXPECT_EQ(Rows("CALL usp_locations_load(" + a + ")"),
              "aaaaaaaa-0000-0000-0000-000000000001|NULL|" + UuidHex(10) + "|top|2|1|1|s");
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tbl_locations"), "2");
    const std::string byGroup = SortedRows("CALL usp_locations_get_by_static_group_uuid(" + Uuid(10) + ")");
    EXPECT_EQ(byGroup, SortedRows("CALL usp_locations_load_all()"));
    // Two empty results would also compare equal, so this looks for the separator that appears
    // only when there is more than one row.
    EXPECT_NE(byGroup.find(';'), std::string::npos);
    // Removing the parent leaves the child naming it.
    Exec("CALL usp_locations_remove(" + a + ")");
    EXPECT_EQ(Rows("CALL usp_locations_load_all()"),
              "aaaaaaaa-0000-0000-0000-000000000002|"
              "aaaaaaaa-0000-0000-0000-000000000001|" +
                  UuidHex(10) + "|child|3|0|1|NULL");
    EXPECT_EQ(Rows("CALL usp_locations_load(" + a + ")"), "");

    EXPECT_EQ(Rows("CALL usp_company_setup_configuration_load(" + Uuid(1) + ")"), "");
    Exec("CALL usp_company_setup_configuration_store(" + Uuid(1) + ", X'01')");
    // The second blob replaces the first rather than being appended to it: the load gives 0203,
    // not 010203.
    Exec("CALL usp_company_setup_configuration_store(" + Uuid(1) + ", X'0203')");
    EXPECT_EQ(Rows("CALL usp_company_setup_configuration_load(" + Uuid(1) + ")"), "0203");

    // A stored link moves to the static object of its latest store.
    Exec("CALL usp_automation_notification_redirect_links_store(" + Uuid(40) +
         ", '2024-01-01 10:00:00', X'D1', " + Uuid(50) + ")");
    Exec("CALL usp_automation_notification_redirect_links_store(" + Uuid(40) +
         ", '2024-01-02 10:00:00', X'D2', " + Uuid(51) + ")");
    // The first store tied the link to object 50, so an empty result here proves that the old
    // association is gone and not merely joined by a second one.
    EXPECT_EQ(Rows("CALL usp_automation_notification_redirect_links_get_by_static_object(" + Uuid(50) + ")"),
              "");
    EXPECT_EQ(Rows("CALL usp_automation_notification_redirect_links_get_by_static_object(" + Uuid(51) + ")"),
              UuidHex(40));
    // The load puts the static object before the blob, the reverse of the order in which the store
    // takes them.
    EXPECT_EQ(Rows("CALL usp_automation_notification_redirect_links_get(" + Uuid(40) + ")"),
              UuidHex(40) + "|2024-01-02 10:00:00|" + UuidHex(51) + "|D2");
    Exec("CALL usp_automation_notification_redirect_links_remove(" + Uuid(40) + ")");
    EXPECT_EQ(Rows("CALL usp_automation_notification_redirect_links_get(" + Uuid(40) + ")"), "");

    // The server row is inserted directly into the table, and only the load goes through a
    // procedure.
    Exec("INSERT INTO tbl_servers (server_uuid, server_identificator, server_comment, server_mask) VALUES (" +
         Uuid(60) + ", 'srv', 'main', '7')");
    // The result begins with something the insert does not set, so only the end of the row is
    // compared. The leading bar in the pattern makes the uuid match as a whole column.
    EXPECT_THAT(Rows("CALL usp_servers_get_by_uuid(" + Uuid(60) + ")"),
                ::testing::EndsWith("|" + UuidHex(60) + "|srv|main|7"));
    EXPECT_EQ(Rows("CALL usp_servers_get_by_uuid(" + Uuid(61) + ")"), "");
}

}  // namespace
