/*
 * Stands in the operator tree for an inside-update node: Init checks the node and links its one
 * child, and GetNext hands out a single block to which no table is given here.
 */
#include "database/etl/operators/InsideUpdateOperator.h"

#include "database/etl/operators/OperatorSupport.h"
#include "database/etl/plan/InsideUpdatePlanNode.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

void CInsideUpdateOperator::Init()
{
    NodeAs<CInsideUpdatePlanNode>(planNode, "CInsideUpdateOperator::dynamic_cast<>");
    // The count is checked first because front() on an empty child list is undefined.
    RequireChildCount(*planNode, 1, "CInsideUpdateOperator::size() != 1");
    m_input = planNode->children.front()->operatorRef.lock();
    children.push_back(m_input);
}

std::shared_ptr<CBlock> CInsideUpdateOperator::GetNext(std::int32_t)
{
    // Created on the first call; later calls return the same block.
    if (!outputBlock)
        outputBlock = std::make_shared<CBlock>();
    return outputBlock;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
