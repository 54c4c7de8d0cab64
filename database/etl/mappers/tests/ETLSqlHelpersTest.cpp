/*
 * Checks the helpers that carry lists of identifiers into SQL. The first three tests need no
 * database: they check how a list is cut into insert statements, the text of such a statement and
 * the ranges of a batched list. The last one sends lists of the same critical lengths through
 * InsertIdsIntoTable into a scratch MySQL table and reads them back.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "database/dialect/SqlHelpers.h"
#include "database/etl/mappers/ETLSqlHelpers.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/testing/ResultRows.h"
#include "database/transactions/Transaction.h"

namespace Brix::Testing
{
namespace
{

using Brix::Database::Common::DAL::OdbcOtl::CTransaction;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using namespace Brix::Database::Common::DAL::OdbcOtl::Server;

TEST(ETLSqlHelpersTest, IdentifiersGoInFiftiesAndOneStatementForTheRest)
{
    // A step is the groups per statement and how often that statement runs: 120 ids give two
    // statements of 50 and one of 20, and 2500 divides evenly, so no step for a rest follows.
    const struct
    {
        std::size_t count;
        std::vector<IdInsertStep> steps;
    } cases[] = {
        {0, {}},
        {7, {{7, 1}}},
        {49, {{49, 1}}},
        {50, {{50, 1}}},
        {120, {{50, 2}, {20, 1}}},
        {2500, {{50, 50}}},
        {2501, {{50, 50}, {1, 1}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(PlanIdInserts(c.count), c.steps);
    }
}

TEST(ETLSqlHelpersTest, InsertStatementNumbersItsGroupsAndEndsWithTheSemicolon)
{
    EXPECT_EQ(BuildIdInsertStatement("dbo.#t (id)", 1), "insert into dbo.#t (id) values(:i1<int>);");
    const std::string fifty = BuildIdInsertStatement("t (id)", 50);
    EXPECT_THAT(fifty, testing::StartsWith("insert into t (id) values(:i1<int>),(:i2<int>),"));
    EXPECT_THAT(fifty, testing::EndsWith(",(:i49<int>),(:i50<int>);"));
}

TEST(ETLSqlHelpersTest, BatchRangesCoverTheListHalfOpen)
{
    using Ranges = std::vector<BatchRange>;
    // The end is exclusive: 1001 ids end in the range 1000 to 1001, which holds one. The content,
    // all 7s, plays no part, and a batch size of 0 must throw.
    const struct
    {
        std::size_t count;
        Ranges ranges;
    } cases[] = {
        {0, {}},
        {499, {{0, 499}}},
        {500, {{0, 500}}},
        {1000, {{0, 500}, {500, 1000}}},
        {1001, {{0, 500}, {500, 1000}, {1000, 1001}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(SplitIntoBatchRanges(std::vector<std::int64_t>(c.count, 7), 500), c.ranges);
    }
    EXPECT_THROW(SplitIntoBatchRanges({1, 2}, 0), std::invalid_argument);
}

class ETLSqlHelpersDatabaseTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { s_database = new CPooledScratchDatabase("brixetlsql"); }
    static void TearDownTestSuite() { delete s_database; }

    static CPooledScratchDatabase* s_database;
};
CPooledScratchDatabase* ETLSqlHelpersDatabaseTest::s_database = nullptr;

TEST_F(ETLSqlHelpersDatabaseTest, EveryIdentifierArrivesOnceAcrossTheStatementSizes)
{
    for (const std::size_t count : {0u, 7u, 49u, 50u, 120u, 2500u, 2501u})
    {
        SCOPED_TRACE(count);
        std::vector<std::int32_t> ids(count);
        // Descending and negative values too, so order and sign both show.
        std::iota(ids.begin(), ids.end(), -static_cast<std::int32_t>(count) / 2);
        // For 7 ids the start is -7 / 2 = -3, so the list runs from 3 down to -3 once reversed.
        std::reverse(ids.begin(), ids.end());

        CTransaction transaction(s_database->Pool(), "EveryIdentifierArrives");
        otl_connect& connection = transaction.GetConnection();
        // Drops first, since a pooled connection may still hold the table of the previous length.
        // Everything runs on this one connection, so the rows can be read back without a commit.
        connection.direct_exec(GetDropTableStatementForTableIDs(DatabaseType::MySQL, "tbl_ids").c_str());
        connection.direct_exec(GetCreateTableStatementForTableIds(DatabaseType::MySQL, "tbl_ids").c_str());
        InsertIdsIntoTable(connection, ids,
                           GetTableNameForInsertStatementOfIDs(DatabaseType::MySQL, "tbl_ids"));

        std::vector<std::int32_t> stored;
        for (const ResultRow& row : ResultRows(connection, "SELECT id FROM tbl_ids ORDER BY id DESC"))
            stored.push_back(std::stoi(row.at(0)));
        EXPECT_EQ(stored, ids);
    }
}

}  // namespace
}  // namespace Brix::Testing
