/*
 * Maps each plan node type to a function that builds the matching operator. The constructor fills
 * a table indexed by the type's number, and create looks the node's type up there and calls the
 * stored function with the node. Supporting another type takes a number below kPlanNodeTypeCount
 * and a registration in the constructor; the engine's code needs no change.
 */
#include "database/etl/engine/OperatorFactory.h"

#include <stdexcept>

#include "database/etl/operators/DescribeColumnsOperator.h"
#include "database/etl/operators/DiffOperator.h"
#include "database/etl/operators/DimensionOperator.h"
#include "database/etl/operators/Distinct.h"
#include "database/etl/operators/ForeachOperator.h"
#include "database/etl/operators/HashJoinOperator.h"
#include "database/etl/operators/ICUTranslatorEarlyMaterialized.h"
#include "database/etl/operators/IPAddressOperator.h"
#include "database/etl/operators/InsideUpdateOperator.h"
#include "database/etl/operators/LinearAggOp.h"
#include "database/etl/operators/MWJoinOperator.h"
#include "database/etl/operators/ParameterOperator.h"
#include "database/etl/operators/ScanProtoOperator.h"
#include "database/etl/operators/SqlExecOp.h"
#include "database/etl/operators/SqlScanOp.h"
#include "database/etl/operators/SqlUpdateOp.h"
#include "database/etl/operators/SqlWriteOp.h"
#include "database/etl/operators/StatusLogOperator.h"
#include "database/etl/operators/SurrogateKeyOperator.h"
#include "database/etl/operators/TablePrinter.h"
#include "database/etl/operators/UnionOperator.h"
#include "database/etl/operators/UpdateFactOperator.h"
#include "database/etl/plan/Operator.h"
#include "database/etl/plan/PlanNode.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

namespace
{

// Wraps the construction of T in a function of the common Creator type. T must be constructible
// from the shared node pointer and convertible to a shared COperator. The lambda captures nothing,
// so it can be copied along with the factory, and each call makes a new operator.
template <class T>
COperatorFactory::Creator Make()
{
    return [](const std::shared_ptr<CPlanNode>& node) { return std::make_shared<T>(node); };
}

}  // namespace

COperatorFactory::COperatorFactory()
{
    // Runs for every factory constructed, which includes each engine created with the default
    // factory argument.
    RegisterForeachFunctions();
    SetCreator(PlanNodeType::FOREACH_PLAN_NODE, Make<CForeachOperator>());
    SetCreator(PlanNodeType::AGG_PLAN_NODE, Make<CLinearAggOp>());
    SetCreator(PlanNodeType::DIMENSION_PLAN_NODE, Make<CDimensionOperator>());
    SetCreator(PlanNodeType::DISTINCT_PLAN_NODE, Make<CDistinct>());
    // Distinct with position is a type of its own with its own operator class, not an option of
    // the plain distinct node.
    SetCreator(PlanNodeType::DISTINCT_WITH_POSITION_PLAN_NODE, Make<CDistinctWithPos>());
    SetCreator(PlanNodeType::DIFF_PLAN_NODE, Make<CDiffOperator>());
    SetCreator(PlanNodeType::JOIN_PLAN_NODE, Make<CHashJoinOperator>());
    SetCreator(PlanNodeType::MWJOIN_PLAN_NODE, Make<CMWJoinOperator>());
    SetCreator(PlanNodeType::PRINT_PLAN_NODE, Make<CTablePrinter>());
    SetCreator(PlanNodeType::STATUS_PLAN_NODE, Make<CStatusLogOperator>());
    SetCreator(PlanNodeType::UNION_PLAN_NODE, Make<CUnionOperator>());
    SetCreator(PlanNodeType::SURROGATE_KEY_PLAN_NODE, Make<CSurrogateKeyOperator>());
    SetCreator(PlanNodeType::ICU_PLAN_NODE, Make<CICUTranslatorEarlyMaterialized>());
    SetCreator(PlanNodeType::INSIDE_UPDATE_PLAN_NODE, Make<CInsideUpdateOperator>());
    SetCreator(PlanNodeType::UPDATE_FACT_PLAN_NODE, Make<CUpdateFactOperator>());
    SetCreator(PlanNodeType::IPADDRESS_PLAN_NODE, Make<CIPAddressOperator>());
    SetCreator(PlanNodeType::SCAN_PLAN_NODE, Make<CSqlScanOp>());
    SetCreator(PlanNodeType::DESCRIBE_COLUMNS_PLAN_NODE, Make<CDescribeColumnsOperator>());
    SetCreator(PlanNodeType::PARAMETER_PLAN_NODE, Make<CParameterOperator>());
    SetCreator(PlanNodeType::SCAN_PROTO_PLAN_NODE, Make<CScanProtoOperator>());
    SetCreator(PlanNodeType::INSERT_PLAN_NODE, Make<CSqlWriteOp>());
    SetCreator(PlanNodeType::UPDATE_PLAN_NODE, Make<CSqlUpdateOp>());
    SetCreator(PlanNodeType::SQL_EXEC_PLAN_NODE, Make<CSqlExecOp>());
}

// Throws for a type number outside the table as well as for a slot without a creator, so a type
// that was declared but never registered fails here and not with an empty function call. The node
// must not be null, since its type is read first.
std::shared_ptr<COperator> COperatorFactory::create(const std::shared_ptr<CPlanNode>& node) const
{
    // The signed number is checked for being negative before the conversion to an unsigned index,
    // where -1 would become a huge value.
    const auto number = static_cast<std::int32_t>(node->type);
    if (number < 0 || number >= kPlanNodeTypeCount || !m_creators[static_cast<std::size_t>(number)])
        throw std::runtime_error("COperatorFactory::create(): unknown type");
    return m_creators[static_cast<std::size_t>(number)](node);
}

// Replaces whatever creator the type had, so a later registration wins. The engine keeps its own
// factory object, so replacements have to be made before the factory is passed to it.
void COperatorFactory::SetCreator(PlanNodeType type, Creator creator)
{
    // The checked access throws std::out_of_range for a number beyond the table instead of writing
    // past its end.
    m_creators.at(static_cast<std::size_t>(type)) = std::move(creator);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
