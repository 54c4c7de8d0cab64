/*
 * Checks how projections, CASE expressions and paging become SQL text in three dialects, and which
 * errors rendering raises. A column projection holds a table pointer and a position or name, and
 * these are looked up in ToSQLString, so a missing table or column shows up there and not when the
 * node is built. A clause collects reference-counted nodes and writes them in order, separated by
 * commas. The strings are compared exactly, including the space with which plain aggregates and
 * function calls begin.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/dbquery/ProjectionClause.h"

namespace
{
using namespace Brix::Database::Common::DBQuery;
using Brix::Common::Reports::CValue;
using ::testing::ThrowsMessage;

// Offers one table name with an alias and without, so both ways of qualifying a column can be
// checked: T.c and tbl_logs.c.
struct ProjectionTest : ::testing::Test
{
    ProjectionTest()
    {
        // Both tables get the same columns in the same order, so position 0 is a, 1 is b and 2 is
        // c in either.
        for (const char* column : {"a", "b", "c"})
        {
            aliased.AddColumn(column, "");
            bare.AddColumn(column, "");
        }
    }

    const CSQLDialect mysql;
    const CMSSQLDialect mssql;
    // Writes casts like the MySQL dialect, AS SIGNED, but paging in its own form, LIMIT 10 OFFSET
    // 20.
    const CPGSQLDialect accelerator;
    CTable aliased{"tbl_logs", "T"};
    CTable bare{"tbl_logs", ""};
};

TEST_F(ProjectionTest, RenderingsOfEveryProjection)
{
    // The list puts only a comma between its nodes. The space in "T.a, MAX(T.b)" is the one that
    // MAX brings along.
    CRefPtr<CProjectionList> list(new CProjectionList());
    list->Add(MakeProjectionColumn(&aliased, 0)).Add(MakeProjectionMax(&aliased, 1));
    const CRefPtr<CProjection> raw(new CProjectionString("T.a + 1"));
    // Pairs a node with its exact text. Among the edge cases, an empty list gives empty text, and
    // an empty collation leaves out the COLLATE part.
    const struct
    {
        CRefPtr<CProjection> projection;
        const char* sql;
    } cases[] = {
        {list, "T.a, MAX(T.b)"},
        {CRefPtr<CProjection>(new CProjectionList()), ""},
        {MakeProjectionColumn(&bare, 2), "tbl_logs.c"},
        {CRefPtr<CProjection>(new CProjectionOrderedColumn(&aliased, 0, true)), "T.a ASC"},
        {CRefPtr<CProjection>(new CProjectionOrderedColumn(&aliased, 0, false)), "T.a DESC"},
        {CRefPtr<CProjection>(new CProjectionCollateOrderedColumn(&aliased, 0, "utf8mb4_bin", false)),
         "T.a COLLATE utf8mb4_bin DESC"},
        {CRefPtr<CProjection>(new CProjectionCollateOrderedColumn(&aliased, 0, "", true)), "T.a ASC"},
        {CRefPtr<CProjection>(new CProjectionOrderedColumn2(&aliased, "name_icu", true)), "T.name_icu ASC"},
        {CRefPtr<CProjection>(new CProjectionColumnByName(&aliased, "name_icu")), "T.name_icu"},
        {CRefPtr<CProjection>(new CProjectionOrderByAlias("total", false)), "total DESC"},
        {MakeProjectionCountDistinct(&aliased, 0), " COUNT(DISTINCT T.a)"},
        {MakeProjectionCount(&aliased, 0), " COUNT(T.a)"},
        {CRefPtr<CProjection>(new CProjectionCount(raw, false)), " COUNT(T.a + 1)"},
        {MakeProjectionRowCount(), " COUNT(*)"},
        {MakeProjectionMin(&aliased, 1), " MIN(T.b)"},
        {MakeProjectionSum(&aliased, 1), " SUM(T.b)"},
        {MakeProjectionAvg(&aliased, 1), " AVG(T.b)"},
        {MakeProjectionAlias(MakeProjectionMax(&aliased, 1), "m"), " MAX(T.b) AS m"},
        {CRefPtr<CProjection>(new CProjectionOrderBy(MakeProjectionMax(&aliased, 1), false)),
         " MAX(T.b) DESC"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.projection->ToSQLString(mysql).ToString(), c.sql);
        EXPECT_EQ(c.projection->ToSQLString(mysql).ToString(), c.sql);  // rendering changes nothing
    }
    // A node reports an alias only if it was given one; otherwise the result is an empty string.
    EXPECT_EQ(MakeProjectionColumnAlias(&aliased, 0, "m")->GetAlias(), "m");
    EXPECT_EQ(MakeProjectionMax(&aliased, 1)->GetAlias(), "");
}

TEST_F(ProjectionTest, PivotedSumsAndCastTypes)
{
    // A single value is compared with =, several go into an IN list. The last argument is the text
    // written after THEN. The cast type depends on the dialect: BIGINT for SQL Server, SIGNED for
    // the other two.
    const CRefPtr<CProjection> single(new CProjectionPivotedSum(&aliased, 2, {3}, "1"));
    EXPECT_EQ(single->ToSQLString(mssql).ToString(),
              "CAST(SUM(CASE WHEN T.c = 3 THEN 1 ELSE 0 END) AS BIGINT)");
    // The values are written as given: the order stays, -2 keeps its sign and the repeated 3
    // appears twice.
    const CRefPtr<CProjection> several(new CProjectionPivotedSum(&aliased, 2, {1, -2, 3, 3}, "1"));
    EXPECT_EQ(several->ToSQLString(mysql).ToString(),
              "CAST(SUM(CASE WHEN T.c IN(1,-2,3,3) THEN 1 ELSE 0 END) AS SIGNED)");
    EXPECT_EQ(several->ToSQLString(accelerator).ToString(),
              "CAST(SUM(CASE WHEN T.c IN(1,-2,3,3) THEN 1 ELSE 0 END) AS SIGNED)");
    // Without values there is no comparison to write. The constructor accepts the empty list, and
    // rendering throws.
    const CRefPtr<CProjection> none(new CProjectionPivotedSum(&aliased, 2, {}, "1"));
    EXPECT_THAT(
        [&] { none->ToSQLString(mysql); },
        ThrowsMessage<std::logic_error>("CProjectionPivotedSum requires at least one value for pivoting"));
}

TEST_F(ProjectionTest, FunctionsTakeThePrefixAndQuotedArguments)
{
    auto function = MakeProjectionFn("ufn_create_day_interval");
    function->SetColumn(&aliased, 2);
    // SQL Server requires the schema in calls of user-defined scalar functions, hence the dbo.
    // prefix, which the MySQL text does not have.
    EXPECT_EQ(function->ToSQLString(mssql).ToString(), " dbo.ufn_create_day_interval(T.c)");
    EXPECT_EQ(function->ToSQLString(mysql).ToString(), " ufn_create_day_interval(T.c)");
    // Arguments follow the column in the order of adding. Timestamps count milliseconds from 1970,
    // so 86400000 is exactly one day later.
    function->AddArgument(CValue::Timestamp(0), {DataType::TIMESTAMP});
    function->AddArgument(CValue::Timestamp(86400000), {DataType::TIMESTAMP});
    EXPECT_EQ(function->ToSQLString(mysql).ToString(),
              " ufn_create_day_interval(T.c,'1970-01-01T00:00:00','1970-01-02T00:00:00')");
    // An argument that came from data cannot end its literal.
    auto hostile = MakeProjectionFn();
    hostile->SetName("ufn_f");
    hostile->SetColumn(&aliased, 0);
    // The quote is doubled in both dialects. The backslash is doubled only for MySQL, where it
    // would otherwise escape the closing quote; in SQL Server it is an ordinary character.
    hostile->AddArgument(CValue::Varchar("x') OR 1=1 -- \\"), {DataType::VARCHAR});
    EXPECT_EQ(hostile->ToSQLString(mysql).ToString(), " ufn_f(T.a,'x'') OR 1=1 -- \\\\')");
    EXPECT_EQ(hostile->ToSQLString(mssql).ToString(), " dbo.ufn_f(T.a,'x'') OR 1=1 -- \\')");
}

TEST_F(ProjectionTest, PagingAndCase)
{
    CProjectionClause unlimited;
    // A count of -1 means no limit. MySQL has no offset without a limit, so a count of 1000000 is
    // written there, which also bounds the page; SQL Server simply omits the FETCH part.
    unlimited.AddOffset(20, -1);
    EXPECT_EQ(unlimited.ToSQLString(mysql).ToString(), "LIMIT 20, 1000000");
    EXPECT_EQ(unlimited.ToSQLString(mssql).ToString(), "OFFSET 20 ROWS");
    EXPECT_EQ(unlimited.ToSQLString(accelerator).ToString(), "LIMIT 1000000 OFFSET 20");
    CProjectionClause limited;
    limited.AddOffset(20, 10);
    EXPECT_EQ(limited.ToSQLString(mysql).ToString(), "LIMIT 20,10");
    EXPECT_EQ(limited.ToSQLString(mssql).ToString(), "OFFSET 20 ROWS FETCH NEXT 10 ROWS ONLY");
    EXPECT_EQ(limited.ToSQLString(accelerator).ToString(), "LIMIT 10 OFFSET 20");
    // Zero is a real limit and asks for no rows; it is not treated like -1.
    EXPECT_EQ(CProjectionOffset(5, 0).ToSQLString(mysql).ToString(), "LIMIT 5,0");

    CRefPtr<CCase> empty(new CCase());
    EXPECT_EQ(empty->ToSQLString(mysql).ToString(), "CASE END");
    CRefPtr<CCase> branches(new CCase());
    // The branches do not come out in the order of the calls: a = 1 is written before b = 1. A
    // repeated condition takes the later result, 0 in place of 3, and the ELSE value is that of
    // the last call, 1.
    branches->When("b = 1", "2", "x").When("a = 1", "3", "y").When("a = 1", "0", "1");
    EXPECT_EQ(branches->ToSQLString(mysql).ToString(), "CASE WHEN a = 1 THEN 0 WHEN b = 1 THEN 2 ELSE 1 END");
    // Operand and alias may be set after a rendering and take effect in the next one.
    branches->SetOperand("T.a");
    branches->SetAlias("flag");
    EXPECT_EQ(branches->ToSQLString(mysql).ToString(),
              "CASE T.a WHEN a = 1 THEN 0 WHEN b = 1 THEN 2 ELSE 1 END AS flag");
}

TEST_F(ProjectionTest, ClausesKeepTheirOrder)
{
    CProjectionClause clause;
    EXPECT_EQ(clause.Size(), 0u);
    // An entry names the table, the column's position and an alias; an empty alias adds no AS.
    clause.AddColumns({{&aliased, 0, ""}, {&aliased, 1, "x"}});
    EXPECT_EQ(clause.ToSQLString(mysql).ToString(), "T.a,T.b AS x");
    clause.Add(MakeProjectionRowCount()).AddColumn(&bare, 2);
    clause.AddOrderedColumn(&aliased, 0, false);
    EXPECT_EQ(clause.Size(), 5u);
    EXPECT_EQ(clause.ToSQLString(mysql).ToString(), "T.a,T.b AS x, COUNT(*),tbl_logs.c,T.a DESC");
    // A null node is accepted and counted. It fails only when the clause is rendered.
    clause.Add(nullptr);
    EXPECT_EQ(clause.Size(), 6u);
    EXPECT_THAT([&] { clause.ToSQLString(mysql); },
                ThrowsMessage<std::logic_error>("CProjectionList::ToSQLString(): node is NULL"));
    const auto shared = MakeProjectionRowCount();
    CProjectionClause twice;
    twice.Add(shared).Add(shared);
    // The clause shares the node instead of copying it: one reference is held here and two by the
    // clause.
    EXPECT_EQ(shared->GetRefCount(), 3);
    EXPECT_EQ(twice.ToSQLString(mysql).ToString(), " COUNT(*), COUNT(*)");
}

TEST_F(ProjectionTest, MissingTablesAndColumnsFail)
{
    // Building these nodes with null must succeed, since the table or node is checked during
    // rendering. MakeProjectionFn("f") belongs here because no column was set on it. The messages
    // are compared whole, so their spelling is part of the test.
    const struct
    {
        CRefPtr<CProjection> projection;
        const char* message;
    } cases[] = {
        {MakeProjectionColumn(nullptr, 0), "CProjectionColumn::ToSQLString(): table is NULL."},
        {CRefPtr<CProjection>(new CProjectionColumnByName(nullptr, "a")),
         "CProjectionColumnByName::ToSQLString(): table is NULL."},
        {CRefPtr<CProjection>(new CProjectionOrderedColumn(nullptr, 0, true)),
         "CProjectionOrderedColumn::ToSQLString(): table is NULL."},
        {CRefPtr<CProjection>(new CProjectionOrderedColumn2(nullptr, "a", true)),
         "CProjectionOrderedColumn2::ToSQLString(): table is NULL."},
        {CRefPtr<CProjection>(new CProjectionCollateOrderedColumn(nullptr, 0, "", true)),
         "CProjectionCollateOrderedColumnf::ToSQLString(): table is NULL."},
        {MakeProjectionMax(nullptr, 0), "CProjectionMax::ToSQLString(): table is NULL."},
        {MakeProjectionFn("f"), "CProjectionFn::ToSQLString(): table is NULL."},
        {MakeProjectionAlias(nullptr, "x"), "CProjectionAlias::ToSQLString(): node is NULL"},
    };
    for (const auto& c : cases)
        EXPECT_THAT([&] { c.projection->ToSQLString(mysql); }, ThrowsMessage<std::logic_error>(c.message));
    // The table exists but has only positions 0 to 2, so this fails in the column lookup, with
    // another exception type than a missing table.
    EXPECT_THROW(MakeProjectionColumn(&aliased, 9)->ToSQLString(mysql), std::out_of_range);
}

}  // namespace
