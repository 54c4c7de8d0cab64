/*
 * Calls stored procedures for staff users, groups, relations and installers, then compares the
 * returned rows, flattened to text, with literal expectations. Columns are joined by a bar, a null
 * prints as NULL, and binary data reads as hex, so 'data' comes back as 64617461. Steps within a
 * test build on the rows left by earlier ones, so moving a call changes what later checks see.
 */
#include <gtest/gtest.h>

#include <string>

#include "database/routines/tests/RoutineFixture.h"

namespace
{
using Brix::Testing::RoutineTest;

class DirectoryRoutines : public RoutineTest
{
protected:
    void StoreUser(int id, int uuid, int removed, const std::string& mail)
    {
        // The fixed values reappear literally in the expected rows, so changing one here means
        // changing those strings too.
        Exec("CALL usp_staff_user_store(" + std::to_string(id) + ", " + U(uuid) + ", 3, " + U(300) + ", " +
             std::to_string(removed) + ", 'name', 'desc', 'phone', 'sid', 'office', '" + mail +
             "', 'job', 'team', 'data')");
    }
    void StoreInstaller(int id, int uuid, int removed)
    {
        // Here 11 lands in the initial group column and 12 in the endpoint policy column; the
        // invalidation steps pick a reference by these numbers.
        Exec("CALL usp_stored_installers_store(" + std::to_string(id) + ", " + U(uuid) +
             ", 'inst', 'about', '2025-01-01 00:00:00', 7, 11, 'cert', 12, 'app', 'en', " +
             std::to_string(removed) + ", 'data', 'meta')");
    }
};

TEST_F(DirectoryRoutines, StaffStoresReplaceTheWholeRowAndLoadsFilterRemovedOnlyWhenListing)
{
    StoreUser(1, 1, 0, "a@example.test");
    // Same uuid as the call before but a new id and an empty mail: the row must take both, giving
    // "2||phone", where the empty field is an empty string and not NULL.
    StoreUser(2, 1, 0, "");
    StoreUser(3, 2, 1, "b@example.test");
    EXPECT_EQ(Rows("SELECT staff_user_id, mail, phone FROM tbl_staff_user WHERE staff_user_uuid = " + U(1)),
              "2||phone");
    EXPECT_EQ(Rows("CALL usp_staff_user_load_all()"), "2|" + H(1) + "|3|" + H(300) + "|0|name|desc|64617461");
    // User 2 was stored with the removed flag set, so the listing above leaves it out while a load
    // by uuid still finds it.
    EXPECT_EQ(Rows("CALL usp_staff_user_load(" + U(2) + ")"),
              "3|" + H(2) + "|3|" + H(300) + "|1|name|desc|64617461");
    EXPECT_EQ(Brix::Testing::ResultRows(m_connection, "CALL usp_staff_user_load_for_replication()").size(),
              2u);

    Exec("CALL usp_staff_group_store(5, " + U(5) + ", 0, NULL, 1, 'g', 'gd', 'gsid', 'gdata')");
    Exec("CALL usp_staff_group_store(6, " + U(6) + ", 5, " + U(5) + ", 0, 'h', 'hd', 'hsid', 'hdata')");
    EXPECT_EQ(Rows("CALL usp_staff_group_load_all()"), "6|" + H(6) + "|5|" + H(5) + "|0|h|hd|6864617461");
    EXPECT_EQ(Rows("CALL usp_staff_group_load(" + U(5) + ")"), "5|" + H(5) + "|0|NULL|1|g|gd|6764617461");

    Exec("CALL usp_staff_relation_store(20, " + U(20) + ", 0, " + U(1) + ", 2, " + U(40) + ", 40)");
    Exec("CALL usp_staff_relation_store(21, " + U(21) + ", 1, " + U(1) + ", 2, " + U(41) + ", 41)");
    // A flagged user can still be loaded, but after this call the load returns nothing, so the row
    // itself is gone. The second call names a uuid that was not stored.
    Exec("CALL usp_staff_user_remove(" + U(1) + ")");
    Exec("CALL usp_staff_user_remove(" + U(99) + ")");
    EXPECT_EQ(Rows("CALL usp_staff_user_load(" + U(1) + ")"), "");
    // Both relations outlive their user, and the one flagged as removed is counted too. The
    // argument 2 is the user's id, not its uuid.
    EXPECT_EQ(Brix::Testing::ResultRows(m_connection, "CALL usp_staff_relation_get_by_user(2)").size(), 2u);
    EXPECT_EQ(Rows("CALL usp_staff_relation_get_by_computer(41)"),
              "21|" + H(21) + "|1|" + H(1) + "|2|" + H(41) + "|41");
    EXPECT_EQ(Rows("CALL usp_staff_relation_load(" + U(20) + ")"),
              "20|" + H(20) + "|0|" + H(1) + "|2|" + H(40) + "|40");
    EXPECT_EQ(
        Brix::Testing::ResultRows(m_connection, "CALL usp_staff_relation_load_for_replication()").size(), 2u);
}

TEST_F(DirectoryRoutines, StoredInstallersLoseOnlyTheReferencesToARemovedObject)
{
    StoreInstaller(1, 1, 0);
    StoreInstaller(2, 2, 1);
    const std::string columns =
        "SELECT installer_agent_initial_group_id, installer_endpoint_policy_id, installer_isvalid, "
        "installer_invalid_reason FROM tbl_stored_installers WHERE installer_uuid = " +
        U(1);
    // The steps run in order on one row. Reference 11 clears the group, NULL and 5 match neither
    // column yet still set the reason, and 12 clears the policy. Turning the row valid resets the
    // reason to -1 but leaves cleared references NULL, and uuid 7 matches no installer, so nothing
    // changes.
    const struct
    {
        std::string call;
        std::string after;
    } steps[] = {
        {"usp_stored_installers_set_invalid_by_reference(" + U(1) + ", 99, 11)", "NULL|12|0|99"},
        {"usp_stored_installers_set_invalid_by_reference(" + U(1) + ", 98, NULL)", "NULL|12|0|98"},
        {"usp_stored_installers_set_invalid_by_reference(" + U(1) + ", 97, 12)", "NULL|NULL|0|97"},
        {"usp_stored_installers_set_valid_by_reference(" + U(1) + ")", "NULL|NULL|1|-1"},
        {"usp_stored_installers_set_invalid_by_reference(" + U(1) + ", 96, 5)", "NULL|NULL|0|96"},
        {"usp_stored_installers_set_valid_by_reference(" + U(7) + ")", "NULL|NULL|0|96"},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.call);
        Exec("CALL " + step.call);
        EXPECT_EQ(Rows(columns), step.after);
    }
    // A listing keeps invalid installers, never removed ones.
    EXPECT_EQ(Rows("CALL usp_stored_installers_load_all_valid()"),
              "1|" + H(1) + "|inst|about|2025-01-01 00:00:00|7|NULL|cert|0|0|96|64617461|6D657461");
    // Stored again, the installer takes the column defaults of validity.
    StoreInstaller(5, 1, 0);
    // Storing again also brings back the references 11 and 12 that the steps had cleared.
    EXPECT_EQ(Rows(columns), "11|12|1|-1");
    EXPECT_EQ(
        Rows("SELECT COUNT(*), MAX(installer_id) FROM tbl_stored_installers WHERE installer_uuid = " + U(1)),
        "1|5");
    Exec("CALL usp_stored_installers_metadata_store(" + U(1) + ", '2030-01-01 00:00:00', 'new')");
    // No installer has uuid 8, and the final count of 2 shows that this call adds none.
    Exec("CALL usp_stored_installers_metadata_store(" + U(8) + ", '2030-01-01 00:00:00', 'new')");
    EXPECT_EQ(Rows("CALL usp_stored_installers_load(" + U(1) + ")"),
              "5|" + H(1) + "|inst|about|2030-01-01 00:00:00|7|11|cert|0|64617461|6E6577");
    EXPECT_EQ(Rows("CALL usp_stored_installers_load(" + U(2) + ")"),
              "2|" + H(2) + "|inst|about|2025-01-01 00:00:00|7|11|cert|1|64617461|6D657461");
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tbl_stored_installers"), "2");
}

}  // namespace
