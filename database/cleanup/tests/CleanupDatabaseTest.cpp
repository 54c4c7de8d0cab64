/*
 * Runs the cleanup's deletes, maximum lookups, paging and threat-event reading against a MySQL
 * scratch database. Each test gets its own fixture, with its own database and pool. Setup and row
 * counts go through m_db, while the code under test takes its connection from Pool() or is handed
 * m_db's admin connection. INSERT statements are counted as the difference of a session counter
 * read before and after the call, which needs both readings to come from the session that did the
 * work.
 */
#include <gtest/gtest.h>

#include <boost/format.hpp>

#include <string>
#include <vector>

#include "database/cleanup/BatchDeletes.h"
#include "database/cleanup/MaxLookups.h"
#include "database/cleanup/ThreatEventRowReader.h"
#include "database/odbc/OtlStream.h"
#include "database/pool/tests/DatabaseTestSupport.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/transactions/Transaction.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
{
namespace
{

using Values = std::vector<std::int64_t>;

/// A scratch database and a pool of one connection, so that the session of
/// the code under test can be read afterwards.
class CleanupDatabaseTest : public testing::Test
{
protected:
    CleanupDatabaseTest()
        : m_pool(Brix::Testing::MakePool(m_db.ConnectionString(), Brix::Testing::SingleConnection()))
    {
        m_db.Execute("CREATE TABLE web (id INT NOT NULL, csn BIGINT NOT NULL, PRIMARY KEY (id))");
    }

    std::shared_ptr<Brix::Database::Common::IConnectionPool> Pool() { return m_pool.pool; }

    /// Rows 1..count with csn = base + id.
    void Fill(int count, std::int64_t base)
    {
        m_db.Execute("CREATE TABLE IF NOT EXISTS digits (d INT)");
        // Fill can run several times in one test; without this the digits would double and give
        // repeated ids, which web's primary key refuses.
        m_db.Execute("DELETE FROM digits");
        m_db.Execute("INSERT INTO digits VALUES (0),(1),(2),(3),(4),(5),(6),(7),(8),(9)");
        m_db.Execute("DELETE FROM web");
        // Three digits make n run from 1 to 1000, the highest usable count: digits 0, 4, 2 give n
        // = 43.
        m_db.Execute(
            (boost::format(
                 "INSERT INTO web SELECT n, %2% + n FROM (SELECT a.d * 100 + b.d * 10 + c.d + 1 AS n "
                 "FROM digits a, digits b, digits c) x WHERE n <= %1%") %
             count % base)
                .str());
    }

    std::int64_t Count(const std::string& where = "1 = 1")
    {
        return m_db.QueryInt("SELECT COUNT(*) FROM web WHERE " + where);
    }

    std::int64_t SessionCounter(const std::string& name)
    {
        CTransaction transaction(Pool(), "counters");
        return Brix::Testing::ReadSessionCounters(transaction.GetConnection()).at(name);
    }

    // Declared before m_pool, because the pool is built from its connection string; the pool is
    // also destroyed first, while the database object still exists.
    Brix::Testing::CAdminScratchDatabase m_db;
    Brix::Testing::TestPool m_pool;
};

// A run of count consecutive values: Range(11, 3) gives 11, 12, 13.
Values Range(std::int64_t first, std::int64_t count)
{
    Values values;
    for (std::int64_t i = 0; i < count; ++i)
        values.push_back(first + i);
    return values;
}

TEST_F(CleanupDatabaseTest, ShortListsDeleteInPlaceAndLongOnesThroughTheTemporaryTable)
{
    // The batch size passed below is 100: 99 values stay under it and need no INSERT, while
    // exactly 100 already go through the temporary table.
    const struct
    {
        std::int64_t values;
        std::int64_t insertStatements;
        int insertCalls;
    } cases[] = {{99, 0, 0}, {100, 1, 1}, {250, 2, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.values);
        Fill(300, 0);
        CleanupBatchStatistics deletes;
        CleanupBatchStatistics inserts;
        const std::int64_t before = SessionCounter("COM_INSERT");
        DeleteValuesAccordingToKey(Pool(), 0, Range(11, c.values), "web", "id", 100, deletes, inserts);
        // 250 values: one array execution of two 100-row inserts and one 50-row insert.
        EXPECT_EQ(SessionCounter("COM_INSERT") - before, c.insertStatements);
        // The two counts together show that just the listed rows went: for 99 values 201 rows
        // remain, and none of them has an id from 11 to 109.
        EXPECT_EQ(Count(), 300 - c.values);
        EXPECT_EQ(Count("id BETWEEN 11 AND " + std::to_string(10 + c.values)), 0);
        EXPECT_EQ(deletes.calls, 1);
        EXPECT_EQ(deletes.values, c.values);
        EXPECT_EQ(inserts.calls, c.insertCalls);
        EXPECT_EQ(inserts.values, c.insertCalls == 0 ? 0 : c.values);
    }
    CleanupBatchStatistics deletes;
    CleanupBatchStatistics inserts;
    DeleteValuesAccordingToKey(Pool(), 0, {}, "web", "id", 100, deletes, inserts);
    EXPECT_EQ(deletes.calls, 0);
}

TEST_F(CleanupDatabaseTest, ChangeSequenceNumbersAboveTheIntRange)
{
    // The largest 32-bit int, so even row 1 has a csn beyond it, and a value narrowed to int on
    // the way would not match its row.
    const std::int64_t base = 2147483647LL;
    // 10 stays below the batch size and 150 exceeds it, so both ways of deleting get wide values.
    for (const std::int64_t count : {10, 150})
    {
        SCOPED_TRACE(count);
        Fill(300, base);
        CleanupBatchStatistics deletes;
        CleanupBatchStatistics inserts;
        DeleteValuesAccordingToCsn(Pool(), 0, Range(base + 101, count), "web", 100, deletes, inserts);
        EXPECT_EQ(Count(), 300 - count);
        EXPECT_EQ(Count("csn >= " + std::to_string(base + 101) + " AND csn < " +
                        std::to_string(base + 101 + count)),
                  0);
    }
}

TEST_F(CleanupDatabaseTest, ARepeatedValueFailsSixAttemptsAndTheSixthErrorLeaves)
{
    Fill(300, 0);
    Values values = Range(1, 150);
    // Index 120 held 121. The other 5 stands at index 4, among the first 100 values, so the clash
    // appears only in the second insert.
    values[120] = 5;  // the temporary table refuses it as a duplicate key, every attempt
    CleanupBatchStatistics deletes;
    CleanupBatchStatistics inserts;
    const std::int64_t before = SessionCounter("COM_INSERT");
    try
    {
        DeleteValuesAccordingToKey(Pool(), 0, values, "web", "id", 100, deletes, inserts);
        ADD_FAILURE() << "no error";
    }
    catch (const otl_exception& error)
    {
        EXPECT_EQ(error.code, 1062) << error.msg;
    }
    // Each attempt sends the 100-row insert and the failing 50-row one.
    EXPECT_EQ(SessionCounter("COM_INSERT") - before, 12);
    // Failed attempts leave the statistics untouched, and the full 300 rows show that nothing was
    // deleted.
    EXPECT_EQ(deletes.calls, 0);
    EXPECT_EQ(inserts.calls, 0);
    EXPECT_EQ(Count(), 300);
}

TEST_F(CleanupDatabaseTest, MaximaAndPaging)
{
    m_db.Execute("CREATE TABLE dim (skey INT, CSN BIGINT)");
    otl_connect& connection = m_db.Admin();
    EXPECT_EQ(GetMaxSkey(connection, "dim"), 0);
    m_db.Execute("INSERT INTO dim VALUES (41, 5000000000), (7, 3)");
    EXPECT_EQ(GetMaxSkey(connection, "dim"), 41);
    EXPECT_EQ(GetMaxCSN(connection, "dim"), 5000000000LL);
    EXPECT_EQ(CallGetMaxCSNFromTable(Pool(), "dim"), 5000000000LL);
    // The database error is retried first, and the last one must still reach the caller.
    EXPECT_THROW(CallGetMaxCSNFromTable(Pool(), "missing_table"), otl_exception);

    m_db.Execute("DELETE FROM web");
    m_db.Execute("INSERT INTO web VALUES (105, 5), (111, 11), (112, 12), (113, 13), (120, 20)");
    // Starting above 10 leaves out id 105. The full page of 3 moves last to 13, the next page
    // holds the single row with csn 20, and the empty third page leaves last alone. Each call
    // appends, so pairs ends with all four rows.
    std::int64_t last = 10;
    std::vector<CsnKeyPair> pairs;
    EXPECT_EQ(LoadNextCsnBatch(connection, 3, last, pairs, 0, "id", "web"), 3);
    EXPECT_EQ(last, 13);
    EXPECT_EQ(LoadNextCsnBatch(connection, 3, last, pairs, 0, "id", "web"), 1);
    EXPECT_EQ(last, 20);
    EXPECT_EQ(LoadNextCsnBatch(connection, 3, last, pairs, 0, "id", "web"), 0);
    EXPECT_EQ(last, 20);
    EXPECT_EQ(pairs, (std::vector<CsnKeyPair>{{11, 111}, {12, 112}, {13, 113}, {20, 120}}));
    EXPECT_EQ(CsnBatchStatement(3, 10, 1, "id", "dbo.web"),
              "SELECT TOP 3 id,csn FROM dbo.web WHERE csn > 10 ORDER BY csn");
}

TEST_F(CleanupDatabaseTest, ThreatEventRowsWithTheirHashCodes)
{
    m_db.Execute(
        "CREATE TABLE fact_fe_threat_event (sourceuuid_id INT, product BIGINT, description BIGINT, "
        "cause_sk INT, action BIGINT, severity BIGINT, action_details BIGINT, scanner BIGINT, "
        "object_type BIGINT, circumstances BIGINT, user_sk INT, hash VARCHAR(64), hour1 INT, CSN BIGINT, "
        "count_of_resolved INT, count_of_unresolved INT, count_of_handled INT, count_of_unhandled INT)");
    // CSN 50 lies below the bound of 77 used later, so the row with 'Z' is neither returned nor
    // coded. In the other four rows 'A' comes twice and one hash is NULL, which leaves two
    // dictionary entries.
    m_db.Execute(
        "INSERT INTO fact_fe_threat_event VALUES "
        "(1, 2, NULL, 4, 5, 6, 7, 8, 9, 10, NULL, 'A', 13, 100, 1, 2, 3, 4),"
        "(2, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 'B', 13, 101, 1, 2, 3, 4),"
        "(3, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 'A', 13, 102, 1, 2, 3, 4),"
        "(4, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, NULL, 13, 103, 1, 2, 3, 4),"
        "(5, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 'Z', 13, 50, 1, 2, 3, 4)");
    CThreatEventRowReader reader;
    const std::string mysql = (boost::format(reader.GetSelect(false)) % 1000 % 77).str();
    const std::string tail = "WHERE CSN > 77 ORDER BY CSN LIMIT 1000";
    EXPECT_EQ(mysql.substr(mysql.size() - tail.size()), tail);
    EXPECT_EQ((boost::format(reader.GetSelect(true)) % 1000 % 77).str().rfind("SELECT TOP 1000 ", 0), 0U);

    otl_nocommit_stream stream(1000, mysql.c_str(), m_db.Admin());
    std::vector<ThreatEventRow> rows;
    std::vector<long long> csns;
    while (!stream.eof())
    {
        // Cleared for each row: a NULL column leaves its field untouched, and flag bits are only
        // ORed in, so a reused row would keep old values and old flags.
        ThreatEventRow row{};
        reader.ReadThreatEventRow(stream, row);
        long long csn = 0;
        int counters[4] = {};
        // These five columns must be taken here, or the next ReadThreatEventRow would start in the
        // middle of this row.
        stream >> csn >> counters[0] >> counters[1] >> counters[2] >> counters[3];
        rows.push_back(row);
        csns.push_back(csn);
        EXPECT_EQ(counters[3], 4);
    }
    ASSERT_EQ(rows.size(), 4U);
    EXPECT_EQ(csns, (std::vector<long long>{100, 101, 102, 103}));
    // description is flag 2, so bit 2 of byte 0; userSk is flag 10, so bit 10 - 8 = 2 of byte 1.
    EXPECT_EQ(rows[0].nullFlags[0], 1U << 2);
    EXPECT_EQ(rows[0].nullFlags[1], 1U << 2);
    EXPECT_EQ(rows[0].description, 0);
    EXPECT_EQ(rows[0].userSk, 0);
    EXPECT_EQ(rows[1].description, 3);
    EXPECT_EQ(rows[1].hour1, 13);
    EXPECT_EQ(rows[0].hashId, 0);
    EXPECT_EQ(rows[1].hashId, 1);
    EXPECT_EQ(rows[2].hashId, 0);
    EXPECT_EQ(rows[3].nullFlags[1], 1U << 3);
    EXPECT_EQ(reader.HashDictionary().Size(), 2U);
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
