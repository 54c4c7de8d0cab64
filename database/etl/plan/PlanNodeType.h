#pragma once

#include <cstdint>
#include <string>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// The node types of an ETL plan; the text form is a node's "type".
enum class PlanNodeType : std::int32_t
{
    SCAN_PLAN_NODE = 0,
    SCAN_PROTO_PLAN_NODE = 1,
    AGG_PLAN_NODE = 2,
    ICU_PLAN_NODE = 3,
    DISTINCT_PLAN_NODE = 4,
    DISTINCT_WITH_POSITION_PLAN_NODE = 5,
    DIFF_PLAN_NODE = 6,
    SURROGATE_KEY_PLAN_NODE = 7,
    PRINT_PLAN_NODE = 8,
    INSIDE_UPDATE_PLAN_NODE = 9,
    INSERT_PLAN_NODE = 10,
    UPDATE_FACT_PLAN_NODE = 11,
    UPDATE_PLAN_NODE = 12,
    JOIN_PLAN_NODE = 13,
    MWJOIN_PLAN_NODE = 14,
    SQL_EXEC_PLAN_NODE = 15,
    DESCRIBE_COLUMNS_PLAN_NODE = 16,
    FOREACH_PLAN_NODE = 17,
    PARAMETER_PLAN_NODE = 18,
    UNION_PLAN_NODE = 19,
    STATUS_PLAN_NODE = 20,
    DIMENSION_PLAN_NODE = 21,
    IPADDRESS_PLAN_NODE = 22,
};

inline constexpr std::int32_t kPlanNodeTypeCount = 23;

/// The "type" text of a node type; "PlanNodeTypeToSting" outside 0 to 22.
std::string PlanNodeTypeToSting(PlanNodeType type);
/// The node type of a "type" text (exact); "PlanNodeTypeFromString" for any other.
PlanNodeType PlanNodeTypeNumberFromString(const std::string& text);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
