#pragma once

#include "database/etl/plan/PlanNode.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// The node that describes the columns of its input.
class CDescribeColumnsPlanNode final : public CPlanNode
{
public:
    CDescribeColumnsPlanNode() : CPlanNode(PlanNodeType::DESCRIBE_COLUMNS_PLAN_NODE) {}
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
