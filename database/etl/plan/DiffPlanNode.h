#pragma once

#include <string>
#include <vector>

#include "database/etl/plan/PlanNode.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// Compares a new row set (child 0) with an old one (child 1) on the
/// "diff" columns.
class CDiffPlanNode : public CPlanNode
{
public:
    CDiffPlanNode() : CPlanNode(PlanNodeType::DIFF_PLAN_NODE) {}

    /// Exactly two children; every column from the first.
    void ComputeRoots() override;

    std::vector<std::string> diffKeys;
    std::vector<std::string> diffValues;
    std::string fn;
    /// The key of the dimension whose sub-plan the node belongs to.
    std::string dimensionKeyColumn;
    std::vector<std::string> dimensionValueColumns;

protected:
    explicit CDiffPlanNode(PlanNodeType nodeType) : CPlanNode(nodeType) {}
    void ParseNodeJson(const Json::Value& definition) override;
};

/// The status-log node: a diff whose rows are logged.
class CStatusPlanNode final : public CDiffPlanNode
{
public:
    CStatusPlanNode() : CDiffPlanNode(PlanNodeType::STATUS_PLAN_NODE) {}
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
