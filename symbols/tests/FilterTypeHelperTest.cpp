/*
 * Exercises FilterTypeHelper with a small entry type: a comparator built from an ID getter, and
 * the reduction of entries to those whose ID is listed. Entries and IDs are both in ascending
 * order in each case.
 */
#include "symbols/FilterTypeHelper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Brix::Symbols::Server
{
namespace
{

struct Entry
{
    std::int32_t id;
    std::string name;
};

TEST(FilterTypeHelperTest, ReducesSortedEntriesToTheListedIds)
{
    using Helper = FilterTypeHelper<Entry>;
    const auto comparator = Helper::GetComparator([](const Entry& e) { return e.id; });
    const std::vector<Entry> entries{{1, "a"}, {3, "b"}, {5, "c"}, {8, "d"}};
    const struct
    {
        const char* name;
        std::vector<std::int32_t> ids;
        std::vector<std::string> kept;
    } cases[] = {
        {"every id", {1, 3, 5, 8}, {"a", "b", "c", "d"}},
        {"ids without entry give nothing", {0, 2, 3, 9}, {"b"}},
        {"entries off the list disappear", {5}, {"c"}},
        {"no ids", {}, {}},
        {"ids beyond the last entry", {8, 100, 200}, {"d"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::string> kept;
        for (const auto& e : Helper::Reduce(entries, c.ids, comparator))
            kept.push_back(e.name);
        EXPECT_EQ(kept, c.kept);
    }
    // The comparator takes an entry and a number in either order, or two entries. It is strict:
    // equal IDs give false.
    EXPECT_TRUE(comparator(Entry{2, ""}, 3));
    EXPECT_FALSE(comparator(3, Entry{3, ""}));
    EXPECT_TRUE(comparator(Entry{1, ""}, Entry{2, ""}));
}

}  // namespace
}  // namespace Brix::Symbols::Server
