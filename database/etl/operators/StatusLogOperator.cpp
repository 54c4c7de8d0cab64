/*
 * Compares two tables by key tuple and splits their rows into three blocks, all during the first
 * GetNext call; later calls only hand out the finished blocks. Init links the two inputs, and
 * ComputeDomain has to unify the key columns before GetNext runs, because GetNext refuses key
 * pairs whose dictionaries differ. The comparison first collects row numbers in lists and marks
 * the remaining stored rows in the flags of keep; cells are copied only after each row's fate is
 * settled. Timings and row counts of the steps are gathered in stepStatistics on the way.
 */
#include "database/etl/operators/StatusLogOperator.h"

#include <iostream>

#include "database/etl/operators/CellCopy.h"
#include "database/etl/operators/HashJoinOperator.h"
#include "database/etl/operators/HashTable.h"
#include "database/etl/operators/OperatorSupport.h"
#include "database/etl/plan/DiffPlanNode.h"
#include "database/etl/store/Table.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

namespace
{

const char* const kNotInteger = "CStatusLogOperator: key frame and sequence columns must be integers";

}  // namespace

// Child 0 becomes the received side and child 1 the stored side, an order GetNext relies on. The
// child operators must exist by now, since lock() on an unset or expired reference gives a null
// pointer, which is stored as it is. Each call appends to children, so a second call would list
// the inputs twice.
void CStatusLogOperator::Init()
{
    planNode->ComputeRoots();
    const auto& node = NodeAs<CDiffPlanNode>(planNode, "CDiffOperator::dynamic_cast<>");
    if (node.children.size() != 2)
    {
        std::cout << "CHILDREN: ";
        for (const auto& child : node.children)
            std::cout << child->name << " ";
        throw std::runtime_error("CDiffOperator::size() != 2 ");
    }
    m_firstInput = node.children[0]->operatorRef.lock();
    m_secondInput = node.children[1]->operatorRef.lock();
    children.push_back(m_firstInput);
    children.push_back(m_secondInput);
}

CColumnDomain CStatusLogOperator::ComputeDomain(const std::string& columnName)
{
    const auto& node = NodeAs<CDiffPlanNode>(planNode, "CDiffPlanNode::dynamic_cast<>");
    // Unifying comes before the lookup, so the domain returned already reflects the shared key
    // columns.
    UnifyKeyPairs(*this, node.diffKeys, node.diffValues);
    return FindChildDomain(columnName);
}

// Needs the three blocks to be in place: the id is checked against the fixed range 0 to 2, not
// against the size of computedBlocks. An id of -1 is refused as well.
std::shared_ptr<CBlock> CStatusLogOperator::Block(std::int32_t blockId) const
{
    if (blockId < 0 || blockId > 2)
        throw std::runtime_error("CStatusLogOperator: blockid < 0 or blockid > #blocks. [blockid=" +
                                 std::to_string(blockId) + "]");
    return computedBlocks[static_cast<std::size_t>(blockId)];
}

