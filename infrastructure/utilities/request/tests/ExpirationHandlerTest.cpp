/*
 * Tests the expiry decision, the log lines and the statistics period of the handler, and the
 * conversion of schema times. The fixture gives handlers a limit of 30 seconds and a clock that
 * returns m_now, so a test moves time by assigning m_now. Log output is collected in a string
 * stream, and the tests search that text for the expected lines.
 */
#include "infrastructure/utilities/request/ExpirationHandler.h"

#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "infrastructure/utilities/request/UtcTimePoint.h"
#include "schemas/testing/UtcTimes.h"

namespace Brix::Common::Request
{
namespace
{

using Brix::Testing::MakeUtcTime;

using boost::posix_time::ptime;
using boost::posix_time::seconds;
using boost::posix_time::time_from_string;
using DataDefinition::Common::UTCTime;
using testing::HasSubstr;

// Must stay the same moment as the MakeUtcTime(2024, 3, 15, 12) that the tests pass as creation
// time, or the waits they expect shift.
const ptime kCreated = time_from_string("2024-03-15 12:00:00");

class ExpirationHandlerTest : public testing::Test
{
protected:
    ExpirationHandlerTest()
    {
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(m_lines);
        // Writes the level name and then the text, which is why the expected lines begin with
        // "debug" or "warning".
        sink->set_pattern("%l %v");
        m_logger = std::make_shared<spdlog::logger>("expiration", sink);
        // A new spdlog logger starts at info level and would drop the debug lines the tests look
        // for.
        m_logger->set_level(spdlog::level::trace);
    }

    // The handler holds a mutex and can be neither copied nor moved, so it has to be returned
    // straight from the constructor call. Its clock captures this fixture and must not be used
    // after the fixture is gone.
    CExpirationHandler MakeHandler()
    {
        return CExpirationHandler(m_logger, 30, [this] { return m_now; });
    }
    bool IsExpiredAfter(CExpirationHandler& handler, int waited)
    {
        m_now = kCreated + seconds(waited);
        return handler.IsExpired(MakeUtcTime(2024, 3, 15, 12), "request");
    }
    std::string Lines() const { return m_lines.str(); }
    // Counts the "PrintAndReset" marker, which the handler writes once in a statistics line and
    // not in its debug lines.
    int StatisticsLines() const
    {
        const auto text = Lines();
        int count = 0;
        for (auto at = text.find("PrintAndReset"); at != std::string::npos;
             at = text.find("PrintAndReset", at + 1))
            ++count;
        return count;
    }

