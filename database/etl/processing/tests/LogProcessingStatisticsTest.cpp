// The processing statistics' status section, on a clock the test moves.
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <sstream>

#include "database/etl/processing/LogProcessingStatistics.h"
#include "kernel/testing/StatusCapture.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

using namespace std::chrono_literals;

constexpr const char* kSection = "Log duration statistics";
// The reports are compared as whole strings, so this title must match the written one to the
// letter, including its 60 minutes and 15 seconds.
constexpr const char* kTitle =
    "Logs Replication statistics for last 60 minutes, updated at least every 15 seconds";

class LogProcessingStatisticsTest : public testing::Test
{
protected:
    // The clock is a lambda over this fixture, so the statistics see each change of m_now at their
    // next reading. The fixture therefore has to outlive the object returned.
    CLogProcessingStatistics MakeStatistics()
    {
        return CLogProcessingStatistics(
            m_logger, [this] { return m_now; }, m_status);
    }
    std::string Report() { return m_status->Entry(kSection); }
    int Writes() { return m_status->Writes(kSection); }

    // Far from the clock's start, as a steady clock is in practice.
    std::chrono::nanoseconds m_now = 1000h;
    std::shared_ptr<Brix::Testing::CStatusCapture> m_status =
        std::make_shared<Brix::Testing::CStatusCapture>();
    // Declared before m_logger because the sink keeps a reference to the stream; members are
    // destroyed in reverse order, so the stream outlives the logger.
    std::ostringstream m_log;
    std::shared_ptr<spdlog::logger> m_logger =
        std::make_shared<spdlog::logger>("Etl", std::make_shared<spdlog::sinks::ostream_sink_st>(m_log));
};

TEST_F(LogProcessingStatisticsTest, ThreatLogsGiveTheirLineAndTheTotals)
{
    auto statistics = MakeStatistics();
    // Both records fall into one line: 700 + 500 = 1200 ms over 10 + 20 = 30 logs gives 40 each.
    // The total of 1200 ms is cut to 1 second.
    statistics.AddRecord(93, 700, 10);
    statistics.AddRecord(93, 500, 20);
    statistics.Flush();
    EXPECT_EQ(Report(), std::string(kTitle) +
                            "\nTHREAT_EVENT: Total time: 1200 miliseconds, count: 30, one process time: 40"
                            "\nTotal time: 1seconds, Total count: 30");
}

TEST_F(LogProcessingStatisticsTest, LinesBySlowestFirstWithoutEmptyTypesAndWithTruncatedMeans)
{
    auto statistics = MakeStatistics();
    // 1000 ms over 3 logs is cut to 333. The total is 2500 + 1000 + 10 = 3510 ms, shown as 3
    // seconds; the 9000 ms of the record with count 0 would have made it 12.
    statistics.AddRecord(94, 1000, 3);
    statistics.AddRecord(129, 2500, 1);
    statistics.AddRecord(93, 9000, 0);  // only empty lists: no line, nothing in the totals
    statistics.AddRecord(9999, 10, 1);  // no log type: an empty name
    statistics.Flush();
    EXPECT_EQ(Report(),
              std::string(kTitle) +
                  "\nTHREATSMUTE_EVENT: Total time: 2500 miliseconds, count: 1, one process time: 2500"
                  "\nSCAN_EVENT: Total time: 1000 miliseconds, count: 3, one process time: 333"
                  "\n: Total time: 10 miliseconds, count: 1, one process time: 10"
                  "\nTotal time: 3seconds, Total count: 5");
}

TEST_F(LogProcessingStatisticsTest, WithoutEntriesOnlyTitleAndTotals)
{
    auto statistics = MakeStatistics();
    statistics.Flush();
    EXPECT_EQ(Report(), std::string(kTitle) + "\nTotal time: 0seconds, Total count: 0");
}

TEST_F(LogProcessingStatisticsTest, ReportsAtMostEveryFifteenSeconds)
{
    auto statistics = MakeStatistics();
    // The first flush reports at once, since there is no earlier report to wait for.
    statistics.Flush();
    EXPECT_EQ(Writes(), 1);
    statistics.AddRecord(93, 100, 1);
    m_now += 10s;
    statistics.Flush();
    EXPECT_EQ(Writes(), 1);
    // 10 s + 5 s is exactly 15 s after the first report, and that is already enough. The record
    // added before the skipped flush must still be in this report.
    m_now += 5s;
    statistics.Flush();
    EXPECT_EQ(Writes(), 2);
    EXPECT_NE(Report().find("THREAT_EVENT: Total time: 100 miliseconds"), std::string::npos);
}

TEST_F(LogProcessingStatisticsTest, MinutesOlderThanAnHourAreDroppedAtTheFlush)
{
    auto statistics = MakeStatistics();
    const std::uint64_t minute = statistics.CurrentMinute();
    // The fourth argument puts a record into a given minute. An age of 60 minutes is still kept
    // and 61 is dropped, so only the 200 ms of type 94 remain, which is 0 full seconds.
    statistics.AddRecord(93, 100, 1, minute - 61);
    statistics.AddRecord(94, 200, 2, minute - 60);
    statistics.Flush();
    EXPECT_EQ(Report(), std::string(kTitle) +
                            "\nSCAN_EVENT: Total time: 200 miliseconds, count: 2, one process time: 100"
                            "\nTotal time: 0seconds, Total count: 2");

    // The clock moves on: the entries of the current minute age with it.
    statistics.AddRecord(95, 5000, 5);
    // Now the record of type 95 is 61 minutes old and the one of type 94 is 121, so both go. The
    // step also exceeds the 15 seconds, so the flush does report.
    m_now += 61min;
    statistics.Flush();
    EXPECT_EQ(Report(), std::string(kTitle) + "\nTotal time: 0seconds, Total count: 0");
}

TEST_F(LogProcessingStatisticsTest, AFailedWriteIsLoggedAndCountsAsTheReport)
{
    auto statistics = MakeStatistics();
    statistics.AddRecord(93, 100, 1);
    m_status->failing = true;
    // The error of the status writer must end in the log and not leave Flush.
    statistics.Flush();
    EXPECT_NE(m_log.str().find("Cant flush statistics because of error: status logger switched off"),
              std::string::npos);
    m_status->failing = false;
    // The writer works again, but the clock has not moved: the failed attempt began a new wait of
    // 15 seconds, so nothing is written until that has passed.
    statistics.Flush();
    EXPECT_EQ(Writes(), 0);
    m_now += 15s;
    statistics.Flush();
    EXPECT_EQ(Writes(), 1);
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
