#pragma once

#include <cstdint>
#include <vector>

#include "database/etl/plan/PlanNode.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// The node that removes duplicate rows of its input.
class CDistinctPlanNode final : public CPlanNode
{
public:
    CDistinctPlanNode() : CPlanNode(PlanNodeType::DISTINCT_PLAN_NODE) {}

    /// The input column of every "columns" entry, appended by each computation.
    std::vector<std::uint64_t> keyColumnIndexes;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
