// The duplicate filter of received logs against the fact tables of the
// star schema on the test database.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/etl/processing/DuplicityFilter.h"
#include "database/logs/Metadata.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/starschema/StarSchema.h"
#include "database/starschema/StarSchemaDocument.h"
#include "database/transactions/TransactionRetry.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

constexpr std::int32_t kThreatsMute = 129;
constexpr std::int32_t kThreat = 93;
constexpr std::int32_t kScan = 94;

// A received log as the filter sees it; `tag` tells copies apart.
struct Row
{
    // Rows are told apart by this id together with the metadata's sequence number.
    std::int32_t sourceId;
    std::shared_ptr<Brix::Common::Logs::IMetadata> metadata;
    int tag = 0;
};

std::vector<Row> Rows(std::int32_t logType, const std::vector<std::pair<std::int32_t, std::int64_t>>& pairs)
{
    std::vector<Row> rows;
    // The tag is the row's index in the input list, because size() is read before the row is
    // added.
    for (const auto& [source, sequence] : pairs)
        rows.push_back({source, std::make_shared<Brix::Common::Logs::CMetadata>(logType, sequence, 1),
                        static_cast<int>(rows.size())});
    return rows;
}

// "source/sequence" of every row, in list order.
std::string Pairs(const std::vector<Row>& rows)
{
    std::string text;
    for (const auto& row : rows)
        text += (text.empty() ? "" : " ") + std::to_string(row.sourceId) + "/" +
                std::to_string(row.metadata->GetSequenceNo());
    return text;
}

// The database and its one fact table are shared by the whole suite and are not emptied between
// tests. Tests that reach this table therefore use source ids of their own (71, 81 and 82, 91,
// 95); a new test needs unused ones.
class DuplicityFilterTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_db = new Brix::Testing::CPooledScratchDatabase("etldup");
        // Only this fact table is created. The tests of failing reads rely on the threat and scan
        // tables being absent.
        LogMappers::CStarSchema(DatabaseType::MySQL, s_db->Pool(), LogMappers::GetStarSchemaDocument())
            .CreateTables({"tblf_threatsmute_event"}, false);
    }
    static void TearDownTestSuite() { delete s_db; }
    void SetUp() override
    {
        // Replaces the wait between transaction retries, so the tests run without delay and can
        // count the retries.
        SetTransactionRetryWait([this] { ++m_waits; });
    }
    // The hook holds `this`, so it must be removed before the fixture object is destroyed.
    void TearDown() override { SetTransactionRetryWait(nullptr); }

    static CLogDuplicityFilter Filter() { return CLogDuplicityFilter(DatabaseType::MySQL, s_db->Pool()); }

    static inline Brix::Testing::CPooledScratchDatabase* s_db = nullptr;
    int m_waits = 0;
};

TEST_F(DuplicityFilterTest, OnlyEventLogTypesWithoutDeltaAreFiltered)
{
    const struct
    {
        std::int32_t logType;
        bool filtered;
    } cases[] = {{220, false}, {221, false}, {6, false}, {217, false}, {kThreatsMute, true}, {kThreat, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.logType);
        EXPECT_EQ(CLogDuplicityFilter::IsFiltered(c.logType), c.filtered);
    }
    EXPECT_EQ(CLogDuplicityFilter::FactTableName(kThreat), "tblf_threat_event");
    // An unknown log type is an error, not an unfiltered type.
    EXPECT_THROW(CLogDuplicityFilter::IsFiltered(0), std::out_of_range);
}

TEST_F(DuplicityFilterTest, ListsWithNothingToCheckOpenNoTransaction)
{
    // Without a pool any transaction would fail the call.
    CLogDuplicityFilter filter(DatabaseType::MySQL, nullptr);
    for (const std::int32_t logType : {220, 221, 6, 217})
    {
        SCOPED_TRACE(logType);
        // The input is deliberately unsorted: an unchanged order shows that lists of unfiltered
        // types are not even sorted.
        auto rows = Rows(logType, {{1, 7}, {1, 5}});
        EXPECT_FALSE(filter.FilterDuplicities(rows, logType));
        EXPECT_EQ(Pairs(rows), "1/7 1/5");
    }
    std::vector<Row> empty;
    EXPECT_FALSE(filter.FilterDuplicities(empty, kThreatsMute));
    // Negative sequence numbers are not checked against the table, so this list needs no database
    // although its log type is filtered.
    auto negative = Rows(kThreatsMute, {{2, -1}, {1, -5}, {1, -1}, {1, -1}});
    EXPECT_FALSE(filter.FilterDuplicities(negative, kThreatsMute));
    // The list is still sorted by source and then sequence number, and the two equal 1/-1 rows
    // both stay.
    EXPECT_EQ(Pairs(negative), "1/-5 1/-1 1/-1 2/-1");
    EXPECT_FALSE(filter.HasDetector());
    auto unknown = Rows(0, {{1, 1}});
    EXPECT_THROW(filter.FilterDuplicities(unknown, 0), std::out_of_range);
}

