/*
 * Pins the exact SQL text that the select and update descriptors render for each engine. The tests
 * fill a descriptor's public members, ask for the text and compare it, blanks included, so a
 * change of spacing in a renderer fails here. A select descriptor keeps the first text it
 * rendered, so checking another engine or limit takes a new one; the update renderer is a plain
 * function that keeps nothing between calls.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/function.hpp>

#include <memory>
#include <string>

#include "database/cleanup/CleanupTableDescriptor.h"
#include "database/cleanup/ConditionFromText.h"
#include "database/cleanup/UpdateStatementDescriptor.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
{
namespace
{

using testing::ThrowsMessage;

constexpr DatabaseType kEngines[] = {DatabaseType::MySQL, DatabaseType::MSSQL};

TEST(CleanupTableDescriptorTest, GroupedSelectRendersAlikeForBothEngines)
{
    for (const DatabaseType engine : kEngines)
    {
        // Made anew for each engine: a shared descriptor would hand its first text to the second
        // engine and hide any difference.
        CCleanupTableDescriptor threats;
        threats.aliasedSelectItems = {{"num", "SUM(threats.count_of_unresolved)"},
                                      {"computer_id", "threats.sourceuuid_id"}};
        threats.fromTable = "fact_fe_threat_event";
        threats.fromAlias = "threats";
        threats.groupBy = "threats.sourceuuid_id";
        EXPECT_EQ(threats.GetSelectStatement(engine),
                  "SELECT SUM(threats.count_of_unresolved) AS num, threats.sourceuuid_id AS computer_id FROM "
                  "fact_fe_threat_event AS threats GROUP BY threats.sourceuuid_id ");
    }
}

TEST(CleanupTableDescriptorTest, EveryClauseInItsPlace)
{
    const auto make = []
    {
        auto d = std::make_unique<CCleanupTableDescriptor>();
        // The function is given the engine at rendering time, so the same descriptor setup can
        // yield ISNULL or IFNULL.
        d->computedSelectItems.push_back({nullptr, [](DatabaseType t) {
                                              return t == DatabaseType::MSSQL ? std::string("ISNULL(a.x, 0)")
                                                                              : "IFNULL(a.x, 0)";
                                          }});
        d->aliasedSelectItems = {{"n", "COUNT(*)"}};
        d->fromTable = "tbl_a";
        d->fromAlias = "a";
        // The leading number picks the kind of join: 1 renders as JOIN, 2 as LEFT JOIN.
        d->joins.push_back({1, MakeConditionFromText("b.id = a.id"), "b", "tbl_b"});
        // The blank that ends this subquery and the one written before AS make the double blank in
        // body.
        d->joins.push_back({2, MakeConditionFromText("c.id = a.id"), "c", "(SELECT id FROM tbl_c) "});
        d->where = MakeConditionFromText("a.CSN=:p1<bigint>");
        AppendAndCondition(d->where, "a.y > 0");
        d->groupBy = "a.x";
        d->having = MakeConditionFromText("COUNT(*) > 1");
        d->orderBy = {"a.x", "n"};
        return d;
    };
    // Computed items come before aliased ones, and the text ends in a blank, so a LIMIT can be
    // appended directly.
    const std::string body =
        "IFNULL(a.x, 0), COUNT(*) AS n FROM tbl_a AS a JOIN tbl_b AS b ON b.id = a.id LEFT JOIN (SELECT id "
        "FROM "
        "tbl_c)  AS c ON c.id = a.id WHERE a.CSN=:p1<bigint> and a.y > 0 GROUP BY a.x HAVING COUNT(*) > 1 "
        "ORDER "
        "BY a.x ,n ";
    EXPECT_EQ(make()->GetSelectStatement(DatabaseType::MySQL), "SELECT " + body);

    auto limited = make();
    limited->rowLimit = "10";
    EXPECT_EQ(limited->GetSelectStatement(DatabaseType::MySQL), "SELECT " + body + "LIMIT 10");
    // The first rendering is kept, whatever engine asks later.
    EXPECT_EQ(limited->GetSelectStatement(DatabaseType::MSSQL), "SELECT " + body + "LIMIT 10");

    // SQL Server takes the limit up front as TOP(10), so nothing may follow the ORDER BY list;
    // both ends of the text are checked for that.
    auto sqlServer = make();
    sqlServer->rowLimit = "10";
    const std::string text = sqlServer->GetSelectStatement(DatabaseType::MSSQL);
    EXPECT_THAT(text, testing::StartsWith("SELECT TOP(10) ISNULL(a.x, 0), COUNT(*) AS n FROM "));
    EXPECT_THAT(text, testing::EndsWith("ORDER BY a.x ,n "));

    auto other = make();
    other->rowLimit = "10";
    // 2 is neither engine: the limit is dropped without an error and the text function falls to
    // its IFNULL branch, so the result equals the unlimited MySQL text.
    EXPECT_EQ(other->GetSelectStatement(static_cast<DatabaseType>(2)), "SELECT " + body);

    // HAVING is written only along with GROUP BY, so here the condition vanishes from the text.
    // Without a fromTable there is no FROM either.
    CCleanupTableDescriptor noGroup;
    noGroup.aliasedSelectItems = {{"x", "1"}};
    noGroup.having = MakeConditionFromText("COUNT(*) > 1");
    EXPECT_EQ(noGroup.GetSelectStatement(DatabaseType::MySQL), "SELECT 1 AS x ");
}

TEST(CleanupTableDescriptorTest, AnEmptyTextFunctionFailsAndCachesNothing)
{
    CCleanupTableDescriptor descriptor;
    // Calling an empty boost::function throws bad_function_call. The cache has to stay unset then,
    // or a later call would return a text that was never finished.
    descriptor.computedSelectItems.push_back({nullptr, {}});
    EXPECT_THROW(descriptor.GetSelectStatement(DatabaseType::MySQL), boost::bad_function_call);
    EXPECT_FALSE(descriptor.cachedStatement.has_value());
}

TEST(UpdateFromJoinTest, EachEngineOrdersTheClausesItsOwnWay)
{
    // The descriptors hold pointers to these strings, not copies. As locals of the test, captured
    // by reference, they outlive each descriptor that make returns.
    const std::string table = "tbl_computers_aggr";
    const std::string alias = "F";
    const std::string joinedTable =
        "(SELECT sourceuuid_id, COUNT(*) AS num FROM fact_fe_threat_event GROUP BY "
        "sourceuuid_id) ";
    const std::string joinedAlias = "T";
    const std::string other = "tbl_computers";
    const std::string otherAlias = "C";
    const auto make = [&](bool withWhere)
    {
        CUpdateStatementDescriptor d;
        d.table = &table;
        d.alias = &alias;
        // The value comes first and the column second: this pair renders as F.threats_count=T.num.
        d.assignments = {{"T.num", "F.threats_count"}, {"0", "F.flag"}};
        d.joins.push_back(
            {true, MakeConditionFromText("T.sourceuuid_id = F.computer_id"), &joinedAlias, &joinedTable});
        // false asks for a LEFT JOIN, and the vector's order puts it after the inner join in the
        // text.
        d.joins.push_back(
            {false, MakeConditionFromText("C.computer_id = F.computer_id"), &otherAlias, &other});
        if (withWhere)
            d.where = MakeConditionFromText("C.computer_id IS NOT NULL");
        return d;
    };
    const std::string joins =
        " JOIN " + joinedTable +
        " AS T ON T.sourceuuid_id = F.computer_id LEFT JOIN tbl_computers AS C ON C.computer_id = "
        "F.computer_id";
    EXPECT_EQ(BuildUpdateFromJoinStatement(make(true), DatabaseType::MSSQL),
              "UPDATE F SET F.threats_count=T.num, F.flag=0 FROM tbl_computers_aggr AS F" + joins +
                  " WHERE C.computer_id IS NOT NULL;");
    EXPECT_EQ(BuildUpdateFromJoinStatement(make(true), DatabaseType::MySQL),
              "UPDATE tbl_computers_aggr AS F" + joins +
                  " SET F.threats_count=T.num, F.flag=0 WHERE C.computer_id IS "
                  "NOT NULL;");
    // An empty where drops the WHERE keyword as well, and the statement still ends in a semicolon.
    EXPECT_EQ(BuildUpdateFromJoinStatement(make(false), DatabaseType::MySQL),
              "UPDATE tbl_computers_aggr AS F" + joins + " SET F.threats_count=T.num, F.flag=0;");
    EXPECT_THAT([&] { BuildUpdateFromJoinStatement(make(false), static_cast<DatabaseType>(2)); },
                ThrowsMessage<std::runtime_error>("Unknown db type"));
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
