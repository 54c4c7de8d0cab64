/*
 * Checks how CSelectQuery puts its clauses together into one CSqlText. The setters store
 * fragments, and ToSql writes them in a fixed order for the given dialect, so one query can be
 * rendered several times. Value fragments pass through unbound.
 */
#include <gtest/gtest.h>

#include "database/dbquery/Restriction.h"
#include "database/dbquery/SelectQuery.h"

namespace
{
using namespace Brix::Database::Common::DBQuery;

TEST(SelectQueryTest, ClausesInTheirFixedOrder)
{
    const CSQLDialect mysql;
    const CMSSQLDialect mssql;
    const CPGSQLDialect accelerator;
    CSelectQuery minimal;
    minimal.Select(CSqlText("a")).From(CSqlText("t"));
    EXPECT_EQ(minimal.ToSql(mysql).ToString(), "SELECT a FROM t");

    CSelectQuery full;
    // Repeated Select calls add up, joined by a space, and DISTINCT is written before all of them.
    full.Select(CSqlText("TOP 5")).Select(CSqlText("a, COUNT(*)"));
    // A second Where replaces the first, so x = 1 does not appear in the result.
    full.From(CSqlText("t")).Where(CSqlText("x = 1")).Where(CSqlText("y = 2"));
    // The paging text is already rendered here, so it stays in SQL Server form whichever dialect
    // ToSql gets later.
    full.GroupBy(CSqlText("a")).OrderBy(CSqlText("a ASC")).Paging(CSqlText(mssql.GetPaging(10, 5)));
    full.SetDistinct(true);
    // The flag only asks for a hint; the text comes from the dialect and is empty for the other
    // two.
    full.SetQueryHint(true);
    EXPECT_EQ(full.ToSql(mssql).ToString(),
              "SELECT DISTINCT TOP 5 a, COUNT(*) FROM t WHERE y = 2 GROUP BY a ORDER BY a ASC "
              "OFFSET 10 ROWS FETCH NEXT 5 ROWS ONLY OPTION (FORCE ORDER)");
    EXPECT_EQ(full.ToSql(mysql).ToString(),
              "SELECT DISTINCT TOP 5 a, COUNT(*) FROM t WHERE y = 2 GROUP BY a ORDER BY a ASC "
              "OFFSET 10 ROWS FETCH NEXT 5 ROWS ONLY");
    EXPECT_EQ(full.ToSql(accelerator).ToString(), full.ToSql(mysql).ToString());

    // A clause of one empty fragment counts as present.
    CSelectQuery emptyWhere;
    // Appending an empty string still creates a fragment, whereas a text constructed from an empty
    // string has none.
    CSqlText blank;
    blank.AppendString("");
    emptyWhere.Select(CSqlText("a")).From(CSqlText("t")).Where(blank);
    EXPECT_EQ(emptyWhere.ToSql(mysql).ToString(), "SELECT a FROM t WHERE ");
}

TEST(SelectQueryTest, ValueFragmentsKeepTheirPlaceAndValue)
{
    const CRefPtr<CRestriction> value(
        new CRestrictionValue(Brix::Common::Reports::CValue::Int(DataType::INT32, 3), {DataType::INT32}));
    CSqlText where("a = ");
    where.AppendSql(value->ToSQLString(CSQLDialect()));
    CSelectQuery query;
    query.Select(CSqlText("a")).From(CSqlText("t")).Where(where);
    const CSqlText sql = query.ToSql(CSQLDialect());
    std::size_t values = 0;
    for (const auto& fragment : sql.Fragments())
        values += fragment.isValue ? 1 : 0;
    EXPECT_EQ(values, 1u);
    // WHERE is the last clause here, so its value is the last fragment. Equal pointers show that
    // the value object is shared and not cloned.
    EXPECT_EQ(sql.Fragments().back().value.get(), where.Fragments().back().value.get());
}

}  // namespace
