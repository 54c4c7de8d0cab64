/*
 * Checks the operator that compares received rows with stored ones and sorts them into three
 * blocks: 0 to insert, 1 to delete and 2 to keep. Each case builds both tables, runs the plan
 * through the "insert" consumer and then pulls the three blocks from the operator directly. Rows
 * are told apart by their name, the last column, so the expected lists show both membership and
 * order. The recorded steps and the block number check are tested in the same loop.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/etl/operators/tests/OperatorPlan.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
{
namespace
{

using Names = std::vector<std::string>;

// The three blocks feed a consumer each, as in the plans.
const std::string kStatusPlan =
    R"({"nodes":{
    "received":)" +
    SourceNode({"SourceUuid_id", "item", "keyframe_no", "sequence_no", "name"}) + R"(,"stored":)" +
    SourceNode({"SourceUuid_id", "item", "keyframe_no", "sequence_no", "new_keyframe_no", "name"}) +
    R"(,"status":{"type":"STATUS_PLAN_NODE","columns":["SourceUuid_id"],
        "diff":{"SourceUuid_id":"SourceUuid_id","item":"item"}},
    "insert":{"type":"DISTINCT_PLAN_NODE","columns":["SourceUuid_id"]},
    "delete":{"type":"DISTINCT_PLAN_NODE","columns":["SourceUuid_id"]},
    "keep":{"type":"DISTINCT_PLAN_NODE","columns":["SourceUuid_id"]}},
  "edges":[["received","status"],["stored","status"],["status","insert",0],["status","delete",1],
           ["status","keep",2]]})";

// One received row without its SourceUuid_id, which ReceivedTable fills in.
struct Received
{
    int item;
    int keyframe;
    int sequence;
    std::string name;
};

// Like Received, plus the new key frame number. A stored row without a received partner is deleted
// when its keyframe is below newKeyframe, as 4 is below 5, and kept when they are equal.
struct Stored
{
    int item;
    int keyframe;
    int sequence;
    int newKeyframe;
    std::string name;
};

// SourceUuid_id is 1 throughout, so within a case the item alone decides which rows match. The
// column order has to follow the "received" source in the plan.
std::shared_ptr<CTable> ReceivedTable(const std::vector<Received>& rows)
{
    std::vector<std::vector<Cell>> cells;
    for (const auto& row : rows)
        cells.push_back({1, row.item, row.keyframe, row.sequence, row.name});
    return MakeTable({{"SourceUuid_id", ColumnType::INT32},
                      {"item", ColumnType::INT32},
                      {"keyframe_no", ColumnType::INT64},
                      {"sequence_no", ColumnType::INT64},
                      {"name", ColumnType::STRING}},
                     cells);
}

std::shared_ptr<CTable> StoredTable(const std::vector<Stored>& rows)
{
    std::vector<std::vector<Cell>> cells;
    for (const auto& row : rows)
        cells.push_back({1, row.item, row.keyframe, row.sequence, row.newKeyframe, row.name});
    return MakeTable({{"SourceUuid_id", ColumnType::INT32},
                      {"item", ColumnType::INT32},
                      {"keyframe_no", ColumnType::INT64},
                      {"sequence_no", ColumnType::INT64},
                      {"new_keyframe_no", ColumnType::INT64},
                      {"name", ColumnType::STRING}},
                     cells);
}

// Relies on name being the last column of the given table; a column added after it would change
// what is compared.
Names NamesOf(AbstractTable& table)
{
    Names names;
    for (const auto& row : Rows(table))
        names.push_back(row.back());
    return names;
}

TEST(StatusLogTest, ReceivedAndStoredRowsSplitIntoInsertDeleteAndKeep)
{
    // The expected lists are ordered. Among the deleted rows, those without a partner come before
    // the replaced ones, as in "second", "first". With equal key frames a received row needs a
    // higher sequence number to replace the stored one: 3 against 2 replaces s1, while 2 and 1
    // against 2 leave s2 and s3 in place and are not inserted.
    const struct
    {
        std::string name;
        std::vector<Received> received;
        std::vector<Stored> stored;
        Names inserted;
        Names deleted;
        Names kept;
        // Labels of the recorded steps in order; "hash" and "probe" appear just in the cases where
        // both inputs have rows.
        Names labels;
    } cases[] = {
        {"no stored rows",
         {{1, 5, 1, "a"}, {2, 5, 2, "b"}},
         {},
         {"a", "b"},
         {},
         {},
         {"o-n", "n-o", "c", "c:a", "c:r", "copy", "copy2"}},
        {"no received rows: the older key frame goes",
         {},
         {{1, 4, 1, 5, "old"}, {2, 5, 1, 5, "current"}},
         {},
         {"old"},
         {"current"},
         {"o-n", "n-o", "c", "c:a", "c:r", "copy", "copy2"}},
        {"equal stored keys: the first one matches",
         {{1, 4, 3, "new"}},
         {{1, 4, 1, 5, "first"}, {1, 4, 2, 5, "second"}},
         {"new"},
         {"second", "first"},
         {},
         {"hash", "probe", "o-n", "n-o", "c", "c:a", "c:r", "copy", "copy2"}},
        {"same key frame, higher, same and lower sequence numbers",
         {{1, 5, 3, "higher"}, {2, 5, 2, "same"}, {3, 5, 1, "lower"}},
         {{1, 5, 2, 5, "s1"}, {2, 5, 2, 5, "s2"}, {3, 5, 2, 5, "s3"}},
         {"higher"},
         {"s1"},
         {"s2", "s3"},
         {"hash", "probe", "o-n", "n-o", "c", "c:a", "c:r", "copy", "copy2"}},
        {"a newer key frame with a lower sequence number is dropped",
         {{1, 6, 1, "newer"}},
         {{1, 5, 2, 6, "s1"}},
         {},
         {},
         {"s1"},
         {"hash", "probe", "o-n", "n-o", "c", "c:a", "c:r", "copy", "copy2"}},
        {"new rows first, then the replacing ones; two replacements list the stored row twice",
         {{1, 5, 3, "r1"}, {9, 5, 1, "fresh"}, {1, 5, 4, "r2"}},
         {{1, 5, 2, 5, "s1"}, {7, 4, 1, 5, "stale"}},
         {"fresh", "r1", "r2"},
         {"stale", "s1", "s1"},
         {},
         {"hash", "probe", "o-n", "n-o", "c", "c:a", "c:r", "copy", "copy2"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPlanRun run;
        run.sources["received"] = ReceivedTable(c.received);
        run.sources["stored"] = StoredTable(c.stored);
        // Running one consumer is enough to set the operator up; the blocks are then asked for by
        // number.
        run.Run(kStatusPlan, "insert");
        auto& op = run.Operator("status");
        EXPECT_EQ(NamesOf(*op.GetNext(0)->table), c.inserted);
        EXPECT_EQ(NamesOf(*op.GetNext(1)->table), c.deleted);
        EXPECT_EQ(NamesOf(*op.GetNext(2)->table), c.kept);
        Names labels;
        for (const auto& entry : op.stepStatistics)
        {
            labels.push_back(entry.label);
            EXPECT_EQ(entry.type, 20);
        }
        EXPECT_EQ(labels, c.labels);
        // The last step is "copy2" in each case, and its row count is that of the delete block. A
        // stored row listed twice counts twice, so the last case gives 3.
        EXPECT_EQ(op.stepStatistics.back().rowCount, c.deleted.size());
        // Blocks are numbered 0 to 2, so 3 is the first number past the end.
        EXPECT_THAT([&] { op.GetNext(3); },
                    testing::ThrowsMessage<std::runtime_error>(
                        "CStatusLogOperator: blockid < 0 or blockid > #blocks. [blockid=3]"));
        // A negative number is refused as well; it does not stand for a default block.
        EXPECT_THAT([&] { op.GetNext(-1); },
                    testing::ThrowsMessage<std::runtime_error>(
                        "CStatusLogOperator: blockid < 0 or blockid > #blocks. [blockid=-1]"));
    }
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
