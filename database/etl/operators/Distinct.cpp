/*
 * Groups input rows by the dictionary codes of the chosen columns and copies one row per group to
 * a new table. Both operators cache their block and share two helpers: BindSingleInput ties the
 * operator to its one child, and MakeKeyTable builds an output on the input's dictionaries, so
 * codes can be copied unchanged. CDistinct returns just the key columns, while CDistinctWithPos
 * also numbers the groups and returns a hash table that leads from a group number or key back to
 * input rows.
 */
#include "database/etl/operators/Distinct.h"

#include "database/etl/operators/CellCopy.h"
#include "database/etl/operators/HashTable.h"
#include "database/etl/operators/OperatorSupport.h"
#include "database/etl/plan/DistinctPlanNode.h"
#include "database/etl/plan/DistinctPosPlanNode.h"
#include "database/etl/store/BaseDictionary.h"
#include "database/etl/store/Table.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

namespace
{

/// The output table of the key columns: each the input column's
/// description under the name and with the input column's very dictionary.
std::shared_ptr<CTable> MakeKeyTable(AbstractTable& input, const std::vector<std::uint64_t>& keys,
                                     const std::vector<std::string>& names,
                                     std::vector<ColumnDescription> extra = {})
{
    std::vector<ColumnDescription> descriptions;
    for (std::size_t j = 0; j < keys.size(); ++j)
    {
        descriptions.push_back(input.getColumnDescription(keys[j], 0));
        descriptions.back().name = names[j];
    }
    // Extra columns follow the keys, so the first of them has index keys.size(); they take no
    // dictionary from the input.
    descriptions.insert(descriptions.end(), extra.begin(), extra.end());
    auto table = std::make_shared<CTable>(descriptions);
    for (std::size_t j = 0; j < keys.size(); ++j)
        table->setDictionary(j, input.getDictionary(keys[j], 0));
    return table;
}

template <class Node>
void BindSingleInput(COperator& op, std::shared_ptr<COperator>& input, const char* castMessage,
                     const char* sizeMessage)
{
    op.planNode->ComputeRoots();
    // Called for its check alone, so that a node of the wrong type shows up in Init and not at the
    // first GetNext.
    NodeAs<Node>(op.planNode, castMessage);
    RequireChildCount(*op.planNode, 1, sizeMessage);
    input = op.planNode->children.front()->operatorRef.lock();
    op.children.push_back(input);
}

}  // namespace

void CDistinct::Init()
{
    BindSingleInput<CDistinctPlanNode>(*this, m_input, "CDistinctPlanNode::dynamic_cast<>",
                                       "CDistinct::size() != 1");
}

std::shared_ptr<CBlock> CDistinct::GetNext(std::int32_t)
{
    if (outputBlock)
        return outputBlock;
    const auto input = PullInput(*this, 0);
    const std::clock_t start = std::clock();
    const std::int64_t wallStart = WallNanosecondsNow();
    auto& node = NodeAs<CDistinctPlanNode>(planNode, "CDistinctPlanNode::dynamic_cast<>");

    const std::vector<std::uint64_t> keys = ColumnIndexes(*input, node.srcColumnNames);
    // The indexes are appended to those the plan node already holds; the outputBlock test above
    // keeps a repeated call from adding them twice.
    node.keyColumnIndexes.insert(node.keyColumnIndexes.end(), keys.begin(), keys.end());
    outputBlock = std::make_shared<CBlock>();
    auto output = MakeKeyTable(*input, keys, node.dstColumnNames);
    outputBlock->table = output;

    boost::unordered_map<KeyTuple, std::uint64_t, KeyTupleHash> firstRows;
    const std::uint64_t rowCount = input->getRowCount();
    // emplace leaves an existing entry alone, so the row stays that of the first occurrence: codes
    // 4, 7, 4 give two entries, with rows 0 and 1.
    for (std::uint64_t row = 0; row < rowCount; ++row)
        firstRows.emplace(MakeKeyTuple(*input, keys, row), row);
    std::vector<std::uint64_t> kept;
    kept.reserve(firstRows.size());
    for (const auto& [key, row] : firstRows)
        kept.push_back(row);
    for (std::size_t j = 0; j < keys.size(); ++j)
        CopyColumnRows(*input, keys[j], *output, j, kept);

    StatisticsEntry entry = MakeEntry(*this, "distinct", "", start);
    entry.rowCount = rowCount;
    entry.secondRowCount = kept.size();
    stepStatistics.push_back(entry);
    elapsedMs = static_cast<std::uint64_t>(WallMillisecondsSince(wallStart));
    TraceOperatorTime(start, "-Distinct ");
    return outputBlock;
}