std::shared_ptr<CBlock> CStatusLogOperator::GetNext(std::int32_t blockId)
{
    if (computedBlocks.size() == 3)
        return Block(blockId);
    if (!computedBlocks.empty())
        throw std::runtime_error("CStatusLogOperator: unknown blocks size");
    // Both inputs are pulled before the wall clock is read, so elapsedMs leaves out the time they
    // take.
    const auto received = m_firstInput->GetNext(-1)->table;
    const auto stored = m_secondInput->GetNext(-1)->table;
    const std::int64_t wallStart = WallNanosecondsNow();
    const auto& node = NodeAs<CDiffPlanNode>(planNode, "CDiffPlanNode::dynamic_cast<>");
    // Pairs go by position, diffKeys[i] with diffValues[i], so diffValues must be at least as long
    // as diffKeys. Codes can stand for values only within one dictionary, hence the exception
    // instead of false matches.
    for (std::size_t i = 0; i < node.diffKeys.size(); ++i)
        if (received->getDictionaryByName(node.diffKeys[i]) !=
            stored->getDictionaryByName(node.diffValues[i]))
            throw std::runtime_error("Columns with name '" + node.diffKeys[i] + "' and '" +
                                     node.diffValues[i] + "' do not share same dicts. Node: " + node.name);
    const auto storedKeys = ColumnIndexes(*stored, node.diffValues);
    const auto receivedKeys = ColumnIndexes(*received, node.diffKeys);

    const std::uint64_t receivedRows = received->getRowCount();
    const std::uint64_t storedRows = stored->getRowCount();
    std::vector<bool> keep(storedRows, true);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> matched;
    std::vector<std::uint64_t> inserts;
    std::vector<std::uint64_t> deletes;
    std::vector<std::uint64_t> unmatched;
    inserts.reserve(receivedRows);
    if (receivedRows != 0 && storedRows != 0)
    {
        std::clock_t start = std::clock();
        boost::unordered_map<KeyTuple, std::uint64_t, KeyTupleHash> keys;
        for (std::uint64_t row = 0; row < storedRows; ++row)
        {
            // Flags are cleared here so that, after the probe, a false one marks a stored row that
            // no received row matched.
            keep[row] = false;
            // emplace leaves an existing entry alone: of several stored rows with one key the
            // first is found by the probe, and the others end up in unmatched.
            keys.emplace(MakeKeyTuple(*stored, storedKeys, row), row);
        }
        StatisticsEntry hash = MakeEntry(*this, "hash", "h", start);
        hash.rowCount = storedRows;
        stepStatistics.push_back(hash);
        start = std::clock();
        for (std::uint64_t row = 0; row < receivedRows; ++row)
        {
            const auto found = keys.find(MakeKeyTuple(*received, receivedKeys, row));
            if (found == keys.end())
            {
                inserts.push_back(row);
                continue;
            }
            matched.emplace_back(row, found->second);
            keep[found->second] = true;
        }
        for (std::uint64_t row = 0; row < storedRows; ++row)
            if (!keep[row])
            {
                unmatched.push_back(row);
                // Back to true, so that staying is the default for every stored row; only the two
                // tests further down clear the flag again.
                keep[row] = true;
            }
        StatisticsEntry probe = MakeEntry(*this, "probe", "f", start);
        probe.rowCount = receivedRows;
        stepStatistics.push_back(probe);
    }
    else if (receivedRows != 0)
    {
        for (std::uint64_t row = 0; row < receivedRows; ++row)
            inserts.push_back(row);
    }
    else
    {
        // With nothing received, all stored rows are unmatched and still go through the key frame
        // test below.
        for (std::uint64_t row = 0; row < storedRows; ++row)
            unmatched.push_back(row);
    }

    const auto receivedFrame = static_cast<std::uint64_t>(received->getColumnIndex("keyframe_no"));
    const auto receivedSequence = static_cast<std::uint64_t>(received->getColumnIndex("sequence_no"));
    const auto storedFrame = static_cast<std::uint64_t>(stored->getColumnIndex("keyframe_no"));
    const auto storedSequence = static_cast<std::uint64_t>(stored->getColumnIndex("sequence_no"));
    const auto storedNewFrame = static_cast<std::uint64_t>(stored->getColumnIndex("new_keyframe_no"));

    StatisticsEntry newOnly = MakeEntry(*this, "n-o", "", std::clock());
    // Counted now because the replacing rows are appended to inserts later and would inflate the
    // number.
    newOnly.rowCount = inserts.size();
    std::clock_t start = std::clock();
    for (const std::uint64_t row : unmatched)
    {
        // A row with keyframe_no 5 and new_keyframe_no 7 is deleted, while one with 7 and 7 stays.
        if (ReadInteger(*stored, storedFrame, row, kNotInteger) <
            ReadInteger(*stored, storedNewFrame, row, kNotInteger))
        {
            deletes.push_back(row);
            keep[row] = false;
        }
    }
    StatisticsEntry oldOnly = MakeEntry(*this, "o-n", "", start);
    oldOnly.rowCount = deletes.size();

    start = std::clock();
    std::uint64_t replacing = 0;
    for (const auto& [l, r] : matched)
    {
        // Both conditions must hold. Against a stored row with frame 7 and sequence 11, a received
        // (7, 12) replaces it, but (7, 11) and (8, 3) do not; such a received row lands in no
        // block and the stored row stays.
        if (ReadInteger(*received, receivedFrame, l, kNotInteger) >=
                ReadInteger(*stored, storedFrame, r, kNotInteger) &&
            ReadInteger(*received, receivedSequence, l, kNotInteger) >
                ReadInteger(*stored, storedSequence, r, kNotInteger))
        {
            deletes.push_back(r);
            keep[r] = false;
            inserts.push_back(l);
            ++replacing;
        }
    }
    StatisticsEntry compared = MakeEntry(*this, "c", "", start);
    compared.rowCount = matched.size();
    StatisticsEntry added = MakeEntry(*this, "c:a", "", start);
    added.secondRowCount = replacing;
    // One replacement is one insert plus one delete, so both entries carry the same count.
    StatisticsEntry replaced = added;
    replaced.label = "c:r";
    for (const auto& entry : {oldOnly, newOnly, compared, added, replaced})
        stepStatistics.push_back(entry);

    const auto makeBlock = [](AbstractTable& columns)
    {
        auto block = std::make_shared<CBlock>();
        block->table = std::make_shared<CTable>(columns);
        return block;
    };
    // Set only after the integer reads above, so a non-integer column leaves computedBlocks empty
    // and the next call starts over.
    computedBlocks = {makeBlock(*received), makeBlock(*stored), makeBlock(*stored)};
    outputBlock = computedBlocks[0];
    auto& stays = *computedBlocks[2]->table;
    // Counts separately from row, so the staying rows are packed without gaps and in their stored
    // order.
    std::uint64_t stayRow = 0;
    for (std::uint64_t row = 0; row < storedRows; ++row)
        if (keep[row])
            CopyRow(stays, *stored, row, stayRow++);
    const auto fill = [&](AbstractTable& source, AbstractTable& destination,
                          const std::vector<std::uint64_t>& rows, const std::string& label)
    {
        const std::clock_t copyStart = std::clock();
        for (std::uint64_t column = 0; column < source.getColumnCount(); ++column)
            CopyColumnRows(source, column, destination, column, rows);
        StatisticsEntry copy = MakeEntry(*this, label, "c", copyStart);
        copy.rowCount = rows.size();
        stepStatistics.push_back(copy);
    };
    // In block 0 the rows with new keys come first and the replacing rows follow, as that is the
    // order in which inserts was filled.
    fill(*received, *computedBlocks[0]->table, inserts, "copy");
    fill(*stored, *computedBlocks[1]->table, deletes, "copy2");
    elapsedMs = static_cast<std::uint64_t>(WallMillisecondsSince(wallStart));
    return Block(blockId);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
