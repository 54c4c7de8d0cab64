/*
 * Runs the log mapper against a real MySQL scratch database. Tests write events through the mapper
 * and check the outcome either with plain SQL, which shows how rows were cut and counted, or by
 * reading back through the mapper, which shows grouping and offsets. The database and the pool are
 * shared by the suite, so SetUp has to undo what an earlier test left in the tables, the
 * environment and the retry hook. Several tests compare a used mapper with a fresh one, to tell
 * the count held in memory from the one worked out from the tables.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DataDefinition/Logs/queuelogitem_proto.pb.h"
#include "database/logqueue/LogMapper.h"
#include "database/logqueue/tests/MetricsResource.h"
#include "database/logs/Metadata.h"
#include "database/logs/SymbolContainer.h"
#include "database/logs/SymbolValues.h"
#include "database/odbc/OtlConnect.h"
#include "database/pool/tests/DatabaseTestSupport.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/testing/InstalledTemplate.h"
#include "database/transactions/TransactionRetry.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "kernel/module/DatabaseException.h"
#include "kernel/resources/PrometheusMetricsResource.h"
#include "kernel/testing/MetricsEndpoint.h"

namespace Brix::Testing
{
namespace
{

using Brix::Common::Database::LogEvent;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::SetTransactionRetryWait;
using Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers::CLogMapper;
using testing::HasSubstr;
using testing::ThrowsMessage;

// Two log types that exist, and one number that is none.
constexpr std::int32_t kLowType = 4;
constexpr std::int32_t kHighType = 6;
constexpr std::int32_t kUnknownType = 3;
constexpr std::int32_t kPayloadSymbol = 100;

// The sequence number identifies an event after the mapper has reordered it; the payload serves to
// give the item a chosen size.
LogEvent Event(std::int32_t logType, std::int64_t sequence, std::size_t payload = 10)
{
    auto symbols = std::make_shared<Brix::Common::Logs::CSymbolContainer>();
    symbols->AddBlob(kPayloadSymbol, std::string(payload, 'x'));
    return {std::make_shared<Brix::Common::Logs::CMetadata>(logType, sequence), symbols};
}

std::vector<LogEvent> Events(std::size_t count, std::int32_t logType = kLowType, std::size_t payload = 10)
{
    std::vector<LogEvent> events;
    for (std::size_t i = 0; i < count; ++i)
        events.push_back(Event(logType, static_cast<std::int64_t>(i), payload));
    return events;
}

boost::posix_time::ptime WriteTime()
{
    return boost::posix_time::time_from_string("2026-12-17 10:11:12");
}

/// One batch read with its out-values.
struct Batch
{
    Brix::Common::Database::QueuedLogRecords records;
    // The tests expect 0 or more in both numbers, so a -1 that survives the call shows that the
    // mapper left the out-value unset.
    std::int64_t last = -1;
    std::int64_t items = -1;
    bool end = false;
};

Batch Read(CLogMapper& mapper)
{
    Batch batch;
    batch.records = mapper.GetLogItemsFromQueue(batch.last, batch.items, batch.end);
    return batch;
}

/// One installed scratch database for the whole program; each test starts
/// from an empty queue and no completed offset.
class LogMapperTest : public testing::Test
{
protected:
    // The tables are installed over a direct connection, which is closed before the pool is made;
    // the tests then find a complete schema on the pooled connections.
    static void SetUpTestSuite()
    {
        s_database = new CScratchDatabase("brixlogq");
        otl_connect connection;
        connection.rlogon(s_database->ConnectionString().c_str(), 0);
        Brix::Testing::InstallFromTemplate(connection);
        connection.logoff();
        s_pool = new TestPool(MakePool(s_database->ConnectionString()));
    }
    static void TearDownTestSuite()
    {
        // The pool goes first, because its connections lead to the scratch database.
        delete s_pool;
        delete s_database;
    }
    void SetUp() override
    {
        // If the deadlock test stops before its retry, its trigger stays behind and would make
        // every later insert fail.
        Execute("DROP TRIGGER IF EXISTS log_queue_deadlock");
        // TRUNCATE also restarts the auto-increment, so the first row of a test has queue_id 1.
        // Tests that mark offset 1 or 2 depend on this; a DELETE would let the ids run on.
        Execute("TRUNCATE TABLE tbl_log_queue");
        // Just this key is removed, so other pairs in the installed table stay.
        Execute("DELETE FROM tbl_key_value_pairs WHERE pair_key = 'log_queue_completed_offset'");
        unsetenv("QUOR_LOG_QUEUE_BATCH_SIZE");
        // The hook replaces the wait between repetitions with a counter. It captures this fixture,
        // so it must not outlive the test.
        SetTransactionRetryWait([this] { ++m_waits; });
    }
    void TearDown() override
    {
        // The fixture object is destroyed after TearDown, and the hook still points to it until it
        // is reset here.
        SetTransactionRetryWait(nullptr);
        unsetenv("QUOR_LOG_QUEUE_BATCH_SIZE");
    }

    static void Execute(const std::string& sql) { ExecuteOn(s_database->ConnectionString(), sql); }
    static std::string Query(const std::string& sql)
    {
        return QueryText(s_database->ConnectionString(), sql);
    }

    // Each call makes a new mapper that has no count in memory yet. Without a metrics argument it
    // gets a null resource.
    std::unique_ptr<CLogMapper> Mapper(
        std::shared_ptr<Brix::Common::Kernel::IPrometheusMetricsResource> metrics = nullptr)
    {
        return std::make_unique<CLogMapper>(s_pool->pool, DatabaseType::MySQL, metrics);
    }

    /// The item counts of the stored rows, in queue order, with the log
    /// types of their items.
    std::vector<std::vector<std::int32_t>> StoredRows()
    {
        std::vector<std::vector<std::int32_t>> rows;
        // MySQL cuts GROUP_CONCAT at group_concat_max_len, 1024 bytes by default, so this helper
        // suits the few rows of a write and not the thousands made by CopyNewestRow.
        const std::string ids = Query("SELECT GROUP_CONCAT(queue_id ORDER BY queue_id) FROM tbl_log_queue");
        std::stringstream list(ids);
        for (std::string id; std::getline(list, id, ',');)
        {
            Brix::Common::DataDefinition::Logs::QueueLogItems items;
            // A blob that does not parse fails the test but does not stop the loop; the row then
            // appears with whatever items were read.
            EXPECT_TRUE(items.ParseFromString(
                QueryLong(s_database->ConnectionString(),
                          "SELECT log_blob FROM tbl_log_queue WHERE queue_id = " + id)));
            std::vector<std::int32_t> types;
            for (const auto& item : items.logs())
                types.push_back(static_cast<std::int32_t>(item.log_metadata().logtype()));
            rows.push_back(types);
        }
        return rows;
    }

    // The counts are joined in queue order, so one string shows both the number of rows and the
    // running total after each.
    static std::string CumulativeCounts()
    {
        return Query("SELECT GROUP_CONCAT(cumulative_count ORDER BY queue_id) FROM tbl_log_queue");
    }

    /// `count` one-item rows after the newest one, made from the newest row's
    /// blob by the database itself.
    static void CopyNewestRow(int count)
    {
        // Crossing this ten-row table four times gives the numbers 0 to 9999, and the + 1 below
        // turns them into 1 to 10000, the most rows one call can add.
        const std::string digits =
            "(SELECT 0 d UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL "
            "SELECT 4 UNION ALL SELECT 5 UNION ALL SELECT 6 UNION ALL SELECT 7 UNION ALL "
            "SELECT 8 UNION ALL SELECT 9)";
        // The count grows by one per copied row, which is right only if the newest row holds a
        // single item. With a newest count of 1 and `count` 2499, the new rows carry 2 to 2500.
        // ORDER BY n.i makes the ids rise together with the counts.
        Execute(
            "INSERT INTO tbl_log_queue (log_blob, created_at, cumulative_count, topic) "
            "SELECT q.log_blob, q.created_at, q.cumulative_count + n.i, q.topic FROM (SELECT a.d + 10 * b.d "
            "+ "
            "100 * c.d + 1000 * e.d + 1 AS i FROM " +
            digits + " a, " + digits + " b, " + digits + " c, " + digits +
            " e) n, (SELECT * FROM tbl_log_queue ORDER BY queue_id DESC LIMIT 1) q WHERE n.i <= " +
            std::to_string(count) + " ORDER BY n.i");
    }

    static CScratchDatabase* s_database;
    static TestPool* s_pool;
    std::atomic<int> m_waits{0};
};

CScratchDatabase* LogMapperTest::s_database = nullptr;
TestPool* LogMapperTest::s_pool = nullptr;

TEST_F(LogMapperTest, IsTheLogMapperType)
{
    EXPECT_EQ(Mapper()->GetMapperType(), 300);
    EXPECT_THAT([&] { CLogMapper(s_pool->pool, static_cast<DatabaseType>(7), nullptr); },
                ThrowsMessage<std::runtime_error>("GetDecoratedTableName(): Unknown database type."));
}

TEST_F(LogMapperTest, RowsHoldAtMostAThousandItemsAndCountCumulatively)
{
    auto mapper = Mapper();
    mapper->WriteEvents(WriteTime(), Events(7));
    mapper->WriteEvents(WriteTime(), Events(2500));
    // The second write starts a new row and does not top up the one with 7 items. Its 2500 items
    // are cut into 1000, 1000 and 500, giving 7 + 1000 = 1007, then 2007 and 2507.
    EXPECT_EQ(CumulativeCounts(), "7,1007,2007,2507");
    const auto rows = StoredRows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1].size(), 1000u);
    EXPECT_EQ(rows[3].size(), 500u);
    // DISTINCT leaves a single line only when all four rows share the write time and the topic.
    EXPECT_EQ(Query("SELECT DISTINCT CONCAT(created_at, ' ', topic) FROM tbl_log_queue"),
              "2026-12-17 10:11:12 ivrel_logs");
}

TEST_F(LogMapperTest, RowsHoldAtMostAMillionBytesUnlessASingleItem)
{
    auto mapper = Mapper();
    // Two items of 400,000 bytes fit below a million, and a third would pass it, so it opens the
    // second row. The item of 1,500,000 bytes is over the limit by itself and gets a row of its
    // own, which gives 2, 1 and 1 items.
    std::vector<LogEvent> events = Events(3, kLowType, 400000);
    events.push_back(Event(kLowType, 3, 1500000));
    mapper->WriteEvents(WriteTime(), events);
    const auto rows = StoredRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].size(), 2u);
    EXPECT_EQ(rows[1].size(), 1u);
    EXPECT_EQ(rows[2].size(), 1u);
    EXPECT_EQ(CumulativeCounts(), "2,3,4");
}

TEST_F(LogMapperTest, EventsAreOrderedStablyByLogType)
{
    auto mapper = Mapper();
    mapper->WriteEvents(WriteTime(),
                        {Event(kHighType, 1), Event(kLowType, 2), Event(kHighType, 3), Event(kLowType, 4)});
    // Both low-type events move ahead of the high-type ones although a high one was written first.
    EXPECT_EQ(StoredRows(),
              (std::vector<std::vector<std::int32_t>>{{kLowType, kLowType, kHighType, kHighType}}));
    const auto batch = Read(*mapper).records;
    ASSERT_EQ(batch.size(), 2u);
    // Within a type the order of writing holds: 2 before 4 for the low type, and 1 first for the
    // high type.
    EXPECT_EQ(batch.at(kLowType).at(0).metadata->GetSequenceNo(), 2);
    EXPECT_EQ(batch.at(kLowType).at(1).metadata->GetSequenceNo(), 4);
    EXPECT_EQ(batch.at(kHighType).at(0).metadata->GetSequenceNo(), 1);
    EXPECT_EQ(batch.at(kHighType).at(0).symbols->GetBlob(kPayloadSymbol), std::string(10, 'x'));
}

TEST_F(LogMapperTest, UnknownLogTypeFailsBeforeAnythingIsWritten)
{
    const struct
    {
        const char* name;
        std::vector<LogEvent> events;
    } cases[] = {{"among others", {Event(kLowType, 1), Event(kUnknownType, 2)}},
                 {"alone", {Event(kUnknownType, 1)}}};
    auto mapper = Mapper();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_THAT([&] { mapper->WriteEvents(WriteTime(), c.events); },
                    ThrowsMessage<std::runtime_error>("Unknown log type in metadata"));
        // In the first case the valid event next to the unknown one must not be stored either.
        EXPECT_EQ(Query("SELECT CAST(COUNT(*) AS CHAR) FROM tbl_log_queue"), "0");
    }
}

TEST_F(LogMapperTest, RowsHoldTheSerialisedItemsOfTheEventsInOrder)
{
    // Every kind of value, two log types interleaved, over two rows.
    std::vector<LogEvent> events;
    // The 1003 events are 502 of the low type (even i) and 501 of the high type (odd i). The first
    // row takes all 502 low ones and 498 high ones; the events 997, 999 and 1001 are left for the
    // second.
    for (std::int64_t i = 0; i < 1003; ++i)
    {
        auto symbols = std::make_shared<Brix::Common::Logs::CSymbolContainer>();
        // Event 0 has a zero integer and a zero double, and each multiple of 200 has an empty
        // blob, so default and empty values are compared with the generated serialiser too.
        symbols->AddInt64(1, -i)
            .AddDouble(2, 0.5 * static_cast<double>(i))
            .AddString(3, "text " + std::to_string(i))
            .AddResourceId(4, 0x0710000000000000 + i)
            .AddUuid(5, "01234567-89ab-cdef-0123-456789abcdef")
            .AddTime(6, Brix::Common::Logs::TimePointToUtcTime(i * 1000000))
            .AddBool(7, i % 3 == 0)
            .AddBlob(8, std::string(static_cast<std::size_t>(i % 200), 'b'));
        events.emplace_back(
            std::make_shared<Brix::Common::Logs::CMetadata>(i % 2 ? kHighType : kLowType, i, -i), symbols);
    }
    Mapper()->WriteEvents(WriteTime(), events);

    // The generated serialiser's bytes of the first 1,000 items in log-type
    // order and of the other three.
    Brix::Common::DataDefinition::Logs::QueueLogItems rows[2];
    // Going through the events once per type, lower type first, gives the same order as the
    // mapper's stable sort.
    for (const int logType : {kLowType, kHighType})
    {
        for (const auto& [metadata, symbols] : events)
        {
            if (metadata->GetLogType() != logType)
                continue;
            // The first message is filled up to 1000 items before the second gets any, which
            // mirrors the item limit of a row.
            auto* item = (rows[0].logs_size() < 1000 ? rows[0] : rows[1]).add_logs();
            *item->mutable_log_metadata() = *metadata->GetProtobuf();
            *item->mutable_log_data() = *symbols->ToProtobuf();
        }
    }
    const std::string expected[] = {rows[0].SerializeAsString(), rows[1].SerializeAsString()};
    EXPECT_EQ(CumulativeCounts(), "1000,1003");
    const std::string ids = Query("SELECT GROUP_CONCAT(queue_id ORDER BY queue_id) FROM tbl_log_queue");
    const std::string first = ids.substr(0, ids.find(','));
    const std::string second = ids.substr(ids.find(',') + 1);
    // Comparing inside EXPECT_TRUE keeps the large binary blobs out of the output when the check
    // fails.
    EXPECT_TRUE(QueryLong(s_database->ConnectionString(),
                          "SELECT log_blob FROM tbl_log_queue WHERE queue_id = " + first) == expected[0]);
    EXPECT_TRUE(QueryLong(s_database->ConnectionString(),
                          "SELECT log_blob FROM tbl_log_queue WHERE queue_id = " + second) == expected[1]);
}

TEST_F(LogMapperTest, PendingCountAfterAWriteStartsAtTheCompletedOffset)
{
    auto mapper = Mapper();
    mapper->WriteEvents(WriteTime(), Events(3));
    mapper->WriteEvents(WriteTime(), Events(2));
    // Row 1 ends at 3 items. After the next write the total is 3 + 2 + 4 = 9, so 9 - 3 = 6 remain
    // pending.
    mapper->MarkPersistedLogs(1);
    mapper->WriteEvents(WriteTime(), Events(4));
    EXPECT_EQ(mapper->GetNumberOfPendingLogs(), 6);
    // A new mapper has to reach the same number from the tables alone.
    EXPECT_EQ(Mapper()->GetNumberOfPendingLogs(), 6);
}

TEST_F(LogMapperTest, CompletedOffsetAheadOfTheQueueCountsOnceItsRowExists)
{
    auto mapper = Mapper();
    mapper->WriteEvents(WriteTime(), Events(1));
    // Row 2 does not exist yet, so the completed offset stands for 0 items and the one stored item
    // stays pending.
    mapper->MarkPersistedLogs(2);
    EXPECT_EQ(mapper->GetNumberOfPendingLogs(), 1);
    mapper->WriteEvents(WriteTime(), Events(2));
    EXPECT_EQ(mapper->GetNumberOfPendingLogs(), 0) << "row 2 is the completed one";
    // Row 2 ended at 3 items, and this write brings the total to 7, so 4 are pending.
    mapper->WriteEvents(WriteTime(), Events(4));
    EXPECT_EQ(mapper->GetNumberOfPendingLogs(), 4);
}

TEST_F(LogMapperTest, EmptyWriteChangesNothingAndRecordsNothing)
{
    auto metrics = std::make_shared<CTestMetricsResource>();
    auto mapper = Mapper(metrics);
    mapper->WriteEvents(WriteTime(), {});
    EXPECT_EQ(Query("SELECT CAST(COUNT(*) AS CHAR) FROM tbl_log_queue"), "0");
    // Metric families without members are not collected, so an empty result proves that no update
    // was made, not even one by 0.
    EXPECT_TRUE(metrics->registry->Collect().empty());
}

TEST_F(LogMapperTest, ReadsComeInBatchesUntilMarked)
{
    auto mapper = Mapper();
    // With nothing stored and no completed offset, the read reports offset 0 and the end of the
    // queue and does not throw.
    const Batch empty = Read(*mapper);
    EXPECT_TRUE(empty.records.empty());
    EXPECT_EQ(empty.last, 0);
    EXPECT_EQ(empty.items, 0);
    EXPECT_TRUE(empty.end);

    mapper->WriteEvents(WriteTime(), Events(1));
    // Together with the row just written this makes 2500 rows of one item. The checks on `last`
    // need ids without gaps from 1, so that an offset equals the number of items up to it.
    CopyNewestRow(2499);
    const struct
    {
        std::int64_t items;
        bool end;
    } batches[] = {{1000, false}, {1000, false}, {500, true}};
    std::int64_t offset = 0;
    for (const auto& expected : batches)
    {
        SCOPED_TRACE(expected.items);
        const Batch first = Read(*mapper);
        EXPECT_EQ(first.items, expected.items);
        // The full batches of 1000 are not the end; the last one, with 500 rows, is.
        EXPECT_EQ(first.end, expected.end);
        EXPECT_EQ(first.last, offset + expected.items);
        // Reading does not move the completed offset, so the same batch comes again until it is
        // marked.
        const Batch again = Read(*mapper);
        EXPECT_EQ(again.last, first.last);
        EXPECT_EQ(again.records.at(kLowType).size(), first.records.at(kLowType).size());
        offset = first.last;
        mapper->MarkPersistedLogs(first.last);
        EXPECT_EQ(mapper->GetNumberOfPendingLogs(), 2500 - offset);
    }
}

TEST_F(LogMapperTest, CompletedOffsetIsItsDigitsInsertedOnceThenUpdated)
{
    auto mapper = Mapper();
    mapper->WriteEvents(WriteTime(), Events(5));
    mapper->MarkPersistedLogs(1234);
    EXPECT_EQ(
        QueryLong(s_database->ConnectionString(),
                  "SELECT pair_value FROM tbl_key_value_pairs WHERE pair_key = 'log_queue_completed_offset'"),
        "1234");
    // No row has the id 1234, so it counts as 0.
    EXPECT_EQ(mapper->GetNumberOfPendingLogs(), 5);
    // The second mark must update the existing pair. The count of 1 rules out a second insert, and
    // the sign shows that a negative offset is stored as it is.
    mapper->MarkPersistedLogs(-3);
    EXPECT_EQ(Query("SELECT CONCAT(COUNT(*), ':', CAST(MAX(pair_value) AS CHAR)) FROM tbl_key_value_pairs "
                    "WHERE pair_key = 'log_queue_completed_offset'"),
              "1:-3");
}

TEST_F(LogMapperTest, PendingCountComesFromMemoryBetweenWrites)
{
    auto mapper = Mapper();
    mapper->WriteEvents(WriteTime(), Events(3));
    mapper->WriteEvents(WriteTime(), Events(4));
    EXPECT_EQ(mapper->GetNumberOfPendingLogs(), 7);
    // The table is emptied without the mapper's knowledge, so a count that still says 7 can only
    // come from memory.
    Execute("TRUNCATE TABLE tbl_log_queue");
    EXPECT_EQ(mapper->GetNumberOfPendingLogs(), 7);
    EXPECT_EQ(Mapper()->GetNumberOfPendingLogs(), 0) << "a new mapper reads the database";
}

TEST_F(LogMapperTest, RowsOfAnotherTopicAreNeverRead)
{
    auto mapper = Mapper();
    mapper->WriteEvents(WriteTime(), Events(2));
    // The foreign row repeats the current total of 2, so it adds no items to the count. Its blob
    // is no message, and a read that touched it would fail.
    Execute(
        "INSERT INTO tbl_log_queue (log_blob, created_at, cumulative_count, topic) "
        "SELECT 'not a message', NOW(), MAX(cumulative_count), 'ingress' FROM tbl_log_queue");
    mapper->WriteEvents(WriteTime(), Events(3));
    EXPECT_EQ(mapper->GetNumberOfPendingLogs(), 5);
    EXPECT_EQ(Mapper()->GetNumberOfPendingLogs(), 5);
    const Batch batch = Read(*mapper);
    EXPECT_EQ(batch.records.at(kLowType).size(), 5u);
    EXPECT_EQ(batch.items, 5);
    // The rows have the ids 1, 2 and 3, with the foreign one in the middle; the offset passes over
    // it to the last row that was read.
    EXPECT_EQ(batch.last, 3);
}

TEST_F(LogMapperTest, UnreadableRowFailsTheReadWithItsId)
{
    // Both bytes have the varint continuation bit set, so the first tag never ends and parsing
    // fails. The explicit id 42 is what the error text must name.
    Execute(
        "INSERT INTO tbl_log_queue (queue_id, log_blob, created_at, cumulative_count, topic) "
        "VALUES (42, 0xFFFF, NOW(), 1, 'ivrel_logs')");
    auto mapper = Mapper();
    EXPECT_THAT([&] { Read(*mapper); }, ThrowsMessage<std::runtime_error>(HasSubstr("queue row 42 ")));
}

TEST_F(LogMapperTest, MalformedCompletedOffsetFailsTheOperations)
{
    // The trailing space is the defect: the stored offset must consist of digits with an optional
    // sign and nothing else.
    Execute("INSERT INTO tbl_key_value_pairs VALUES ('log_queue_completed_offset', '12 ')");
    auto mapper = Mapper();
    EXPECT_ANY_THROW(Read(*mapper));
    EXPECT_ANY_THROW(mapper->GetNumberOfPendingLogs());
    // Writing needs the completed offset as well, to work out the pending count, so it fails too
    // and must leave no row behind.
    EXPECT_ANY_THROW(mapper->WriteEvents(WriteTime(), Events(1)));
    EXPECT_EQ(Query("SELECT CAST(COUNT(*) AS CHAR) FROM tbl_log_queue"), "0");
}

TEST_F(LogMapperTest, BatchSizeComesFromTheEnvironment)
{
    // The value is read as stoi reads it and then limited to 1 to 1000. Leading blanks, a plus
    // sign and trailing letters are accepted, so " +42" gives 42 and "250xyz" gives 250. Text
    // without digits and 2147483648, one above the largest int, make stoi throw, and the size
    // stays at 1000.
    const struct
    {
        const char* value;
        std::int64_t size;
        const char* line;
    } cases[] = {
        {"0", 1, "Environment variable QUOR_LOG_QUEUE_BATCH_SIZE set maximum batch size to 1"},
        {"-5", 1, "Environment variable QUOR_LOG_QUEUE_BATCH_SIZE set maximum batch size to 1"},
        {"5000", 1000, "Environment variable QUOR_LOG_QUEUE_BATCH_SIZE set maximum batch size to 1000"},
        {"250xyz", 250, "Environment variable QUOR_LOG_QUEUE_BATCH_SIZE set maximum batch size to 250"},
        {" +42", 42, "Environment variable QUOR_LOG_QUEUE_BATCH_SIZE set maximum batch size to 42"},
        {"abc", 1000, "Failed to parse environment variable QUOR_LOG_QUEUE_BATCH_SIZE: stoi"},
        {"2147483648", 1000, "Failed to parse environment variable QUOR_LOG_QUEUE_BATCH_SIZE: stoi"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        setenv("QUOR_LOG_QUEUE_BATCH_SIZE", c.value, 1);
        // The log is shared, so it is cleared before the mapper is made; the one line left then
        // belongs to this case.
        DatabaseLog()->Clear();
        EXPECT_EQ(Mapper()->GetBatchSize(), c.size);
        EXPECT_EQ(DatabaseLog()->Lines(), std::vector<std::string>{c.line});
    }
    DatabaseLog()->Clear();
    unsetenv("QUOR_LOG_QUEUE_BATCH_SIZE");
    EXPECT_EQ(Mapper()->GetBatchSize(), 1000);
    EXPECT_TRUE(DatabaseLog()->Lines().empty());
}

TEST_F(LogMapperTest, SmallBatchSizeLimitsTheRowsRead)
{
    auto mapper = Mapper();
    mapper->WriteEvents(WriteTime(), Events(1));
    CopyNewestRow(2);
    // The variable has to be set before `limited` is made. Three rows are stored, so a limit of 2
    // leaves one unread and the end is not reached.
    setenv("QUOR_LOG_QUEUE_BATCH_SIZE", "2", 1);
    auto limited = Mapper();
    const Batch batch = Read(*limited);
    EXPECT_EQ(batch.items, 2);
    EXPECT_FALSE(batch.end);
}

TEST_F(LogMapperTest, DeadlockedWriteIsRepeatedWhole)
{
    auto mapper = Mapper();
    // These rows end at 1000 and 1500, so the repeated write has to continue from 1500.
    mapper->WriteEvents(WriteTime(), Events(1500));
    // The next write fails as a deadlock; the wait before the repetition
    // removes the cause.
    Execute(
        "CREATE TRIGGER log_queue_deadlock BEFORE INSERT ON tbl_log_queue FOR EACH ROW SIGNAL SQLSTATE "
        "'40001' SET MYSQL_ERRNO = 1213");
    SetTransactionRetryWait(
        [this]
        {
            ++m_waits;
            Execute("DROP TRIGGER log_queue_deadlock");
        });
    testing::internal::CaptureStdout();
    mapper->WriteEvents(WriteTime(), Events(2000));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Retrying deadlocked transaction ...\n");
    EXPECT_EQ(m_waits, 1);
    // The 2000 new items add two rows, 1500 + 1000 = 2500 and then 3500. Rows left by the failed
    // attempt would show up here as extra counts.
    EXPECT_EQ(CumulativeCounts(), "1000,1500,2500,3500");
    // The failed attempt must not be added to the count in memory, which would otherwise come to
    // 5500.
    EXPECT_EQ(mapper->GetNumberOfPendingLogs(), 3500);
}

TEST_F(LogMapperTest, RowBeyondThePacketLimitFailsAndStoresNothing)
{
    // The oversized payload is derived from the server's own setting, so the write exceeds the
    // limit whatever its value. The lower bound of 64 MiB leaves ample room for the 16 MiB write
    // that has to succeed.
    const std::int64_t limit = std::stoll(Query("SELECT CAST(@@max_allowed_packet AS CHAR)"));
    ASSERT_GE(limit, 64 * 1024 * 1024) << "the test server must allow packets of 64 MiB";
    auto mapper = Mapper();
    EXPECT_THROW(
        mapper->WriteEvents(WriteTime(), {Event(kLowType, 1, static_cast<std::size_t>(limit) + 1024)}),
        Brix::Common::Database::CDatabaseException);
    EXPECT_EQ(Query("SELECT CAST(COUNT(*) AS CHAR) FROM tbl_log_queue"), "0");
    // The same mapper stays usable after the failure. The item is far above a million bytes and is
    // still stored, as the only item of its row.
    mapper->WriteEvents(WriteTime(), {Event(kLowType, 1, 16 * 1024 * 1024)});
    EXPECT_EQ(Read(*mapper).records.at(kLowType).at(0).symbols->GetBlob(kPayloadSymbol).size(),
              16u * 1024 * 1024);
}

TEST_F(LogMapperTest, MetricsFollowWritesAndMarks)
{
    auto resource = std::make_shared<CTestMetricsResource>();
    auto mapper = Mapper(resource);
    mapper->WriteEvents(WriteTime(), Events(3));
    mapper->WriteEvents(WriteTime(), Events(2));
    // The whole map is compared, so this also checks that the persisted counter is absent until
    // the first mark.
    EXPECT_EQ(
        CollectedValues(*resource->registry),
        (std::map<std::string, double>{{"quor_log_queue_received_count", 5}, {"quor_log_queue_lag", 5}}));
    // The second row ends at 5 items; marking the first leaves 2.
    mapper->MarkPersistedLogs(1);
    // Pending falls from 5 to 2, and the difference of 3 goes to the persisted counter.
    auto values = CollectedValues(*resource->registry);
    EXPECT_EQ(values.at("quor_log_queue_persisted_count"), 3);
    EXPECT_EQ(values.at("quor_log_queue_lag"), 2);
    // Marking the same offset again leaves pending at 2, so the counter grows by 0.
    mapper->MarkPersistedLogs(1);
    EXPECT_EQ(CollectedValues(*resource->registry).at("quor_log_queue_persisted_count"), 3);
    // No row has the id 0, so nothing counts as completed and pending returns to 5. The change of
    // 2 - 5 = -3 takes the counter from 3 back to 0.
    mapper->MarkPersistedLogs(0);
    values = CollectedValues(*resource->registry);
    EXPECT_EQ(values.at("quor_log_queue_persisted_count"), 0)
        << "more pending than before lowers the counter";
    EXPECT_EQ(values.at("quor_log_queue_lag"), 5);
}

TEST_F(LogMapperTest, EndpointServesTheQueueMetrics)
{
    // Port 0 lets the system pick a free port, which GetPort then reports. The variable is needed
    // only while the resource is being made.
    setenv("QUOR_PROMETHEUS_PORT", "0", 1);
    auto resource = std::make_shared<Brix::Kernel::CPrometheusMetricsResource>(
        Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
            Brix::Common::TraceLog::LoggerScope::Database));
    unsetenv("QUOR_PROMETHEUS_PORT");
    ASSERT_NE(resource->GetPort(), 0);
    auto mapper = Mapper(resource);
    mapper->WriteEvents(WriteTime(), Events(4));
    mapper->MarkPersistedLogs(1);

    // The one row holds all 4 items, so marking it makes the persisted count equal the received
    // count and leaves a lag of 0.
    EXPECT_EQ(GetMetricsText(resource->GetPort()),
              "# TYPE quor_log_queue_received_count counter\nquor_log_queue_received_count 4\n"
              "# TYPE quor_log_queue_persisted_count counter\nquor_log_queue_persisted_count 4\n"
              "# TYPE quor_log_queue_lag gauge\nquor_log_queue_lag 0\n");
}

}  // namespace
}  // namespace Brix::Testing
