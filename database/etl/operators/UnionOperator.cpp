/*
 * Presents the tables of several inputs as one table. Init collects the child operators,
 * ComputeDomain unifies the column domains across them, and GetNext pulls every input once and
 * builds the view. The view passes on the inputs' stored codes, so a code must mean the same value
 * in every input; GetNext checks this before it builds anything.
 */
#include "database/etl/operators/UnionOperator.h"

#include "database/etl/operators/OperatorSupport.h"
#include "database/etl/plan/UnionPlanNode.h"
#include "database/etl/store/HTable.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

void CUnionOperator::Init()
{
    planNode->ComputeRoots();
    const auto& node = NodeAs<CUnionPlanNode>(planNode, "CUnionPlanNode::dynamic_cast<>");
    if (node.children.size() < 2)
        throw std::runtime_error("CUnionOperator::size() < 1");
    // The order of inputs follows the node's children, because ComputeDomain uses one index for
    // both lists.
    for (const auto& child : node.children)
    {
        inputs.push_back(child->operatorRef.lock());
        children.push_back(inputs.back());
    }
}

CColumnDomain CUnionOperator::ComputeDomain(const std::string& columnName)
{
    // All union columns are unified, not just the requested one, each later input against the
    // first input's domain.
    for (const auto& name : planNode->srcColumnNames)
    {
        CColumnDomain common =
            inputs.at(0)->ComputeDomain(planNode->children.at(0)->GetRootOfColumnName(name));
        for (std::size_t j = 1; j < inputs.size(); ++j)
        {
            CColumnDomain other =
                inputs[j]->ComputeDomain(planNode->children.at(j)->GetRootOfColumnName(name));
            UnifyDomains(*this, common, other);
        }
    }
    return FindChildDomain(columnName);
}

std::shared_ptr<CBlock> CUnionOperator::GetNext(std::int32_t)
{
    if (outputBlock)
        return outputBlock;
    std::vector<std::shared_ptr<AbstractTable>> tables;
    for (std::size_t j = 0; j < inputs.size(); ++j)
        tables.push_back(PullInput(*this, j));
    const auto& node = NodeAs<CUnionPlanNode>(planNode, "CUnionPlanNode::dynamic_cast<>");
    // The test compares dictionary objects, not contents: two equal but separate dictionaries are
    // refused.
    for (const auto& name : node.srcColumnNames)
        for (std::size_t j = 1; j < tables.size(); ++j)
            if (tables[0]->getDictionaryByName(name) != tables[j]->getDictionaryByName(name))
                throw std::runtime_error("Columns with name '" + name + "' and '" + name +
                                         "' do not share same dicts. Node: " + node.name);
    const std::int64_t wallStart = WallNanosecondsNow();
    std::vector<std::vector<std::uint64_t>> columnMaps;
    // Each table gets its own map, since the same name may stand at different positions in
    // different inputs.
    for (const auto& table : tables)
        columnMaps.push_back(ColumnIndexes(*table, node.srcColumnNames));
    outputBlock = std::make_shared<CBlock>();
    outputBlock->table = std::make_shared<CHTable>(tables, columnMaps, node.srcColumnNames);
    elapsedMs = static_cast<std::uint64_t>(WallMillisecondsSince(wallStart));
    return outputBlock;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
