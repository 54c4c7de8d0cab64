/*
 * Checks the bookkeeping of CTable and CDerivedTable: column numbers, join keys, qualified names
 * and the stored statement of a derived table. Columns are numbered as they are registered, and
 * those numbers are then used to look up names. A join key is bound to one column of the table for
 * good.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/dbquery/Restriction.h"
#include "database/dbquery/Table.h"

namespace
{
using namespace Brix::Database::Common::DBQuery;
using ::testing::ThrowsMessage;

TEST(TableTest, QualifierIsTheAliasOrTheName)
{
    CTable bare("tbl_users", "");
    CTable aliased("tbl_users", "u");
    bare.AddColumn("name", "");
    aliased.AddColumn("name", "");
    EXPECT_EQ(bare.QualifiedCol(0), "tbl_users.name");
    EXPECT_EQ(aliased.QualifiedCol(0), "u.name");
    EXPECT_EQ(aliased.QualifiedCol("name"), "u.name");
    EXPECT_EQ(bare.GetKind(), CTable::kOrdinaryTable);
}

TEST(TableTest, ColumnsAreNumberedInRegistrationOrder)
{
    CTable table("t", "");
    // The pair holds the column's index and whether it was already there. Registering "a" again
    // returns its old index 0 and uses up no number, so "c" gets 2.
    EXPECT_EQ(table.RegisterColumn("a"), std::make_pair(0, false));
    EXPECT_EQ(table.RegisterColumn("b"), std::make_pair(1, false));
    EXPECT_EQ(table.RegisterColumn("a"), std::make_pair(0, true));
    EXPECT_EQ(table.RegisterColumn("c"), std::make_pair(2, false));
    EXPECT_EQ(table.FindColumn("b"), 1);
    // The search is case-sensitive, and -1 means not found.
    EXPECT_EQ(table.FindColumn("B"), -1);
    EXPECT_EQ(table.FindColumn("zz"), -1);
    // With an empty list of join keys the column is not registered at all, unlike an empty string
    // as the key.
    table.AddColumn("d", std::vector<std::string>{});
    EXPECT_FALSE(table.HasColumn("d"));
    // Lookup by index throws out_of_range, lookup by name a runtime_error that names the table and
    // the column.
    EXPECT_THROW(table.ColumnName(9), std::out_of_range);
    EXPECT_THROW(table.QualifiedCol(9), std::out_of_range);
    EXPECT_THAT([&] { table.QualifiedCol("computer_id"); },
                ThrowsMessage<std::runtime_error>("CTable::QualifiedCol(): Table 't' doesn't contain column "
                                                  "'computer_id'."));
}

TEST(TableTest, AJoinKeyStaysOnItsFirstColumn)
{
    CTable table("tbl_users", "u");
    // One column can carry several join keys; each key leads back to exactly one column.
    table.AddColumn("user_uuid", std::vector<std::string>{"u_u", "owner"});
    table.AddColumn("user_uuid", "u_u");  // the same binding again is accepted
    EXPECT_THAT(
        [&] { table.AddColumn("other_uuid", "u_u"); },
        ThrowsMessage<std::runtime_error>(
            "CTable::AddColumn(): joined column 'u_u' was already assigned to column 'user_uuid'. It is not "
            "possible to reasign joined colum 'u_u' to new column 'other_uuid'. Table: tbl_users, column: "
            "other_uuid"));
    // The column is registered before its key is checked, so it remains in the table after the
    // exception, while the key keeps its first column.
    EXPECT_TRUE(table.HasColumn("other_uuid"));
    EXPECT_EQ(table.GetJoinKeys(),
              (std::map<std::string, std::string>{{"owner", "user_uuid"}, {"u_u", "user_uuid"}}));
}

TEST(TableTest, DerivedTablesHandOutCopiesOfTheirStatement)
{
    // An ordinary table has no statement and returns an empty text.
    EXPECT_TRUE(CTable("t", "").GetDerivedSql().IsEmpty());
    const CRefPtr<CRestriction> value(
        new CRestrictionValue(Brix::Common::Reports::CValue::Int(DataType::INT32, 3), {DataType::INT32}));
    CSqlText inner("SELECT x FROM t WHERE x > ");
    inner.AppendSql(value->ToSQLString(CSQLDialect()));
    const CDerivedTable derived(inner, "recent", "r");
    EXPECT_EQ(derived.GetKind(), CTable::kDerivedTable);
    // The copy has its own fragment list but shares the value wrapper, so the appended LIMIT does
    // not reach the table's statement.
    CSqlText copy = derived.GetDerivedSql();
    ASSERT_EQ(copy.Fragments().size(), 2u);
    EXPECT_TRUE(copy.Fragments()[1].isValue);
    EXPECT_EQ(copy.Fragments()[1].value.get(), inner.Fragments()[1].value.get());
    copy.AppendText(" LIMIT 1");
    EXPECT_EQ(derived.GetDerivedSql().Fragments().size(), 2u);
}

}  // namespace
