/*
 * Computes an equi-join by comparing dictionary codes instead of values, which works only when
 * both columns of a key pair use one dictionary. Init takes the two child operators from the plan
 * node and refuses unsupported join types, while ComputeDomain brings the key dictionaries
 * together. GetNext then checks that they are shared, indexes the right rows by key tuple, looks
 * up each left row and turns the collected row positions into a table. The finished block stays in
 * outputBlock, so later calls return it without joining again.
 */
#include "database/etl/operators/HashJoinOperator.h"

#include "database/etl/operators/HashTable.h"
#include "database/etl/operators/OperatorSupport.h"
#include "database/etl/plan/JoinPlanNode.h"
#include "database/etl/plan/PlanNodeType.h"
#include "database/etl/store/Table.h"
#include "database/etl/store/VTable.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

namespace
{

const char* JoinTypeName(JoinType type)
{
    switch (type)
    {
        case JoinType::INNER_JOIN:
            return "INNER_JOIN";
        case JoinType::LEFT_OUTER_JOIN:
            return "LEFT_OUTER_JOIN";
        case JoinType::RIGHT_OUTER_JOIN:
            return "RIGHT_OUTER_JOIN";
        case JoinType::FULL_OUTER_JOIN:
            return "FULL_OUTER_JOIN";
        case JoinType::LEFT_OUTER_SEMIJOIN:
            return "LEFT_OUTER_SEMIJOIN";
    }
    return "";
}

std::vector<std::string> Sources(const std::vector<ColumnPair>& pairs)
{
    std::vector<std::string> names;
    for (const auto& pair : pairs)
        names.push_back(pair.first);
    return names;
}

}  // namespace

// Column names are first resolved to root names through the plan nodes, then looked up in the
// operators, so op.children must already hold the left child at 0 and the right child at 1, as
// Init leaves them.
void UnifyKeyPairs(COperator& op, const std::vector<std::string>& leftNames,
                   const std::vector<std::string>& rightNames)
{
    const CPlanNode& leftNode = *op.planNode->children.at(0);
    const CPlanNode& rightNode = *op.planNode->children.at(1);
    // Names beyond the end of the shorter list are ignored here; GetNext is where lists of
    // different length are refused.
    for (std::size_t i = 0; i < leftNames.size() && i < rightNames.size(); ++i)
    {
        CColumnDomain left = op.children.at(0)->ComputeDomain(leftNode.GetRootOfColumnName(leftNames[i]));
        CColumnDomain right = op.children.at(1)->ComputeDomain(rightNode.GetRootOfColumnName(rightNames[i]));
        UnifyDomains(op, left, right);
    }
}

void CHashJoinOperator::Init()
{
    planNode->ComputeRoots();
    const auto& node = NodeAs<CJoinPlanNode>(planNode, "CHashJoinOperator::dynamic_cast<>");
    RequireChildCount(node, 2, "CHashJoinOperator::size() != 2");
    // Only the inner and the left outer join are computed; the other types
    // would silently give no rows.
    if (node.joinType != JoinType::INNER_JOIN && node.joinType != JoinType::LEFT_OUTER_JOIN)
        throw std::runtime_error("CHashJoinOperator: node " + nodeName + ": join type " +
                                 JoinTypeName(node.joinType) + " is not supported");
    // The order matters: index 0 is the left input and index 1 the right one for both PullInput
    // and UnifyKeyPairs. Locking the node's reference gives this operator shared ownership of its
    // children.
    m_left = node.children[0]->operatorRef.lock();
    m_right = node.children[1]->operatorRef.lock();
    children.push_back(m_left);
    children.push_back(m_right);
}

CColumnDomain CHashJoinOperator::ComputeDomain(const std::string& columnName)
{
    const auto& node = NodeAs<CJoinPlanNode>(planNode, "CHashJoinOperator::dynamic_cast<>");
    // The key pairs are unified before the lookup, so the domain handed back already reflects the
    // shared dictionaries.
    UnifyKeyPairs(*this, node.leftKeyColumns, node.rightKeyColumns);
    return FindChildDomain(columnName);
}

