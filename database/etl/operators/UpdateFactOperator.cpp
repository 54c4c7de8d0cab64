/*
 * Builds a table that has the selected columns of two inputs but receives no rows here. Init
 * checks the node and keeps its two child operators; GetNext runs both, takes column descriptions
 * from their tables and caches the block for later calls.
 */
#include "database/etl/operators/UpdateFactOperator.h"

#include "database/etl/operators/OperatorSupport.h"
#include "database/etl/plan/UpdateFactPlanNode.h"
#include "database/etl/store/Table.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

void CUpdateFactOperator::Init()
{
    // The result is not needed: the call serves as an early check of the node's type.
    NodeAs<CUpdateFactPlanNode>(planNode, "CUpdateFactPlanNode::dynamic_cast<>");
    RequireChildCount(*planNode, 2,
                      "CUpdateFactPlanNode::size() != 2. size:" + std::to_string(planNode->children.size()));
    m_left = planNode->children[0]->operatorRef.lock();
    m_right = planNode->children[1]->operatorRef.lock();
    children.push_back(m_left);
    children.push_back(m_right);
}

std::shared_ptr<CBlock> CUpdateFactOperator::GetNext(std::int32_t)
{
    if (outputBlock)
        return outputBlock;
    const auto& node = NodeAs<CUpdateFactPlanNode>(planNode, "CUpdateFactPlanNode::dynamic_cast<>");
    outputBlock = std::make_shared<CBlock>();
    const auto left = m_left->GetNext(-1)->table;
    const auto right = m_right->GetNext(-1)->table;
    // The order of this list is the column order of the new table, so left columns must be added
    // before right ones.
    std::vector<ColumnDescription> descriptions;
    for (const auto& name : node.leftColumns)
        descriptions.push_back(
            left->getColumnDescription(static_cast<std::uint64_t>(left->getColumnIndex(name)), 0));
    for (const auto& name : node.rightColumns)
        descriptions.push_back(
            right->getColumnDescription(static_cast<std::uint64_t>(right->getColumnIndex(name)), 0));
    outputBlock->table = std::make_shared<CTable>(descriptions);
    return outputBlock;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
