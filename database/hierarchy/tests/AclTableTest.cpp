/*
 * Pins the access list table's SQL text for two engines, then runs the functions that read
 * placements and write access rows against an installed database. The database is shared by the
 * fixture's tests, and its two tables are emptied before each of them. Every function under test
 * takes the connection of a transaction. Written rows are committed in an inner scope before the
 * checks count them through the database object.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <stdexcept>

#include "database/dal/TemporaryTableBatch.h"
#include "database/hierarchy/AclTable.h"
#include "database/hierarchy/tests/AclTestHierarchy.h"
#include "database/transactions/Transaction.h"

namespace
{
using namespace Brix::Testing::Acl;
using Brix::Database::Common::DAL::OdbcOtl::BuildInsertValuesList;
using Brix::Database::Common::DAL::OdbcOtl::CTransaction;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;

TEST(AclStatementsTest, EachEngineNamesItsTable)
{
    // The column list is the same for both engines; what differs between the expected statements
    // is the dbo. prefix of the table.
    const std::string columns =
        " (object_id, object_uuid, object_type, group_id, group_uuid, hierarchy_start, hierarchy_end, "
        "user_uuid, "
        "read_access, use_access, write_access) VALUES ";
    EXPECT_EQ(GetAclStatements(DatabaseType::MSSQL),
              (CAclStatements{"DELETE FROM dbo.tbl_objects_acl",
                              "DELETE FROM dbo.tbl_objects_acl WHERE user_uuid=:p1<raw[16]> AND "
                              "object_uuid=:p2<raw[16]>",
                              "INSERT INTO dbo.tbl_objects_acl" + columns}));
    EXPECT_EQ(GetAclStatements(DatabaseType::MySQL),
              (CAclStatements{
                  "DELETE FROM tbl_objects_acl",
                  "DELETE FROM tbl_objects_acl WHERE user_uuid=:p1<raw[16]> AND object_uuid=:p2<raw[16]>",
                  "INSERT INTO tbl_objects_acl" + columns}));
    // A value without statements of its own has to throw, so that an unknown engine can't silently
    // get another engine's SQL.
    EXPECT_THROW(GetAclStatements(static_cast<DatabaseType>(2)), std::runtime_error);
    EXPECT_STREQ(kObjectPlacementQuery,
                 "select object_id, object_uuid, object_type, object_subtype, group_id, group_uuid from "
                 "tbl_objects_placement");
}

TEST(AclStatementsTest, AnInsertedRowBindsItsElevenColumnsInOrder)
{
    // A placeholder begins with the zero-based position of its column, so eleven columns end at
    // :10_1. The raw[16] tags must fall on positions 1, 4 and 7, the three uuid columns; a column
    // moved in the list without its tag would bind the wrong type.
    EXPECT_EQ(GetAclStatements(DatabaseType::MSSQL).insertPrefix + BuildInsertValuesList(1, AclRowTags()),
              "INSERT INTO dbo.tbl_objects_acl (object_id, object_uuid, object_type, group_id, group_uuid, "
              "hierarchy_start, hierarchy_end, user_uuid, read_access, use_access, write_access) VALUES "
              "(:0_1<int>,:1_1<raw[16]>,:2_1<int>,:3_1<int>,:4_1<raw[16]>,:5_1<int>,:6_1<int>,:7_1<raw[16]>,"
              ":8_1<int>,:9_1<int>,:10_1<int>);");
}

class AclTableTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_db = new Brix::Testing::CInstalledDatabase("brixacltable"); }
    static void TearDownTestSuite()
    {
        delete s_db;
        s_db = nullptr;
    }
    void SetUp() override
    {
        // The tests commit rows into the shared database, so without this a test would see what an
        // earlier one left.
        s_db->Execute("DELETE FROM tbl_objects_placement");
        s_db->Execute("DELETE FROM tbl_objects_acl");
    }

    // Builds a row whose write flag depends on the number: 248 gets write, 249 doesn't. The use
    // flag is left at its default, which is read back as 0 below.
    static std::shared_ptr<CObjectAcl> Row(int object, const std::string& user)
    {
        auto row = std::make_shared<CObjectAcl>();
        row->objectId = object;
        row->objectUuid = U(ObjectText(object));
        row->objectType = kComputerType;
        row->groupId = 2;
        row->groupUuid = U(kOffice);
        row->hierarchyStart = row->hierarchyEnd = -1;
        row->userUuid = U(user);
        row->userUuidText = user;
        row->read = true;
        row->write = object % 2 == 0;
        return row;
    }

    /// A uuid text as the database's HEX() gives its bytes.
    static std::string Digits(const std::string& uuid)
    {
        std::string digits;
        // The cast to unsigned char is needed because toupper is undefined for negative values
        // other than EOF.
        for (const char c : uuid)
            if (c != '-')
                digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return digits;
    }

    static Brix::Testing::CInstalledDatabase* s_db;
};

Brix::Testing::CInstalledDatabase* AclTableTest::s_db = nullptr;

TEST_F(AclTableTest, PlacementsAreReadWithEmptySubtypesAndGroupsAsMinusOne)
{
    Place(*s_db, 101, kOffice, 2, 50, "7");
    // Written by hand because Place takes no null group; the nulls must come back as -1 and as the
    // nil uuid.
    s_db->Execute(
        "INSERT INTO tbl_objects_placement (object_id, object_uuid, object_type, object_subtype, group_id, "
        "group_uuid) "
        "VALUES (102, " +
        Hex(ObjectText(102)) + ", 80, NULL, NULL, NULL)");
    CTransaction transaction(s_db->Pool(), "AclTableTest");
    auto placements = ReadObjectPlacements(transaction.GetConnection());
    ASSERT_EQ(placements.size(), 2u);
    // The placement query has no ORDER BY, so either row may come first.
    if (placements[0]->objectId != 101)
        std::swap(placements[0], placements[1]);
    const CObjectPlacement& placed = *placements[0];
    EXPECT_EQ(placed.objectUuid, U(ObjectText(101)));
    EXPECT_EQ(placed.objectType, 50);
    EXPECT_EQ(placed.objectSubtype, 7);
    EXPECT_EQ(placed.groupId, 2);
    EXPECT_EQ(placed.groupUuid, U(kOffice));
    const CObjectPlacement& bare = *placements[1];
    EXPECT_EQ(bare.objectId, 102);
    EXPECT_EQ(bare.objectType, 80);
    EXPECT_EQ(bare.objectSubtype, -1);
    EXPECT_EQ(bare.groupId, -1);
    EXPECT_EQ(bare.groupUuid, boost::uuids::uuid{});
}

TEST_F(AclTableTest, RowsAreInsertedInBatchesAndDeletedByUserAndObject)
{
    // Zero covers an empty row list. The last pass leaves the 250 rows that the rest of the test
    // works on.
    for (const int count : {0, 100, 250})
    {
        SCOPED_TRACE(count);
        AclRows rows;
        for (int object = 1; object <= count; ++object)
            rows.push_back(Row(object, object % 3 == 0 ? kBob : kAnn));
        {
            CTransaction transaction(s_db->Pool(), "AclTableTest");
            // Clearing the table in the same transaction makes the count that of this pass alone,
            // not the sum of the passes.
            DeleteWholeAcl(transaction.GetConnection(), DatabaseType::MySQL);
            InsertAclRows(transaction.GetConnection(), DatabaseType::MySQL, rows);
            transaction.Commit();
        }
        EXPECT_EQ(s_db->Rows("SELECT COUNT(*) FROM tbl_objects_acl"), std::to_string(count));
    }
    // One row of each user: 249 is divisible by three and so Bob's, 248 is Ann's. Together they
    // also show both values of the write flag.
    EXPECT_EQ(
        s_db->Rows("SELECT object_id, HEX(object_uuid), object_type, group_id, HEX(group_uuid), "
                   "hierarchy_start, hierarchy_end, HEX(user_uuid), read_access, use_access, write_access "
                   "FROM tbl_objects_acl WHERE object_id IN (248, 249) ORDER BY object_id"),
        "248|" + Digits(ObjectText(248)) + "|11|2|" + Digits(kOffice) + "|-1|-1|" + Digits(kAnn) + "|1|0|1;" +
            "249|" + Digits(ObjectText(249)) + "|11|2|" + Digits(kOffice) + "|-1|-1|" + Digits(kBob) +
            "|1|0|0");

    // 23 pairs: two full buffers of ten and three more; one pair names no row.
    std::vector<AclPair> pairs;
    // The user must follow the same rule as at insertion, or the pair would match no row.
    for (int object = 1; object <= 22; ++object)
        pairs.emplace_back(object % 3 == 0 ? kBob : kAnn, ObjectText(object));
    // Object 1 belongs to Ann, so this pair must delete nothing: user and object have to match
    // together.
    pairs.emplace_back(kBob, ObjectText(1));
    {
        CTransaction transaction(s_db->Pool(), "AclTableTest");
        DeleteAclPairs(transaction.GetConnection(), DatabaseType::MySQL, pairs);
        // An empty list must leave the table alone and not turn into a delete without a condition.
        DeleteAclPairs(transaction.GetConnection(), DatabaseType::MySQL, {});
        transaction.Commit();
    }
    // Objects 1 to 22 are gone: 250 - 22 = 228 rows remain, and the lowest number left is 23.
    EXPECT_EQ(s_db->Rows("SELECT COUNT(*), MIN(object_id) FROM tbl_objects_acl"), "228|23");
}

}  // namespace
