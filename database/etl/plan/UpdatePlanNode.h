#pragma once

#include <string>
#include <vector>

#include "database/etl/plan/PlanNode.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// Updates rows of "tname": the columns' names and aliases, and the
/// (source, target) pairs of the condition.
class CUpdatePlanNode final : public CPlanNode
{
public:
    CUpdatePlanNode() : CPlanNode(PlanNodeType::UPDATE_PLAN_NODE) {}

    std::string tname;
    std::vector<ColumnPair> conditionPairs;

protected:
    void ParseNodeJson(const Json::Value& definition) override;
    void ParseColumnJson(const Json::Value& columnsArray) override;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
