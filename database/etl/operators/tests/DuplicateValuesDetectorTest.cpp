/*
 * Calls the duplicate detector directly on hand-built tables, without running a plan. Detect
 * collects pairs of row numbers, a repeated row and the first row with the same value, and
 * FormatDuplicates turns these pairs into a message that identifies rows by their key columns. The
 * tests cover repeats, nulls, empty results, the cut-off of long lists and the conditions checked
 * at construction.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/etl/operators/DuplicateValuesDetector.h"
#include "database/etl/operators/tests/OperatorPlan.h"
#include "database/etl/plan/ScanPlanNode.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
{
namespace
{

// Rows are compared by UserName, while the given keys only name the columns printed to identify a
// row.
std::shared_ptr<CScanPlanNode> Scan(const std::vector<std::string>& keys)
{
    auto node = std::make_shared<CScanPlanNode>();
    node->table = "tbld_username";
    node->duplicateKeys = keys;
    node->duplicateValues = {"UserName"};
    return node;
}

TEST(DuplicateValuesDetectorTest, RepeatedValuesArePairedWithTheirFirstRow)
{
    CExecutorEngine engine;
    // Rows 0, 1 and 3 of the first case hold a, giving the pairs 1-0 and 3-0: a repeat points to
    // the first row, not to the previous one. The key cells are joined by a dash, so row 1 prints
    // as 2-y. Two nulls count as equal.
    const struct
    {
        std::string name;
        std::vector<std::vector<Cell>> rows;
        std::vector<DuplicatePair> pairs;
        std::string text;
    } cases[] = {
        {"repeats",
         {{"a", 1, "x"}, {"a", 2, "y"}, {"b", 3, "z"}, {"a", 4, "w"}},
         {{1, 0}, {3, 0}},
         "Detected 2 duplicate value(s) in object 'tbld_username'. The first duplicate values represented by "
         "pair "
         "(duplicate key, origin key) are  (2-y,1-x) (4-w,1-x)."},
        {"nulls repeat too",
         {{kNull, 1, "x"}, {kNull, 2, "y"}},
         {{1, 0}},
         "Detected 1 duplicate value(s) in object 'tbld_username'. The first duplicate values represented by "
         "pair "
         "(duplicate key, origin key) are  (2-y,1-x)."},
        {"no repeats", {{"a", 1, "x"}, {"b", 2, "y"}}, {}, ""},
        {"no rows", {}, {}, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto table = MakeTable(
            {{"UserName", ColumnType::STRING}, {"skey", ColumnType::INT32}, {"k", ColumnType::STRING}},
            c.rows);
        const CDuplicateValuesDetector detector(Scan({"skey", "k"}), table.get(), &engine);
        EXPECT_TRUE(detector.ready);
        std::vector<DuplicatePair> pairs;
        detector.Detect(pairs);
        EXPECT_EQ(pairs, c.pairs);
        // With no pairs the text is empty, without even the header.
        EXPECT_EQ(detector.FormatDuplicates(pairs, 10), c.text);
    }
}

TEST(DuplicateValuesDetectorTest, TwelvePairsAreListedForALimitOfTen)
{
    CExecutorEngine engine;
    std::vector<std::vector<Cell>> rows;
    // All 21 rows share one name, so rows 1 to 20 each pair with row 0. The skey equals the row
    // number, which makes the printed pairs easy to trace.
    for (int i = 0; i < 21; ++i)
        rows.push_back({"same", i, "k"});
    auto table = MakeTable(
        {{"UserName", ColumnType::STRING}, {"skey", ColumnType::INT32}, {"k", ColumnType::STRING}}, rows);
    const CDuplicateValuesDetector detector(Scan({"skey"}), table.get(), &engine);
    std::vector<DuplicatePair> pairs;
    detector.Detect(pairs);
    const std::string text = detector.FormatDuplicates(pairs, 10);
    EXPECT_THAT(text, testing::StartsWith("Detected 20 duplicate value(s)"));
    EXPECT_EQ(std::count(text.begin(), text.end(), '('), 2 + 12);  // the header's two and twelve pairs
    // The twelfth pair is row 12 with row 0, and nothing follows it although the header counts all
    // 20.
    EXPECT_THAT(text, testing::EndsWith(" (12,0)."));

    EXPECT_THAT(
        [&] { CDuplicateValuesDetector(Scan({"skey"}), table.get(), nullptr); },
        testing::ThrowsMessage<std::runtime_error>("CDuplicateValuesDetector: engine parameter is null"));
    // Without key columns the constructor does not throw; it leaves the detector not ready.
    const CDuplicateValuesDetector unchecked(Scan({}), table.get(), &engine);
    EXPECT_FALSE(unchecked.ready);
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
