#pragma once

#include "database/etl/plan/PlanNode.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// The node that updates rows inside the database; reads no keys of its own.
class CInsideUpdatePlanNode final : public CPlanNode
{
public:
    CInsideUpdatePlanNode() : CPlanNode(PlanNodeType::INSIDE_UPDATE_PLAN_NODE) {}
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