    ptime m_now;
    std::ostringstream m_lines;
    std::shared_ptr<spdlog::logger> m_logger;
};

TEST_F(ExpirationHandlerTest, ExpiresAfterTheMaximumWaitingTime)
{
    const struct
    {
        int waited;
        bool expired;
    } cases[] = {{30, false}, {31, true}, {-5, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.waited);
        // A new handler per case keeps the rejection period opened by the 31-second case away from
        // the next one. The log stream is shared, so the checks after the loop see the lines of
        // all cases.
        auto handler = MakeHandler();
        EXPECT_EQ(IsExpiredAfter(handler, c.waited), c.expired);
    }
    EXPECT_THAT(Lines(), HasSubstr("debug CExpirationHandler: request [request]: Time unprocessed = [30]"));
    EXPECT_THAT(Lines(),
                HasSubstr("debug CExpirationHandler: detected request [request] that was left unprocessed "
                          "for too long. Time unprocessed = [31], maximum allowed time = [30]"));
}

TEST_F(ExpirationHandlerTest, WritesStatisticsOnceSixtySecondsHavePassed)
{
    auto handler = MakeHandler();
    // The clock stands at 0, 10, 60 and 61 seconds after the period opens.
    m_now = kCreated + seconds(100);
    // The request was created at 12:00:00 and the clock shows 12:01:40, so it waited 100 seconds
    // and opens the period.
    EXPECT_TRUE(handler.IsExpired(MakeUtcTime(2024, 3, 15, 12), "a"));
    const ptime opened = m_now;
    for (const int at : {10, 59})
    {
        m_now = opened + seconds(at);
        // The creation time equals the clock, so the wait is 0. The second part may exceed 59:
        // 12:01 with 99 seconds is 12:02:39, the opening time plus 59.
        EXPECT_FALSE(handler.IsExpired(MakeUtcTime(2024, 3, 15, 12, 1, 40 + at), "b"));
    }
    EXPECT_EQ(StatisticsLines(), 0);
    m_now = opened + seconds(61);
    // This request is counted before the period is checked, so the line reports three processed
    // requests, those at 10, 59 and 61 seconds, and the one rejection that opened the period.
    EXPECT_FALSE(handler.IsExpired(MakeUtcTime(2024, 3, 15, 12, 2, 41), "c"));
    EXPECT_THAT(Lines(),
                HasSubstr("warning CExpirationHandler::PrintAndReset : During last 61 seconds, server "
                          "processed 3 and rejected 1 requests."));
    // Quiet again: a request let through later writes nothing more.
    m_now += seconds(100);
    EXPECT_FALSE(handler.IsExpired(MakeUtcTime(2024, 3, 15, 12, 4, 21), "d"));
    EXPECT_EQ(StatisticsLines(), 1);
}

// A difference with not_a_date_time counts as the unbounded number of seconds, which exceeds the
// limit. The age of the period is just as undefined, so a call opens a period, reports it and
// closes it again, giving one line per call.
TEST_F(ExpirationHandlerTest, ClockWithoutTimeExpiresEveryRequestAndReportsEachCall)
{
    auto handler = MakeHandler();
    m_now = ptime(boost::posix_time::not_a_date_time);
    EXPECT_TRUE(handler.IsExpired(MakeUtcTime(2024, 3, 15), "a"));
    EXPECT_TRUE(handler.IsExpired(MakeUtcTime(2024, 3, 15), "b"));
    EXPECT_THAT(Lines(), HasSubstr("Time unprocessed = [9223372036854]"));
    EXPECT_EQ(StatisticsLines(), 2);
    EXPECT_THAT(Lines(),
                HasSubstr("During last 9223372036854 seconds, server processed 0 and rejected 1 requests."));
}

TEST_F(ExpirationHandlerTest, InvalidCreationDatesThrowAndChangeNothing)
{
    const struct
    {
        UTCTime time;
        const char* text;
    } cases[] = {{MakeUtcTime(2024, 4, 31), "Day of month is not valid for year"},
                 {MakeUtcTime(2023, 2, 29), "Day of month is not valid for year"},
                 {MakeUtcTime(2024, 13, 1), "Month number is out of range 1..12"},
                 {MakeUtcTime(2024, 1, 0), "Day of month value is out of range 1..31"},
                 {MakeUtcTime(1399, 1, 1), "Year is out of valid range: 1400..9999"}};
    auto handler = MakeHandler();
    m_now = kCreated;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_THAT([&] { handler.IsExpired(c.time, "bad"); },
                    testing::ThrowsMessage<std::out_of_range>(c.text));
    }
    // The conversion throws before the handler logs anything, so even the debug lines are missing.
    EXPECT_EQ(Lines(), "");
}

// Hour 25 on 29 February 2024 runs on to 01:00 on 1 March. The year 2024 + 65536 wraps back to
// 2024, and 90 seconds become 00:01:30.
TEST(UtcTimePointTest, TimeOfDayIsAnUnboundedOffset)
{
    const struct
    {
        UTCTime time;
        const char* expected;
    } cases[] = {{MakeUtcTime(2024, 2, 29, 25), "2024-Mar-01 01:00:00"},
                 {MakeUtcTime(2024, 3, 15, -1, 30, 0), "2024-Mar-14 22:30:00"},
                 {MakeUtcTime(2024 + 65536, 3, 15, 0, 0, 90), "2024-Mar-15 00:01:30"}};
    for (const auto& c : cases)
        EXPECT_EQ(boost::posix_time::to_simple_string(ToPointInTime(c.time)), c.expected);
}

}  // namespace
}  // namespace Brix::Common::Request
