#pragma once

#include "database/etl/plan/PlanNode.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// Concatenates two or more inputs.
class CUnionPlanNode final : public CPlanNode
{
public:
    CUnionPlanNode() : CPlanNode(PlanNodeType::UNION_PLAN_NODE) {}

    /// At least two children; every column from the first.
    void ComputeRoots() override
    {
        RequireChildren(children.size() >= 2,
                        "CUnionPlanNode::ComputeRoots(): operator require at least 2 child.");
        for (const auto& [columnName, column] : columns)
            ComputeRootsForSingleChild(columnName, *children[0]);
    }
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