TEST_F(DuplicityFilterTest, RepeatsCollapseAndAResentBatchKeepsOnlyTheUncheckedRow)
{
    auto filter = Filter();
    auto rows = Rows(kThreatsMute, {{71, 5}, {71, 5}, {71, 7}, {71, -1}});
    EXPECT_TRUE(filter.FilterDuplicities(rows, kThreatsMute));
    // The repeated 71/5 collapses to one row. Rows to be checked come first, the unchecked
    // negative one last.
    EXPECT_EQ(Pairs(rows), "71/5 71/7 71/-1");
    EXPECT_TRUE(filter.HasDetector());

    // Nothing was inserted into the table in between, so only the detector's memory of the first
    // call can make 5 and 7 duplicates.
    auto resent = Rows(kThreatsMute, {{71, 5}, {71, 5}, {71, 7}, {71, -1}});
    EXPECT_TRUE(filter.FilterDuplicities(resent, kThreatsMute));
    EXPECT_EQ(Pairs(resent), "71/-1");
    // Tag 3 is the fourth input row, so the survivor is the row with -1 itself with its payload
    // intact.
    EXPECT_EQ(resent.front().tag, 3);
}

TEST_F(DuplicityFilterTest, StoredLogsLeaveTheListAndOtherSourcesStay)
{
    Brix::Testing::ExecuteOn(
        s_db->Cs(),
        "INSERT INTO tblf_threatsmute_event (SourceUuid_id, sequence_no, csn) VALUES (81, 3, 1), "
        "(81, 4, 2)");
    auto filter = Filter();
    // Sequence number 3 is stored for source 81 only, so 81/3 goes and 82/3 stays. Zero counts as
    // a number to check; only negative ones are exempt.
    auto rows = Rows(kThreatsMute, {{82, 3}, {81, 3}, {81, -2}, {81, 0}, {81, -2}});
    EXPECT_TRUE(filter.FilterDuplicities(rows, kThreatsMute));
    EXPECT_EQ(Pairs(rows), "81/0 82/3 81/-2 81/-2");

    // 81/4 was not in the first list, so it is recognised from the table, and the list ends up
    // empty.
    auto stored = Rows(kThreatsMute, {{81, 4}, {81, 3}});
    EXPECT_TRUE(filter.FilterDuplicities(stored, kThreatsMute));
    EXPECT_EQ(Pairs(stored), "");
}

TEST_F(DuplicityFilterTest, AfterTheDetectorIsDroppedAResentLogIsCheckedAgainstTheTable)
{
    // The first run's plan failed: the log never reached the table.
    auto filter = Filter();
    auto rows = Rows(kThreatsMute, {{91, 9}});
    EXPECT_TRUE(filter.FilterDuplicities(rows, kThreatsMute));
    // Dropping the detector forgets 91/9. Without this call the resent log would count as a
    // duplicate and be lost, although it was never stored.
    filter.DropDetector();
    EXPECT_FALSE(filter.HasDetector());

    auto resent = Rows(kThreatsMute, {{91, 9}});
    EXPECT_TRUE(filter.FilterDuplicities(resent, kThreatsMute));
    EXPECT_EQ(Pairs(resent), "91/9");
}

TEST_F(DuplicityFilterTest, AFailedDetectionDropsTheDetectorAndLeavesTheListSorted)
{
    auto filter = Filter();
    // This successful run gives the filter a detector, so that its later absence proves the drop.
    auto rows = Rows(kThreatsMute, {{95, 1}});
    filter.FilterDuplicities(rows, kThreatsMute);
    ASSERT_TRUE(filter.HasDetector());

    // The threat events' table does not exist here.
    auto threats = Rows(kThreat, {{1, 8}, {1, 2}, {1, 8}});
    // 1146 is MySQL's error number for a table that does not exist.
    EXPECT_THAT([&] { filter.FilterDuplicities(threats, kThreat); },
                testing::ThrowsMessage<std::runtime_error>(testing::HasSubstr("(1146)")));
    EXPECT_FALSE(filter.HasDetector());
    // Sorting and collapsing come before the database read, so the failed call leaves two of the
    // three rows.
    EXPECT_EQ(Pairs(threats), "1/2 1/8");
    // No wait means no retry: a missing table is not treated like a deadlock.
    EXPECT_EQ(m_waits, 0);
}

TEST_F(DuplicityFilterTest, ADeadlockInEveryAttemptEndsAfterElevenAttempts)
{
    // Every read of the scan events' "table" fails as a deadlock victim.
    Brix::Testing::ExecuteOn(
        s_db->Cs(),
        "CREATE FUNCTION test_deadlock() RETURNS INT NOT DETERMINISTIC BEGIN SIGNAL SQLSTATE "
        "'40001' SET MYSQL_ERRNO = 1213; RETURN 1; END");
    // The view takes the name of the scan fact table. Reading it evaluates the function, which
    // signals MySQL's deadlock error 1213 each time.
    Brix::Testing::ExecuteOn(
        s_db->Cs(),
        "CREATE VIEW tblf_scan_event AS SELECT 1 AS SourceUuid_id, 1 AS sequence_no FROM DUAL "
        "WHERE test_deadlock() = 1");
    auto filter = Filter();
    auto rows = Rows(kScan, {{1, 1}});
    // The retry messages go to standard output, so the capture must begin before the call.
    testing::internal::CaptureStdout();
    EXPECT_THAT([&] { filter.FilterDuplicities(rows, kScan); },
                testing::ThrowsMessage<std::runtime_error>(kDeadlockRetriesExceeded));
    const std::string output = testing::internal::GetCapturedStdout();
    // Eleven attempts have ten waits between them; the last failure ends the call without another
    // wait.
    EXPECT_EQ(m_waits, 10);
    std::string expected;
    for (int i = 0; i < 10; ++i)
        expected += "Retrying deadlocked transaction ...\n";
    EXPECT_EQ(output, expected);
    EXPECT_FALSE(filter.HasDetector());
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
