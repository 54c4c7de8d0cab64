/*
 * Checks the executor used when tags are disabled: Set and UnSet throw, the other calls tried here
 * change nothing or answer empty, and a notice in the log reports how often each kind was called.
 * The fixture catches the log in a string stream and gives the executor a clock that is moved by
 * hand. The tests advance m_now, make a call and count the notices written so far.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <sstream>

#include "database/tags/expressions/Expressions.h"
#include "database/tags/management/NullExecutor.h"

namespace
{

using Brix::Database::Common::DAL::OdbcOtl::Server::CNullExecutor;
using testing::ThrowsMessage;

// Times are in microseconds: one hour is 3600 s times 1'000'000.
constexpr std::int64_t kHour = 3'600'000'000;
constexpr std::int64_t kDay = 24 * kHour;

class NullExecutorTest : public testing::Test
{
protected:
    int Notices() const
    {
        // The search resumes one character after the last hit, so the count covers the whole log
        // since the test began.
        const std::string text = m_out.str();
        int count = 0;
        for (auto at = text.find("Null Executor in use"); at != std::string::npos;
             at = text.find("Null Executor in use", at + 1))
            ++count;
        return count;
    }

    // The sink keeps a reference to this stream, so it must be declared before the logger and
    // outlive it.
    std::ostringstream m_out;
    std::shared_ptr<spdlog::logger> m_logger =
        std::make_shared<spdlog::logger>("null", std::make_shared<spdlog::sinks::ostream_sink_mt>(m_out));
    std::int64_t m_now = 1'700'000'000'000'000;
    // The clock reads m_now at each call, so changing m_now is enough to let time pass.
    CNullExecutor m_executor{m_logger, [this] { return m_now; }};
};

TEST_F(NullExecutorTest, WritesThrowReadsAnswerEmptyAndTheNoticeCountsThem)
{
    EXPECT_THAT([&] { m_executor.Set("a", {"x"}); },
                ThrowsMessage<std::runtime_error>("Null Tags executopr can not perform Set."));
    EXPECT_THAT([&] { m_executor.UnSet("a", {"x"}); },
                ThrowsMessage<std::runtime_error>("Null Tags executopr can not perform UnSet."));
    m_executor.RemoveAttributes({"x"});
    m_executor.CompactAsync();
    m_executor.DropEvictedBlocks();
    EXPECT_TRUE(m_executor.CountTagUsage({"a"}, {"x"}).empty());
    std::vector<std::string> names{"kept"};
    m_executor.GetTagNames(names);
    EXPECT_EQ(names, std::vector<std::string>{"kept"});
    EXPECT_TRUE(m_executor.GetTagsOfAttributes({"x"}, true).empty());
    EXPECT_TRUE(m_executor.Query(Brix::Database::Common::DAL::OdbcOtl::Server::MakeName("a")).empty());
    EXPECT_EQ(Notices(), 1);
    EXPECT_THAT(m_out.str(),
                testing::HasSubstr("Tags::CNullExecutor:  Null Executor in use. Tags are disabled at "
                                   "all. compact-cleanup-count:0 set-unset-count:1 queries-count:0."));

    // A day later with writes since: the counts so far.
    m_now += kDay + 1;
    // A notice does not reset the totals, and they include the call that triggers it: Set, UnSet
    // and RemoveAttributes make 3, CompactAsync and DropEvictedBlocks 2, and this fifth read makes
    // 5.
    m_executor.GetTagNames(names);
    EXPECT_EQ(Notices(), 2);
    EXPECT_THAT(m_out.str(),
                testing::HasSubstr("compact-cleanup-count:2 set-unset-count:3 queries-count:5."));
}

TEST_F(NullExecutorTest, TheNoticeRepeatsDailyWhileWritesComeAndEveryFiveDaysWithout)
{
    struct Step
    {
        std::int64_t advance;
        bool write;
        int notices;
    };
    const std::vector<Step> steps{
        {0, true, 1},             // the first call logs at once
        {kHour, true, 1},         // within the day
        {kDay - kHour, true, 1},  // exactly a day after: still quiet
        {1, true, 2},             // more than a day, writes since
        {2 * kDay, false, 2},     // two days, no write since the last notice
        {3 * kDay, false, 2},     // five days exactly
        {1, false, 3},            // more than five days
        {kDay + 1, false, 3},     // a day later, only reads
    };
    for (const Step& step : steps)
    {
        // Advances add up from step to step. RemoveAttributes serves as the write because it
        // counts as one without throwing.
        m_now += step.advance;
        if (step.write)
            m_executor.RemoveAttributes({"x"});
        else
            m_executor.CountTagUsage({}, {});
        EXPECT_EQ(Notices(), step.notices) << "after " << step.advance;
    }
}

}  // namespace
