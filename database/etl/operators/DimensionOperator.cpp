/*
 * Drives a small plan of inner operators, held by the dimension node, that gives keys to incoming
 * rows. Init creates these operators, links them to their plan nodes and initialises them. The
 * first GetNext pulls three results from them into computedBlocks, and later calls pick from there
 * by block id.
 */
#include "database/etl/operators/DimensionOperator.h"

#include "database/etl/operators/OperatorSupport.h"
#include "database/etl/plan/DiffPlanNode.h"
#include "database/etl/plan/DimensionPlanNode.h"
#include "database/etl/plan/DistinctPlanNode.h"
#include "database/etl/plan/ExecutorEngine.h"
#include "database/etl/plan/ICUPlanNode.h"
#include "database/etl/plan/IPAddressPlanNode.h"
#include "database/etl/plan/JoinPlanNode.h"
#include "database/etl/plan/SurrogateKeyPlanNode.h"
#include "database/etl/plan/UnionPlanNode.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

void CDimensionOperator::Init()
{
    planNode->ComputeRoots();
    auto& node = NodeAs<CDimensionPlanNode>(planNode, "CDimensionOperator::dynamic_cast<>");
    m_dimensionInput = node.children.at(0)->operatorRef.lock();
    m_rowsInput = node.children.at(1)->operatorRef.lock();

    // operatorRef is a weak reference, so the members assigned below hold the created operators
    // for as long as this one lives.
    const auto make = [&](const std::shared_ptr<CPlanNode>& internal)
    {
        auto created = engine->CreateOperator(internal);
        internal->operatorRef = created;
        created->SetEngine(engine);
        return created;
    };
    m_distinctOp = make(node.distinctNode);
    m_diffOp = make(node.diffNode);
    m_surrogateKeyOp = make(node.surrogateKeyNode);
    m_newJoinOp = make(node.newJoinNode);
    m_oldJoinOp = make(node.oldJoinNode);
    if (node.icuMode)
        m_icuOp = make(node.icuNode);
    else if (node.ipMode)
        m_ipOp = make(node.ipNode);
    m_unionOp = make(node.unionNode);
    m_unionDimOp = make(node.unionDimNode);

    // Init runs in a second pass because operators such as CDiffOperator lock their children's
    // operatorRef there, which needs those children created. The ICU and IP entries are null when
    // not in use.
    for (const auto& internal : {m_distinctOp, m_diffOp, m_oldJoinOp, m_surrogateKeyOp, m_icuOp, m_ipOp,
                                 m_newJoinOp, m_unionOp, m_unionDimOp})
        if (internal)
            internal->Init();
    children.push_back(m_dimensionInput);
    children.push_back(m_rowsInput);
}

std::shared_ptr<CBlock> CDimensionOperator::Select(std::int32_t blockId) const
{
    // Ids 1 and 2 select their own block; -1 or 7, for example, gives block 0.
    return computedBlocks[blockId == 1 || blockId == 2 ? static_cast<std::size_t>(blockId) : 0];
}

std::shared_ptr<CBlock> CDimensionOperator::GetNext(std::int32_t blockId)
{
    if (computedBlocks.size() == 3)
        return Select(blockId);
    if (!computedBlocks.empty())
        throw std::runtime_error("CDimensionOperator: invalid blocks size");
    const auto rows = m_unionOp->GetNext(-1);
    // At most one of the ICU and IP operators exists. Without either, the new rows come straight
    // from the surrogate key operator.
    const auto& keyed = m_icuOp ? m_icuOp : (m_ipOp ? m_ipOp : m_surrogateKeyOp);
    const auto newRows = keyed->GetNext(-1);
    const auto allRows = m_unionDimOp->GetNext(-1);
    computedBlocks = {rows, newRows, allRows};
    outputBlock = rows;
    return Select(blockId);
}

CColumnDomain CDimensionOperator::ComputeDomain(const std::string& columnName)
{
    m_unionOp->ComputeDomain(columnName);
    return FindChildDomain(columnName);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
