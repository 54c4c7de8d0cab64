/*
 * Tests the record of how compaction is going: one current error and the times of the marked start
 * and the last success. ChangeError always replaces the error, RequestErrorChange sets it only
 * while there is none, and ChangeToSuccess clears it and stores a success time. That time is the
 * marked start, or the current time if no start was marked, so marking comes before the work.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/tags/blockstore/CompactionState.h"
#include "database/tags/blockstore/tests/StoreLogCapture.h"

namespace
{

using Brix::Database::Common::DAL::OdbcOtl::Server::CCompactionState;
using Brix::Database::Common::DAL::OdbcOtl::Server::CompactionClockNow;
using Brix::Database::Common::DAL::OdbcOtl::Server::CompactionError;
using Brix::Database::Common::DAL::OdbcOtl::Server::CompactionErrorToString;
using Brix::Testing::CStoreLogCapture;
using testing::ElementsAre;

// A value outside the enumeration does not fail but is written with its number, so 7 becomes
// "CompactionError7".
TEST(CompactionErrorTest, NamesItsValuesAndNumbersOthers)
{
    EXPECT_EQ(CompactionErrorToString(CompactionError::NoError), "NoError");
    EXPECT_EQ(CompactionErrorToString(CompactionError::GeneralError), "GeneralError");
    EXPECT_EQ(CompactionErrorToString(CompactionError::MemoryPartError), "MemoryPartError");
    EXPECT_EQ(CompactionErrorToString(CompactionError::ExternalMemoryError), "ExternalMemoryError");
    EXPECT_EQ(CompactionErrorToString(static_cast<CompactionError>(7)), "CompactionError7");
}

// Both times are empty at first, which keeps "never happened" apart from a real time.
TEST(CompactionStateTest, ANewStateHasNoErrorAndNoTimes)
{
    const CCompactionState state;
    EXPECT_TRUE(state.IsNoError());
    EXPECT_TRUE(state.IsInMemoryDataValid());
    EXPECT_FALSE(state.GetCompactionStartTime());
    EXPECT_FALSE(state.GetLastSuccessfulCompactionTime());
}

// The error after a sequence of the store's events, starting from NoError.
TEST(CompactionStateTest, TransitionsOfTheError)
{
    using E = CompactionError;
    struct Step
    {
        bool request;  // RequestErrorChange, else ChangeError
        E error;
    };
    // The steps are applied in order to a new state. The last two fields differ on purpose: any
    // error makes noError false, but only ExternalMemoryError makes the data in memory count as
    // invalid.
    struct Case
    {
        std::vector<Step> steps;
        E after;
        bool noError;
        bool inMemoryValid;
    };
    const std::vector<Case> cases = {
        {{{false, E::GeneralError}}, E::GeneralError, false, true},
        {{{true, E::GeneralError}}, E::GeneralError, false, true},
        // A request never hides an error recorded before it.
        {{{false, E::MemoryPartError}, {true, E::GeneralError}}, E::MemoryPartError, false, true},
        {{{false, E::ExternalMemoryError}, {true, E::GeneralError}}, E::ExternalMemoryError, false, false},
        // A change always wins.
        {{{false, E::MemoryPartError}, {false, E::GeneralError}}, E::GeneralError, false, true},
        {{{false, E::GeneralError}, {false, E::ExternalMemoryError}}, E::ExternalMemoryError, false, false},
    };
    for (const Case& c : cases)
    {
        CCompactionState state;
        for (const Step& step : c.steps)
        {
            if (step.request)
                state.RequestErrorChange(step.error);
            else
                state.ChangeError(step.error);
        }
        EXPECT_EQ(state.GetError(), c.after);
        EXPECT_EQ(state.IsNoError(), c.noError);
        EXPECT_EQ(state.IsInMemoryDataValid(), c.inMemoryValid);
    }
}

// A refused request leaves a line in the log although the state does not change. The second line
// therefore still names MemoryPartError as the old error.
TEST(CompactionStateTest, AnIgnoredRequestAndAChangeAreLogged)
{
    CCompactionState state;
    state.ChangeError(CompactionError::MemoryPartError);
    const CStoreLogCapture log;
    state.RequestErrorChange(CompactionError::GeneralError);
    state.ChangeError(CompactionError::GeneralError);
    EXPECT_THAT(
        log.Lines(),
        ElementsAre(
            "Tags::CExecutor::CCompactionState: Request to change error from MemoryPartError to "
            "GeneralError ignored. Another error allready set.",
            "Tags::CExecutor::CCompactionState: Changing error from MemoryPartError to GeneralError."));
}

TEST(CompactionStateTest, SuccessTakesTheMarkedStartAndClearsTheError)
{
    CCompactionState state;
    state.MarkNewCompactionStart();
    const auto start = state.GetCompactionStartTime();
    ASSERT_TRUE(start);
    // Sets an error after the start was marked, so the test shows that success clears it and that
    // an error leaves the marked start alone.
    state.ChangeError(CompactionError::GeneralError);
    const CStoreLogCapture log;
    state.ChangeToSuccess();
    EXPECT_TRUE(state.IsNoError());
    // The success is dated with the start of the compaction, not with its end, and the marked
    // start is kept.
    EXPECT_EQ(state.GetLastSuccessfulCompactionTime(), start);
    EXPECT_EQ(state.GetCompactionStartTime(), start);
    EXPECT_THAT(log.Lines(), ElementsAre("Changing to success."));
}

// With no marked start, the time of the call itself is taken, so it must lie between the two clock
// readings around it. The bounds are inclusive because two readings can be equal. The start time
// stays empty, and a second log line reports that it was unknown.
TEST(CompactionStateTest, SuccessWithoutAMarkedStartTakesNow)
{
    CCompactionState state;
    const auto before = CompactionClockNow();
    const CStoreLogCapture log;
    state.ChangeToSuccess();
    const auto after = CompactionClockNow();
    ASSERT_TRUE(state.GetLastSuccessfulCompactionTime());
    EXPECT_GE(*state.GetLastSuccessfulCompactionTime(), before);
    EXPECT_LE(*state.GetLastSuccessfulCompactionTime(), after);
    EXPECT_FALSE(state.GetCompactionStartTime());
    EXPECT_THAT(log.Lines(),
                ElementsAre("Changing to success.",
                            "Tags::CExecutor::CCompactionState: Compaction start time unknown."));
}

TEST(CompactionStateTest, TimesAreNanosecondsOfTheRealTimeClock)
{
    const auto now = CompactionClockNow();
    // 2020-01-01 and 2100-01-01 in nanoseconds since 1970.
    EXPECT_GT(now, 1577836800LL * 1000000000LL);
    // The upper bound is about 4.1e18 and still fits a signed 64-bit number, whose limit is about
    // 9.2e18. A clock counting in microseconds or from system start would fall below the lower
    // bound.
    EXPECT_LT(now, 4102444800LL * 1000000000LL);
}

}  // namespace
