/*
 * Computes an anti-join on dictionary codes: a left row is kept when its key tuple is absent from
 * a hash set built over the right input. The first GetNext pulls the left side, may use its rows
 * to hang a key filter on the right child, and then pulls the right side. Both columns of a key
 * pair must share one dictionary before keys are compared, since codes from different dictionaries
 * say nothing about equal values. The result is cached in outputBlock, so later calls repeat no
 * work.
 */
#include "database/etl/operators/DiffOperator.h"

#include <boost/unordered_set.hpp>

#include "database/etl/imprint/MemoryTableImprintManager.h"
#include "database/etl/invoker/DimensionTableImprints.h"
#include "database/etl/operators/CellCopy.h"
#include "database/etl/operators/HashJoinOperator.h"
#include "database/etl/operators/HashTable.h"
#include "database/etl/operators/ImprintOnDiff.h"
#include "database/etl/operators/OperatorSupport.h"
#include "database/etl/plan/DiffPlanNode.h"
#include "database/etl/plan/ExecutorEngine.h"
#include "database/etl/plan/ScanPlanNode.h"
#include "database/etl/store/Table.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

// Collects the fingerprints of the left rows, asks the imprint which keys go with them and leaves
// those keys on the right child. It must run before that child is pulled. The early returns set no
// filter.
void CDiffOperator::PushDownImprintFilter(const CDiffPlanNode& node,
                                          const std::shared_ptr<AbstractTable>& left)
{
    // A right child that is not a scan leaves the table name empty, which ends the method further
    // down.
    const auto* scan = dynamic_cast<const CScanPlanNode*>(node.children.at(1).get());
    const std::string tableName = scan != nullptr ? scan->table : std::string();
    const auto imprints = GetResource<CDimensionTableImprints>(*engine, "dimFingerprint");
    const auto imprint = FindImprint(*imprints, tableName);

    CImprintOnDiff fingerprints(left, {node.dimensionKeyColumn, node.dimensionValueColumns});
    if (!node.dimensionKeyColumn.empty() || !node.dimensionValueColumns.empty())
    {
        if (fingerprints.AllColumnsPresent())
            fingerprints.TakePositions();
        else
            LogEtlError("CImprintOnDiff: cannotFindDimColumnInColumns -> INVALID");
    }
    if (!imprint || tableName.empty())
        return;
    // A table that fails this test is logged, but the filter is still built.
    if (!IsTextDimensionTable(tableName))
        LogEtlError("CImprintOnDiff: unknown imprint to table: " + imprint->name + ".");
    if (!fingerprints.valid || imprint->PairCount() == 0)
        return;
    boost::unordered_set<std::int32_t> values;
    for (std::uint64_t row = 0; row < left->getRowCount(); ++row)
        values.insert(static_cast<std::int32_t>(fingerprints.RowFingerprint(row)));
    auto keys = SelectImprintKeys(*imprint, values);
    if (keys.empty())
        return;
    auto filter = std::make_shared<COperatorPushDownFilter>();
    filter->keys = std::move(keys);
    children.at(1)->pushDownFilter = filter;
}

void CDiffOperator::Init()
{
    planNode->ComputeRoots();
    const auto& node = NodeAs<CDiffPlanNode>(planNode, "CDiffOperator::dynamic_cast<>");
    // lock() gives null for a child whose operator does not exist, so the child operators must be
    // created before Init runs.
    m_left = node.children.at(0)->operatorRef.lock();
    m_right = node.children.at(1)->operatorRef.lock();
    children.push_back(m_left);
    children.push_back(m_right);
}

CColumnDomain CDiffOperator::ComputeDomain(const std::string& columnName)
{
    const auto& node = NodeAs<CDiffPlanNode>(planNode, "CDiffPlanNode::dynamic_cast<>");
    UnifyKeyPairs(*this, node.diffKeys, node.diffValues);
    return FindChildDomain(columnName);
}