void CDistinctWithPos::Init()
{
    BindSingleInput<CDistinctPosPlanNode>(*this, m_input, "CDistinctWithPos::dynamic_cast<>",
                                          "CDistinctWithPos::size() != 1");
}

std::shared_ptr<CBlock> CDistinctWithPos::GetNext(std::int32_t)
{
    if (outputBlock)
        return outputBlock;
    const auto block = children.at(0)->GetNext(-1);
    const auto input = block->table;
    // Compaction comes before the keys are built, so that the keys and the copied cells read their
    // codes from the same state of the input.
    input->compactDictionaries();
    const std::clock_t start = std::clock();
    auto& node = NodeAs<CDistinctPosPlanNode>(planNode, "CDistinctPosPlanNode::dynamic_cast<>");
    if (node.sid.empty())
        throw std::runtime_error("CDistinctPosPlanNode: sid is empty");

    const std::vector<std::uint64_t> keys = ColumnIndexes(*input, node.srcColumnNames);
    node.keyColumnIndexes.insert(node.keyColumnIndexes.end(), keys.begin(), keys.end());
    const ColumnDescription position{node.sid, ColumnType::INT32, 512, ColumnMetadataType::Plain,
                                     kPositionColumnOptions};
    outputBlock = std::make_shared<CBlock>();
    auto output = MakeKeyTable(*input, keys, node.srcColumnNames, {position});
    outputBlock->table = output;
    auto positions = std::make_shared<HashTable>();
    // A plain pointer that does not keep the input alive, so the input table must outlive any use
    // of it through this hash table.
    positions->sourceTable = input.get();
    positions->nodeName = node.name;
    reserved = positions;
    outputBlock->hashTable = positions;

    // Rows with keys A, B, A, C get positions 50, 51, 50, 52. kept becomes 0, 1, 3, and the second
    // A files row 2 under position 50 beside row 0.
    boost::unordered_map<KeyTuple, std::int64_t, KeyTupleHash> groupPositions;
    std::vector<std::uint64_t> kept;
    std::int64_t counter = 50;
    const std::uint64_t rowCount = input->getRowCount();
    for (std::uint64_t row = 0; row < rowCount; ++row)
    {
        KeyTuple key = MakeKeyTuple(*input, keys, row);
        const auto found = groupPositions.find(key);
        if (found != groupPositions.end())
        {
            positions->positionRows.emplace(found->second, static_cast<std::int64_t>(row));
        }
        else
        {
            kept.push_back(row);
            // The key is copied here because it is moved into keyRows below, which is given
            // repeated rows too.
            groupPositions.emplace(key, counter);
            positions->positionRows.emplace(counter, static_cast<std::int64_t>(row));
            ++counter;
        }
        positions->keyRows.emplace(std::move(key), static_cast<std::int32_t>(row));
    }
    for (std::size_t j = 0; j < keys.size(); ++j)
        CopyColumnRows(*input, keys[j], *output, j, kept);
    // This is the column added after the keys; the reference cast throws if its dictionary does
    // not hold 32-bit integers.
    auto& positionDictionary =
        dynamic_cast<BaseDictionary<std::int32_t>&>(*output->getDictionary(keys.size(), 0));
    // kept and counter grow together, so the group at index k has position 50 + k: the third kept
    // row shows 52. The cell stores the dictionary's code for that number, not the number itself.
    for (std::size_t k = 0; k < kept.size(); ++k)
        output->setSurrogateValue0(keys.size(), k,
                                   positionDictionary.getCodeForValue(static_cast<std::int32_t>(50 + k)));
    positions->Print();
    TraceOperatorTime(start, "-DistinctPos ");
    return outputBlock;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
