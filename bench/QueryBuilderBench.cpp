// Building, rendering and binding one report-style SELECT with the query
// builder: a join tree of four tables, a select list of columns and
// aggregates, and a WHERE of N value comparisons (0, 1, 10, 50), bound with
// the bind-variable collector. One iteration is one whole statement.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "database/dbquery/JoinTables.h"
#include "database/dbquery/ProjectionClause.h"
#include "database/dbquery/SQLBindArgs.h"
#include "database/dbquery/SelectQuery.h"

namespace
{
using namespace Brix::Database::Common::DBQuery;
using Brix::Common::Reports::CValue;

// Times the whole life of a statement, from empty clause objects to final text. The table
// descriptions are filled once, before timing starts, and every iteration reads them through raw
// pointers, so they must outlive the loop. Each iteration renders its clauses to SQL pieces with
// one shared dialect, assembles them into a statement, binds the values and then takes the text.
struct Catalogue
{
    Catalogue()
    {
        for (auto* table : {&computers, &groups, &logs, &users})
            for (const char* column : {"id", "name", "value", "created"})
                table->AddColumn(column, "");
        // The joins name tables but no columns. Each joined pair has one second argument in
        // common: g_id for computers and groups, c_id for computers with logs or users.
        computers.AddColumn("computer_id", "c_id");
        computers.AddColumn("group_id", "g_id");
        groups.AddColumn("group_id", "g_id");
        logs.AddColumn("computer_id", "c_id");
        users.AddColumn("computer_id", "c_id");
    }
    CTable computers{"tbl_computers", "c"};
    CTable groups{"tbl_groups", "g"};
    CTable logs{"tbl_logs", "l"};
    CTable users{"tbl_users", "u"};
};

void BM_RenderAndBindSelect(benchmark::State& state)
{
    const Catalogue catalogue;
    const CMSSQLDialect dialect;
    const auto conditions = static_cast<int>(state.range(0));
    // Clause objects are created and destroyed inside the loop, so their allocation and release
    // count towards the measured time.
    for (auto _ : state)
    {
        CJoinTables from;
        from.Join(nullptr, &catalogue.computers, INNER)
            .Join(&catalogue.computers, &catalogue.groups, INNER)
            .Join(&catalogue.computers, &catalogue.logs, LEFT_OUTER)
            .Join(&catalogue.computers, &catalogue.users, LEFT_OUTER);
        CProjectionClause select, groupBy, paging;
        select.AddColumn(&catalogue.computers, 1).AddColumn(&catalogue.groups, 1);
        select.Add(MakeProjectionCount(&catalogue.logs, 0)).Add(MakeProjectionMax(&catalogue.logs, 2));
        groupBy.AddColumn(&catalogue.computers, 1).AddColumn(&catalogue.groups, 1);
        paging.AddOffset(100, 50);
        CRefPtr<CRestrictionLogical> where(new CRestrictionLogical(RT_AND));
        // With an argument of 10 this adds ten comparisons of l.value with 0 to 9. With 0 the loop
        // adds nothing, and the empty AND is still rendered and passed to Where.
        for (int i = 0; i < conditions; ++i)
            where->Add(CRefPtr<CRestriction>(
                new CRestrictionRelational(CRefPtr<CRestriction>(new CRestrictionProperty("l.value")),
                                           CRefPtr<CRestriction>(new CRestrictionValue(
                                               CValue::Int(DataType::INT64, i), {DataType::INT64})),
                                           RT_NOT_EQUAL)));
        CSelectQuery query;
        query.Select(select.ToSQLString(dialect))
            .From(from.ToSQLString(dialect))
            .Where(where->ToSQLString(dialect))
            .GroupBy(groupBy.ToSQLString(dialect))
            .Paging(paging.ToSQLString(dialect));
        CSqlText sql = query.ToSql(dialect);
        OtlSQLBindArgs args(true, "p");
        args.BindValues(sql);
        // Taken after BindValues, so the text comes from the statement as binding left it.
        std::string text = sql.ToString();
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_RenderAndBindSelect)->Arg(0)->Arg(1)->Arg(10)->Arg(50);

}  // namespace
