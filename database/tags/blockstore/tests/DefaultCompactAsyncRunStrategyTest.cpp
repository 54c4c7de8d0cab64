/*
 * Feeds the default compaction strategy invented store figures and compares its answer with a
 * table of expected ones. Figures puts plain fields behind the getters of the necessity interface.
 * For each row the loop builds fresh figures with a recent success, lets the row's setter change
 * them and then asks the strategy. The time of the figures is a field too, so the age limit can be
 * tested to the nanosecond.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "database/tags/blockstore/CompactionNecessityInfo.h"
#include "database/tags/blockstore/DefaultCompactAsyncRunStrategy.h"

namespace
{

using Brix::Database::Common::DAL::OdbcOtl::Server::CDefaultCompactAsyncRunStrategy;
using Brix::Database::Common::DAL::OdbcOtl::Server::CompactionTimePoint;
using Brix::Database::Common::DAL::OdbcOtl::Server::ICompactionNecessityInfo;

struct Figures : ICompactionNecessityInfo
{
    // In nanoseconds. The rows count the age of the last success back from here, so it has to be
    // much larger than six days.
    CompactionTimePoint time = 1000000000000000000LL;
    // Empty means that no compaction has succeeded yet. With changes that is enough to run,
    // without changes it is not.
    std::optional<CompactionTimePoint> lastSuccess;
    std::uint64_t attributes = 0;
    std::uint64_t deletedAttributes = 0;
    std::uint64_t data = 0;
    std::uint64_t markedData = 0;
    std::uint64_t deletedData = 0;
    bool changed = false;

    CompactionTimePoint GetInfoTime() const override { return time; }
    std::optional<CompactionTimePoint> GetLastSuccessfulCompactionTime() const override
    {
        return lastSuccess;
    }
    std::uint64_t GetAttributeCount() const override { return attributes; }
    std::uint64_t GetDeletedAttributeCount() const override { return deletedAttributes; }
    std::uint64_t GetIndexDataCount() const override { return data; }
    std::uint64_t GetIndexMarkedDataCount() const override { return markedData; }
    std::uint64_t GetIndexDeletedDataCount() const override { return deletedData; }
    bool HasChangesSinceCompaction() const override { return changed; }
};

// 6 * 86400 s = 518400 s, in nanoseconds. A success of exactly this age still counts as recent.
constexpr std::int64_t kSixDays = 518400000000000LL;

TEST(DefaultCompactAsyncRunStrategyTest, Thresholds)
{
    // Every case has a recent success and no changes, so only the counts can
    // make it run, unless the case says otherwise.
    struct Case
    {
        std::string name;
        // A plain function pointer is enough because the setters capture nothing.
        void (*set)(Figures&);
        bool run;
    };
    // The rows with 3336 and 3337 pin a share of 30 percent: 0.3 * 3337 = 1001.1 is not exceeded
    // by 1001, but 0.3 * 3336 = 1000.8 is. 10001 of 1000000 is about 1 percent, so there the count
    // alone decides. 1000 of none stays false, so a high share does not help a count of 1000 or
    // less.
    const std::vector<Case> cases = {
        {"nothing", [](Figures&) {}, false},
        {"deleted attributes 10001", [](Figures& f) { f.deletedAttributes = 10001, f.attributes = 1000000; },
         true},
        {"deleted attributes 10000 of none", [](Figures& f) { f.deletedAttributes = 10000; }, true},
        {"deleted attributes 1000 of none", [](Figures& f) { f.deletedAttributes = 1000; }, false},
        {"deleted attributes 1001 of 3337",
         [](Figures& f) { f.deletedAttributes = 1001, f.attributes = 3337; }, false},
        {"deleted attributes 1001 of 3336",
         [](Figures& f) { f.deletedAttributes = 1001, f.attributes = 3336; }, true},
        {"deleted data 10001", [](Figures& f) { f.deletedData = 10001, f.data = 1000000; }, true},
        {"deleted data 2000 of none", [](Figures& f) { f.deletedData = 2000; }, true},
        {"deleted data 1001 of 3337", [](Figures& f) { f.deletedData = 1001, f.data = 3337; }, false},
        {"deleted data 1001 of 3336", [](Figures& f) { f.deletedData = 1001, f.data = 3336; }, true},
        {"marked data 10001", [](Figures& f) { f.markedData = 10001, f.data = 1000000; }, true},
        {"marked data 1001 of 3000", [](Figures& f) { f.markedData = 1001, f.data = 3000; }, true},
        {"marked data 1001 of 3337", [](Figures& f) { f.markedData = 1001, f.data = 3337; }, false},
        {"marked data 1000 of none", [](Figures& f) { f.markedData = 1000; }, false},
        // The shares compare against their own kind only.
        {"deleted attributes 1001 against data",
         [](Figures& f) { f.deletedAttributes = 1001, f.attributes = 10000, f.data = 1; }, false},
        {"no success, no changes", [](Figures& f) { f.lastSuccess.reset(); }, false},
        {"no success, changes", [](Figures& f) { f.lastSuccess.reset(), f.changed = true; }, true},
        {"recent success, changes", [](Figures& f) { f.changed = true; }, false},
        {"six days exactly, changes", [](Figures& f) { f.lastSuccess = f.time - kSixDays, f.changed = true; },
         false},
        {"six days and 1 ns, changes",
         [](Figures& f) { f.lastSuccess = f.time - kSixDays - 1, f.changed = true; }, true},
        {"six days and 1 ns, no changes", [](Figures& f) { f.lastSuccess = f.time - kSixDays - 1; }, false},
    };
    const CDefaultCompactAsyncRunStrategy strategy;
    for (const Case& c : cases)
    {
        Figures figures;
        // Set before the row's setter runs, so that a row can still clear it or make it older.
        figures.lastSuccess = figures.time - 1000;
        c.set(figures);
        EXPECT_EQ(strategy.ShouldRunCompaction(figures), c.run) << c.name;
    }
}

}  // namespace
