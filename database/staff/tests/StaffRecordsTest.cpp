/*
 * Checks the values and texts that the staff records and the relation lookup hand on, with no
 * database behind them. Two tests fill records in memory or take them as constructed, and read
 * back their attributes or the replication message they build. The third combines the temporary
 * table, which supplies the name and the drop and create statements, with the insert and select
 * builders that take that name, once for each of two engines.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/uuid/string_generator.hpp>

#include "DataDefinition/Replication/replicationstaticobject_staff.pb.h"
#include "database/dal/TemporaryTable.h"
#include "database/odbc/OtlConnect.h"
#include "database/staff/StaffRelationRows.h"
#include "database/staff/StaffUser.h"
#include "database/staff/StaffUserGroup.h"
#include "database/staff/StaffUserToDeviceRelation.h"

namespace
{
using namespace Brix::Database::Common::DAL::OdbcOtl;
using namespace Brix::Database::Common::DAL::OdbcOtl::Server;
namespace Replication = Brix::Common::DataDefinition::Replication;

// Reads either letter case into the uuid's bytes, so the case of the text is lost here; malformed
// text throws and fails the calling test.
boost::uuids::uuid U(const std::string& text)
{
    return boost::uuids::string_generator()(text);
}

TEST(StaffRecordsTest, RecordsDeleteTheirRowWhenRemoved)
{
    EXPECT_EQ(CStaffUser().removalMode, 1);
    EXPECT_EQ(CStaffUserGroup().tableName, "tbl_staff_group");
    EXPECT_EQ(CStaffUserToDeviceRelation().uuidColumnName, "relation_uuid");
}

TEST(StaffRecordsTest, ReplicationDataCarriesNamesDataAndLowerCaseUuids)
{
    CStaffUser user;
    user.name = "Ann";
    user.description = "Accounts";
    // The upper-case letters give the later comparison its point: 0A1B2C3D has to leave the record
    // as 0a1b2c3d.
    user.parentUuid = U("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
    user.data.set_displayname("Ann Display");
    user.data.set_sid("S-1-5-21-7");
    const auto userData =
        std::dynamic_pointer_cast<const Replication::ReplicationStaffUserData>(user.GetObjectData());
    // The cast gives null for a message of another type, and the assertion ends the test before
    // the pointer is used.
    ASSERT_TRUE(userData);
    EXPECT_EQ(userData->static_object_data().name(), "Ann");
    EXPECT_EQ(userData->static_object_data().description(), "Accounts");
    // Protobuf messages have no equality operator, so the serialized bytes are compared, which
    // covers display name and sid in one step.
    EXPECT_EQ(userData->user_data().SerializeAsString(), user.data.SerializeAsString());
    EXPECT_EQ(userData->parent_group().uuid(), "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");

    CStaffUserGroup group;
    group.name = "Sales";
    group.description = "EMEA";
    group.data.set_sid("S-1-5-32-1");
    const auto groupData =
        std::dynamic_pointer_cast<const Replication::ReplicationStaffGroupData>(group.GetObjectData());
    ASSERT_TRUE(groupData);
    EXPECT_EQ(groupData->static_object_data().name(), "Sales");
    EXPECT_EQ(groupData->static_object_data().description(), "EMEA");
    // A group without parent names the nil uuid.
    EXPECT_EQ(groupData->parent_group().uuid(), "00000000-0000-0000-0000-000000000000");

    CStaffUserToDeviceRelation relation;
    // User and computer get different uuids, so a mix-up of the two in the message would show.
    relation.userUuid = U("00000000-0000-0000-0000-0000000000AB");
    relation.computerUuid = U("FFFFFFFF-0000-0000-0000-000000000001");
    const auto relationData = std::dynamic_pointer_cast<const Replication::ReplicationStaffUserRelationData>(
        relation.GetObjectData());
    ASSERT_TRUE(relationData);
    EXPECT_EQ(relationData->staff_user_uuid().uuid(), "00000000-0000-0000-0000-0000000000ab");
    EXPECT_EQ(relationData->target_uuid().uuid(), "ffffffff-0000-0000-0000-000000000001");
}

TEST(StaffRecordsTest, StatementsOfTheIdListLookUpByEngine)
{
    // The table's constructor takes a connection, but this one is never opened: the test asks for
    // statement texts and executes none.
    otl_connect unused;
    const struct
    {
        DatabaseType type;
        std::string drop;
        std::string create;
        std::string insert;
        std::string select;
    } cases[] = {
        {DatabaseType::MySQL, "DROP TEMPORARY TABLE IF EXISTS _tmp_idsTemporary;",
         "CREATE TEMPORARY TABLE _tmp_idsTemporary (uuidId INT);",
         "INSERT INTO _tmp_idsTemporary (uuidId) VALUES (:p0<int>);",
         "SELECT T.relation_id, T.relation_uuid, T.removed, T.staff_user_uuid, T.staff_user_id, "
         "T.computer_uuid, "
         "T.computer_id FROM tbl_staff_relations AS T JOIN _tmp_idsTemporary AS B ON "
         "T.computer_id=B.uuidId "},
        {DatabaseType::MSSQL,
         "IF OBJECT_ID('tempdb..#_tmp_idsTemporary', 'U') IS NOT NULL DROP TABLE #_tmp_idsTemporary;",
         "CREATE TABLE #_tmp_idsTemporary (uuidId INT);",
         "INSERT INTO #_tmp_idsTemporary (uuidId) VALUES (:p0<int>);",
         "SELECT T.relation_id, T.relation_uuid, T.removed, T.staff_user_uuid, T.staff_user_id, "
         "T.computer_uuid, "
         "T.computer_id FROM dbo.tbl_staff_relations AS T JOIN #_tmp_idsTemporary AS B ON "
         "T.computer_id=B.uuidId "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.type));
        const CTemporaryTable table(unused, c.type, kRelationIdsTableBaseName);
        EXPECT_EQ(table.DropStatement(), c.drop);
        EXPECT_EQ(table.CreateStatement(kRelationIdsTableColumns), c.create);
        // The name comes from the table object, so the # prefix of the MSSQL table has to reach
        // the insert and the select as well.
        EXPECT_EQ(RelationIdsInsertSql(table.GetName()), c.insert);
        EXPECT_EQ(RelationsByIdsSql(c.type, table.GetName(), "computer"), c.select);
    }
    // The join column is the given word plus _id: staff_user gives T.staff_user_id, as computer
    // gave T.computer_id above.
    EXPECT_THAT(RelationsByIdsSql(DatabaseType::MSSQL, "#_tmp_idsTemporary", "staff_user"),
                testing::EndsWith(" ON T.staff_user_id=B.uuidId "));
    // The word relation would match a selected column, relation_id, and is still refused: the ids
    // in the list are those of users or computers, not of relations.
    EXPECT_THAT([] { RelationsByIdsSql(DatabaseType::MySQL, "_tmp_idsTemporary", "relation"); },
                testing::ThrowsMessage<std::runtime_error>("GetAllByObjectIds: unknown key column relation"));
}

}  // namespace