std::shared_ptr<CBlock> CDiffOperator::GetNext(std::int32_t)
{
    if (outputBlock)
        return outputBlock;
    const auto& node = NodeAs<CDiffPlanNode>(planNode, "CDiffPlanNode::dynamic_cast<>");
    // The left side comes first because its rows decide the filter; once the right child has been
    // pulled, a filter would come too late.
    const auto leftBlock = children.at(0)->GetNext(planNode->childOutputs.at(0));
    const auto left = leftBlock->table;
    if (engine != nullptr && engine->ImprintsEnabled())
        PushDownImprintFilter(node, left);
    const auto right = PullInput(*this, 1);
    const std::int64_t wallStart = WallNanosecondsNow();

    for (std::size_t i = 0; i < node.diffKeys.size(); ++i)
    {
        const std::string& a = node.diffKeys[i];
        const std::string& b = node.diffValues[i];
        const std::string message =
            "Columns with name '" + a + "' and '" + b + "' do not share same dicts. Node: " + node.name;
        if (left->getDictionaryByName(a) != right->getDictionaryByName(b))
        {
            // A side without rows holds no codes, so it can take over the other side's dictionary;
            // if both are empty, the left takes the right's. With rows on both sides the codes
            // cannot be compared, and the run stops.
            if (left->getRowCount() == 0)
                left->setDictionaryByName(a, right->getDictionaryByName(b));
            else if (right->getRowCount() != 0)
                throw std::runtime_error(message);
            else
                right->setDictionaryByName(b, left->getDictionaryByName(a));
        }
        if (left->getDictionaryByName(a) != right->getDictionaryByName(b))
            throw std::runtime_error(message);
    }
    const auto rightKeys = ColumnIndexes(*right, node.diffValues);
    const auto leftKeys = ColumnIndexes(*left, node.diffKeys);

    std::vector<std::uint64_t> selected;
    const std::uint64_t leftRows = left->getRowCount();
    const std::uint64_t rightRows = right->getRowCount();
    // Right keys {3, 5} and left keys 3, 4, 5, 4 select left rows 1 and 3. Repeated left rows are
    // kept, as they are tested one by one.
    if (leftRows != 0 && rightRows != 0)
    {
        std::clock_t start = std::clock();
        boost::unordered_set<KeyTuple, KeyTupleHash> known;
        known.reserve(rightRows);
        for (std::uint64_t row = 0; row < rightRows; ++row)
            known.insert(MakeKeyTuple(*right, rightKeys, row));
        StatisticsEntry hash = MakeEntry(*this, "hash", "h", start);
        hash.rowCount = rightRows;
        stepStatistics.push_back(hash);
        start = std::clock();
        for (std::uint64_t row = 0; row < leftRows; ++row)
            if (known.count(MakeKeyTuple(*left, leftKeys, row)) == 0)
                selected.push_back(row);
        StatisticsEntry probe = MakeEntry(*this, "probe", "f", start);
        probe.rowCount = leftRows;
        stepStatistics.push_back(probe);
    }
    else if (leftRows != 0)
    {
        // With an empty right side nothing can match, so the whole left side passes without
        // hashing. An empty left side leaves the selection empty.
        selected.reserve(leftRows);
        for (std::uint64_t row = 0; row < leftRows; ++row)
            selected.push_back(row);
    }

    const std::clock_t copyStart = std::clock();
    outputBlock = std::make_shared<CBlock>();
    auto output = std::make_shared<CTable>(*left);
    outputBlock->table = output;
    outputBlock->hashTable = leftBlock->hashTable;
    for (std::uint64_t column = 0; column < left->getColumnCount(); ++column)
        CopyColumnRows(*left, column, *output, column, selected);
    StatisticsEntry copy = MakeEntry(*this, "copy", "c", copyStart);
    copy.rowCount = output->getRowCount();
    stepStatistics.push_back(copy);
    elapsedMs = static_cast<std::uint64_t>(WallMillisecondsSince(wallStart));
    return outputBlock;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
