#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <set>

#include "database/logmappers/LogRowPump.h"
#include "database/logmappers/UpgradeLogMapper.h"
#include "database/logmappers/tests/LogFixture.h"

namespace
{
using namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Testing::CJsonReadSchema;
using Brix::Testing::CLogFixture;
using Brix::Testing::ExecuteOn;
using ::testing::ElementsAre;

constexpr std::int64_t kFixtureRows = 60000;
constexpr auto kWait = std::chrono::seconds(60);

class RowPumpTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { fixture = std::make_unique<CLogFixture>(kFixtureRows); }
    static void TearDownTestSuite() { fixture.reset(); }

    static std::shared_ptr<CJsonReadSchema> Schema(const std::string& json)
    {
        auto schema = std::make_shared<CJsonReadSchema>();
        schema->Set(CLogFixture::kLogType, CJsonReadSchema::Kind::Read, json);
        return schema;
    }
    static std::shared_ptr<LogRowStream> Queue()
    {
        return std::make_shared<LogRowStream>(kRowPumpQueueBytes, kRowPumpQueueRows);
    }
    // Pumps until the end or a failure, on a thread of its own so that a
    // pump that never returns fails the test instead of hanging it. Each
    // call waits first until the reader waits for space: the slowest
    // consumer there is.
    static std::future<std::int64_t> Drain(IUpgradeLogMapper::RowPump pump,
                                           std::shared_ptr<LogRowStream> queue, std::vector<LogRow>* received)
    {
        return std::async(std::launch::async,
                          [pump, queue, received]
                          {
                              std::vector<LogRow> rows;
                              std::int64_t trueAnswers = 0;
                              while (trueAnswers < 3)
                              {
                                  if (queue && trueAnswers == 0)
                                      queue->WaitUntilFullOrFinished(kWait);
                                  trueAnswers += pump(rows) ? 1 : 0;
                                  if (trueAnswers > 1)
                                  {
                                      EXPECT_TRUE(rows.empty());
                                  }
                                  if (received)
                                      received->insert(received->end(), rows.begin(), rows.end());
                              }
                              return trueAnswers;
                          });
    }

    static inline std::unique_ptr<CLogFixture> fixture;
};

TEST_F(RowPumpTest, EveryRowArrivesOnceInOrderWithItsSymbols)
{
    const auto queue = Queue();
    const auto pump = StartRowPump(fixture->Pool(), CLogFixture::kLogType, -1,
                                   Schema(CLogFixture::ReadSelectJson("tblf_fixture_event")), queue);
    std::vector<LogRow> received;
    auto drained = Drain(pump, queue, &received);
    ASSERT_EQ(drained.wait_for(kWait), std::future_status::ready);
    EXPECT_EQ(drained.get(), 3) << "every call from the first that answers true answers true";

    ASSERT_EQ(static_cast<std::int64_t>(received.size()), fixture->CountRead(-1));
    ASSERT_EQ(received.size(), static_cast<std::size_t>(kFixtureRows));
    for (std::size_t i = 0; i < received.size(); ++i)
    {
        ASSERT_EQ(received[i].primaryKey, static_cast<std::int64_t>(i) + 1);
        CLogFixture::ExpectRow(received[i]);
    }
    // The reader waited for space: the queue held more than its row limit
    // only by the one batch it took while at the limit. A batch holds at
    // most the threshold's worth of rows of at least the payload's size, and
    // never more than its row limit: the fixture's rows are small enough that
    // the row limit comes first.
    const std::size_t batchRows =
        std::min<std::size_t>(kRowPumpBatchBytes / CLogFixture::kPayloadSize + 1, kRowPumpBatchRows);
    EXPECT_GT(queue->GetPeakRows(), kRowPumpQueueRows);
    EXPECT_LE(queue->GetPeakRows(), kRowPumpQueueRows + batchRows);
    EXPECT_LE(queue->GetPeakBytes(), kRowPumpQueueBytes + kRowPumpBatchBytes + 2 * CLogFixture::kLargeSize);
}

