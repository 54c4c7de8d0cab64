#pragma once

#include "database/etl/plan/PlanNode.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// The node that removes duplicate rows of its input.
class CDistinctPlanNode final : public CPlanNode
{
public:
    CDistinctPlanNode() : CPlanNode(PlanNodeType::DISTINCT_PLAN_NODE) {}
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
