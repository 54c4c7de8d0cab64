#pragma once

#include "database/etl/plan/PlanNode.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// The node that prints its input; reads no keys of its own.
class CPrintPlanNode final : public CPlanNode
{
public:
    CPrintPlanNode() : CPlanNode(PlanNodeType::PRINT_PLAN_NODE) {}
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