TEST_F(RowPumpTest, PagesFollowOnFromTheLastKeyUntilOneComesBackShort)
{
    struct Case
    {
        std::int64_t from;
        std::int64_t pageRows;
        std::size_t pages;
    };
    // 50 rows in pages of 7 end with a short page of 1; 56 rows fill eight
    // pages and the ninth comes back empty; one page larger than the rest.
    const std::vector<Case> cases = {
        {kFixtureRows - 50, 7, 8}, {kFixtureRows - 56, 7, 9}, {kFixtureRows - 5, 6, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE("from " + std::to_string(c.from) + " in pages of " + std::to_string(c.pageRows));
        const auto schema = Schema(CLogFixture::ReadSelectJson("tblf_fixture_event"));
        std::vector<LogRow> received;
        auto drained =
            Drain(StartRowPump(fixture->Pool(), CLogFixture::kLogType, c.from, schema, Queue(), c.pageRows),
                  nullptr, &received);
        ASSERT_EQ(drained.wait_for(kWait), std::future_status::ready);
        EXPECT_EQ(drained.get(), 3);
        ASSERT_EQ(static_cast<std::int64_t>(received.size()), kFixtureRows - c.from);
        for (std::size_t i = 0; i < received.size(); ++i)
        {
            ASSERT_EQ(received[i].primaryKey, c.from + static_cast<std::int64_t>(i) + 1);
            CLogFixture::ExpectRow(received[i]);
        }
        EXPECT_EQ(schema->OpenedCursorTypes().size(), c.pages);
    }
}

TEST_F(RowPumpTest, MapperReadsAllRowsAboveTheStartAndTheRange)
{
    const auto schema = Schema(CLogFixture::ReadSelectJson("tblf_fixture_event"));
    CUpgradeLogMapper mapper(fixture->Pool(), DatabaseType::MySQL, schema);
    std::vector<LogRow> received;
    auto drained = Drain(mapper.ReadAllData(59000, CLogFixture::kLogType, schema), nullptr, &received);
    ASSERT_EQ(drained.wait_for(kWait), std::future_status::ready);
    EXPECT_EQ(drained.get(), 3);
    ASSERT_EQ(static_cast<std::int64_t>(received.size()), fixture->CountRead(59000));
    EXPECT_EQ(received.front().primaryKey, 59001);

    const auto range = mapper.ReadData(100, 10, CLogFixture::kLogType, schema);
    ASSERT_EQ(range.size(), 10u);
    for (const auto& row : range)
        CLogFixture::ExpectRow(row);
    // The pump's read of the whole log type is streamed, so that memory
    // stays bounded; the ranged read keeps its result on the client.
    EXPECT_THAT(schema->OpenedCursorTypes(), ElementsAre(SQL_CURSOR_FORWARD_ONLY, SQL_CURSOR_STATIC));
}

TEST_F(RowPumpTest, LogTypeWithoutRowsEndsAtOnce)
{
    std::vector<LogRow> received;
    auto drained = Drain(StartRowPump(fixture->Pool(), CLogFixture::kLogType, kFixtureRows,
                                      Schema(CLogFixture::ReadSelectJson("tblf_fixture_event")), Queue()),
                         nullptr, &received);
    ASSERT_EQ(drained.wait_for(kWait), std::future_status::ready);
    EXPECT_EQ(drained.get(), 3);
    EXPECT_TRUE(received.empty());
}

TEST_F(RowPumpTest, FailedReadsFailThePumpInsteadOfEndingIt)
{
    ExecuteOn(fixture->Cs(),
              "CREATE TABLE tblf_fixture_dropped AS SELECT * FROM tblf_fixture_event WHERE CSN <= 100");
    struct Case
    {
        std::string name;
        std::string json;
        std::function<void()> beforeOpen;
        std::string message;
        bool readsRows;
    };
    const std::string cs = fixture->Cs();
    // A select that reads the same key on every row: the next page would
    // start where the last one did.
    Json::Value constantKey;
    Json::Reader().parse(CLogFixture::ReadSelectJson("tblf_fixture_event"), constantKey);
    for (auto& column : constantKey["select"])
        if (column["name"].asString() == "A.CSN")
            column["name"] = "7";
    const std::vector<Case> cases = {
        {"table dropped after the read began", CLogFixture::ReadSelectJson("tblf_fixture_dropped"),
         [cs] { ExecuteOn(cs, "DROP TABLE tblf_fixture_dropped"); }, "tblf_fixture_dropped", false},
        {"stored select names a missing column",
         CLogFixture::ReadSelectJson("tblf_fixture_event", "A.no_such_column", 20), nullptr, "no_such_column",
         false},
        {"key that does not grow from page to page", Json::FastWriter().write(constantKey), nullptr,
         "returned key 7 after 7", true},
        // A row past several batches fills the amount symbol a second time.
        {"row that cannot be read after several batches",
         CLogFixture::ReadSelectJson("tblf_fixture_event", "A.marker", CLogFixture::Amount), nullptr,
         "is already in container", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto schema = Schema(c.json);
        schema->SetBeforeOpen(c.beforeOpen);
        const auto queue = Queue();
        std::vector<LogRow> received;
        auto drained =
            Drain(StartRowPump(fixture->Pool(), CLogFixture::kLogType, -1, schema, queue), queue, &received);
        ASSERT_EQ(drained.wait_for(c.readsRows ? kWait : std::chrono::seconds(10)),
                  std::future_status::ready);
        EXPECT_THAT([&] { drained.get(); }, ::testing::Throws<std::exception>(::testing::Property(
                                                &std::exception::what, ::testing::HasSubstr(c.message))));
        EXPECT_LT(received.size(), static_cast<std::size_t>(CLogFixture::kMarkerRow));
    }
}

TEST_F(RowPumpTest, AbandonedPumpEndsTheReaderAndGivesItsConnectionBack)
{
    auto test = Brix::Testing::MakePool(fixture->Cs(), Brix::Testing::SingleConnection());
    const auto queue = Queue();
    {
        auto pump = StartRowPump(test.pool, CLogFixture::kLogType, -1,
                                 Schema(CLogFixture::ReadSelectJson("tblf_fixture_event")), queue);
        std::vector<LogRow> rows;
        ASSERT_TRUE(queue->WaitUntilFullOrFinished(kWait));
        EXPECT_FALSE(pump(rows));
        EXPECT_FALSE(rows.empty());
        ASSERT_TRUE(queue->WaitUntilFullOrFinished(kWait));
        auto copy = pump;
    }
    EXPECT_TRUE(queue->IsStopped());
    // The pool's only connection comes back once the reader has ended.
    const auto probe = test.pool->Acquire(60, "probe");
    EXPECT_EQ(test.pool->GetConnectionCount(), 1);
    EXPECT_EQ(test.pool->GetIdleConnectionCount(), 0);
    test.pool->Shutdown();
}

}  // namespace