std::shared_ptr<CBlock> CHashJoinOperator::GetNext(std::int32_t)
{
    if (outputBlock)
        return outputBlock;
    const auto& node = NodeAs<CJoinPlanNode>(planNode, "CHashJoinOperator::dynamic_cast<>");
    const auto left = PullInput(*this, 0);
    const auto right = PullInput(*this, 1);
    if (node.leftKeyColumns.size() != node.rightKeyColumns.size())
        throw std::runtime_error("CHashJoinOperator: different size of join condition");
    const auto leftKeys = ColumnIndexes(*left, node.leftKeyColumns);
    const auto rightKeys = ColumnIndexes(*right, node.rightKeyColumns);
    // Equal codes mean equal values only within one dictionary: code 3 may stand for different
    // texts in two of them. Null cells have code -1 on both sides, so a null key matches other
    // null keys. With no key columns all tuples are empty and equal, which pairs every left row
    // with every right row.
    for (std::size_t i = 0; i < leftKeys.size(); ++i)
        if (left->getDictionaryByName(node.leftKeyColumns[i]) !=
            right->getDictionaryByName(node.rightKeyColumns[i]))
            throw std::runtime_error("Node " + nodeName + ": columns with name '" + node.leftKeyColumns[i] +
                                     "' and '" + node.rightKeyColumns[i] + "' do not share same dicts.");

    // The clocks start after both inputs have been pulled, so the time spent in the children is
    // not counted.
    const std::clock_t operatorStart = std::clock();
    const std::int64_t wallStart = WallNanosecondsNow();
    std::clock_t phaseStart = std::clock();
    JoinHashMultimap map;
    const std::uint64_t rightRows = right->getRowCount();
    for (std::uint64_t row = 0; row < rightRows; ++row)
        map.emplace(MakeKeyTuple(*right, rightKeys, row), static_cast<std::int32_t>(row));
    StatisticsEntry hash = MakeEntry(*this, "hash", "", phaseStart);
    hash.rowCount = rightRows;
    TraceOperatorTime(phaseStart, " -hash: ");

    phaseStart = std::clock();
    std::vector<std::uint64_t> leftPositions;
    std::vector<std::uint64_t> rightPositions;
    // The three vectors run in parallel, one element per output row. If left row 0 matches right
    // rows 2 and 5 and left row 1 matches nothing, an outer join holds left 0, 0, 1, right 2, 5, 0
    // and unmatched false, false, true, with the order of the two matches left to the map.
    std::vector<bool> unmatched;
    const bool outer = node.joinType == JoinType::LEFT_OUTER_JOIN;
    const std::uint64_t leftRows = left->getRowCount();
    for (std::uint64_t row = 0; row < leftRows; ++row)
    {
        const auto range = map.equal_range(MakeKeyTuple(*left, leftKeys, row));
        for (auto match = range.first; match != range.second; ++match)
        {
            leftPositions.push_back(row);
            rightPositions.push_back(static_cast<std::uint64_t>(match->second));
            unmatched.push_back(false);
        }
        if (outer && range.first == range.second)
        {
            leftPositions.push_back(row);
            // The 0 is only a placeholder that keeps the vectors equally long; the copy loop tests
            // unmatched before it would use this position.
            rightPositions.push_back(0);
            unmatched.push_back(true);
        }
    }
    StatisticsEntry probe = MakeEntry(*this, "probe", "", phaseStart);
    probe.rowCount = leftRows;
    TraceOperatorTime(phaseStart, " -probe: ");

    phaseStart = std::clock();
    const auto leftSources = ColumnIndexes(*left, Sources(node.leftColumnPairs));
    const auto rightSources = ColumnIndexes(*right, Sources(node.rightColumnPairs));
    // Output names list the left columns first and then the right ones, in the same order as the
    // source indexes. Right column i is therefore output column leftSources.size() + i, both in
    // the view and in the copied table.
    std::vector<std::string> names;
    for (const auto& pair : node.leftColumnPairs)
        names.push_back(pair.second);
    for (const auto& pair : node.rightColumnPairs)
        names.push_back(pair.second);

    outputBlock = std::make_shared<CBlock>();
    // The view is described by row positions alone, and nothing passed to it marks a right cell as
    // null. It therefore serves inner joins, and outer joins only when the left input has no rows
    // and no null partner can occur.
    if (!outer || leftPositions.empty())
    {
        outputBlock->table = std::make_shared<CVTable>(
            std::vector<std::shared_ptr<AbstractTable>>{left, right},
            std::vector<std::vector<std::uint64_t>>{leftSources, rightSources}, names,
            std::vector<std::vector<std::uint64_t>>{leftPositions, rightPositions});
        StatisticsEntry copy = MakeEntry(*this, "copy", "", phaseStart);
        copy.rowCount = leftPositions.size();
        elapsedMs = static_cast<std::uint64_t>(WallMillisecondsSince(wallStart));
        TraceOperatorTime(phaseStart, " -copy: ");
        TraceOperatorTime(operatorStart, "-OPERATOR: ");
        stepStatistics.push_back(hash);
        stepStatistics.push_back(probe);
        stepStatistics.push_back(copy);
        return outputBlock;
    }

    std::vector<ColumnSpec> specs;
    for (std::size_t i = 0; i < leftSources.size(); ++i)
    {
        // The input's column spec is kept as it is, except for the name the plan gives the output
        // column.
        specs.push_back(left->getColumnSpec(leftSources[i], 0));
        specs.back().description.name = names[i];
    }
    for (std::size_t i = 0; i < rightSources.size(); ++i)
    {
        specs.push_back(right->getColumnSpec(rightSources[i], 0));
        specs.back().description.name = names[leftSources.size() + i];
    }
    auto output = std::make_shared<CTable>(specs);
    outputBlock->table = output;
    for (std::size_t i = 0; i < leftSources.size(); ++i)
        for (std::size_t k = 0; k < leftPositions.size(); ++k)
            CopyCell(*output, *left, leftSources[i], leftPositions[k], i, k);
    for (std::size_t i = 0; i < rightSources.size(); ++i)
    {
        const std::uint64_t column = leftSources.size() + i;
        for (std::size_t k = 0; k < rightPositions.size(); ++k)
        {
            if (unmatched[k])
                output->setNullValue0(column, k);
            else
                CopyCell(*output, *right, rightSources[i], rightPositions[k], column, k);
        }
    }
    return outputBlock;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
