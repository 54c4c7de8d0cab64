#include "database/etl/plan/PlanNodeFactory.h"

#include <array>
#include <stdexcept>

#include "database/etl/plan/AggregationPlanNode.h"
#include "database/etl/plan/DescribeColumnsPlanNode.h"
#include "database/etl/plan/DiffPlanNode.h"
#include "database/etl/plan/DimensionPlanNode.h"
#include "database/etl/plan/DistinctPlanNode.h"
#include "database/etl/plan/DistinctPosPlanNode.h"
#include "database/etl/plan/ForeachPlanNode.h"
#include "database/etl/plan/ICUPlanNode.h"
#include "database/etl/plan/IPAddressPlanNode.h"
#include "database/etl/plan/InsertPlanNode.h"
#include "database/etl/plan/InsideUpdatePlanNode.h"
#include "database/etl/plan/JoinPlanNode.h"
#include "database/etl/plan/MWJoinPlanNode.h"
#include "database/etl/plan/ParameterPlanNode.h"
#include "database/etl/plan/PrintPlanNode.h"
#include "database/etl/plan/ScanPlanNode.h"
#include "database/etl/plan/SqlExecPlanNode.h"
#include "database/etl/plan/SurrogateKeyPlanNode.h"
#include "database/etl/plan/UnionPlanNode.h"
#include "database/etl/plan/UpdateFactPlanNode.h"
#include "database/etl/plan/UpdatePlanNode.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{
namespace
{

constexpr std::array<const char*, kPlanNodeTypeCount> kTypeTexts = {"SCAN_PLAN_NODE",
                                                                    "SCAN_PROTO_PLAN_NODE",
                                                                    "AGG_PLAN_NODE",
                                                                    "ICU_PLAN_NODE",
                                                                    "DISTINCT_PLAN_NODE",
                                                                    "DISTINCT_WITH_POSITION_PLAN_NODE",
                                                                    "DIFF_PLAN_NODE",
                                                                    "SURROGATE_KEY_PLAN_NODE",
                                                                    "PRINT_PLAN_NODE",
                                                                    "INSIDE_UPDATE_PLAN_NODE",
                                                                    "INSERT_PLAN_NODE",
                                                                    "UPDATE_FACT_PLAN_NODE",
                                                                    "UPDATE_PLAN_NODE",
                                                                    "JOIN_PLAN_NODE",
                                                                    "MWJOIN_PLAN_NODE",
                                                                    "SQL_EXEC_PLAN_NODE",
                                                                    "DESCRIBE_COLUMNS_PLAN_NODE",
                                                                    "FOREACH_PLAN_NODE",
                                                                    "PARAMETER_PLAN_NODE",
                                                                    "UNION_PLAN_NODE",
                                                                    "STATUS_PLAN_NODE",
                                                                    "DIMENSION_PLAN_NODE",
                                                                    "IPADDRESS_PLAN_NODE"};

}  // namespace

std::string PlanNodeTypeToSting(PlanNodeType type)
{
    const auto number = static_cast<std::int32_t>(type);
    if (number < 0 || number >= kPlanNodeTypeCount)
        throw std::runtime_error("PlanNodeTypeToSting");
    return kTypeTexts[static_cast<std::size_t>(number)];
}

PlanNodeType PlanNodeTypeNumberFromString(const std::string& text)
{
    for (std::size_t i = 0; i < kTypeTexts.size(); ++i)
        if (text == kTypeTexts[i])
            return static_cast<PlanNodeType>(i);
    throw std::runtime_error("PlanNodeTypeFromString");
}

std::shared_ptr<CPlanNode> PlanNodeTypeFromString(const std::string& text)
{
    return CPlanNodeFactory::create(PlanNodeTypeNumberFromString(text));
}

std::shared_ptr<CPlanNode> CPlanNodeFactory::create(PlanNodeType type)
{
    switch (type)
    {
        case PlanNodeType::SCAN_PLAN_NODE:
            return std::make_shared<CScanPlanNode>();
        case PlanNodeType::SCAN_PROTO_PLAN_NODE:
            return std::make_shared<CScanProtoPlanNode>();
        case PlanNodeType::AGG_PLAN_NODE:
            return std::make_shared<CAggregationPlanNode>();
        case PlanNodeType::ICU_PLAN_NODE:
            return std::make_shared<CICUPlanNode>();
        case PlanNodeType::DISTINCT_PLAN_NODE:
            return std::make_shared<CDistinctPlanNode>();
        case PlanNodeType::DISTINCT_WITH_POSITION_PLAN_NODE:
            return std::make_shared<CDistinctPosPlanNode>();
        case PlanNodeType::DIFF_PLAN_NODE:
            return std::make_shared<CDiffPlanNode>();
        case PlanNodeType::SURROGATE_KEY_PLAN_NODE:
            return std::make_shared<CSurrogateKeyPlanNode>();
        case PlanNodeType::PRINT_PLAN_NODE:
            return std::make_shared<CPrintPlanNode>();
        case PlanNodeType::INSIDE_UPDATE_PLAN_NODE:
            return std::make_shared<CInsideUpdatePlanNode>();
        case PlanNodeType::INSERT_PLAN_NODE:
            return std::make_shared<CInsertPlanNode>();
        case PlanNodeType::UPDATE_FACT_PLAN_NODE:
            return std::make_shared<CUpdateFactPlanNode>();
        case PlanNodeType::UPDATE_PLAN_NODE:
            return std::make_shared<CUpdatePlanNode>();
        case PlanNodeType::JOIN_PLAN_NODE:
            return std::make_shared<CJoinPlanNode>();
        case PlanNodeType::MWJOIN_PLAN_NODE:
            return std::make_shared<CMWJoinPlanNode>();
        case PlanNodeType::SQL_EXEC_PLAN_NODE:
            return std::make_shared<CSqlExecPlanNode>();
        case PlanNodeType::DESCRIBE_COLUMNS_PLAN_NODE:
            return std::make_shared<CDescribeColumnsPlanNode>();
        case PlanNodeType::FOREACH_PLAN_NODE:
            return std::make_shared<CForeachPlanNode>();
        case PlanNodeType::PARAMETER_PLAN_NODE:
            return std::make_shared<CParameterPlanNode>();
        case PlanNodeType::UNION_PLAN_NODE:
            return std::make_shared<CUnionPlanNode>();
        case PlanNodeType::STATUS_PLAN_NODE:
            return std::make_shared<CStatusPlanNode>();
        case PlanNodeType::DIMENSION_PLAN_NODE:
            return std::make_shared<CDimensionPlanNode>();
        case PlanNodeType::IPADDRESS_PLAN_NODE:
            return std::make_shared<CIPAddressPlanNode>();
    }
    throw std::runtime_error("CPlanNodeFactory::create(PlanNodeType type)");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
