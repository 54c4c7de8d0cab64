#pragma once

#include <string>
#include <utility>
#include <vector>

#include "database/etl/plan/PlanNode.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// Writes its input into "tname"; its columns are (source, target) pairs,
/// not output columns.
class CInsertPlanNode final : public CPlanNode
{
public:
    CInsertPlanNode() : CPlanNode(PlanNodeType::INSERT_PLAN_NODE) {}

    /// The children's common key, which the node keeps.
    DimensionKey CollectDimensionKey() override;

    std::string tname;
    std::vector<ColumnPair> columnPairs;
    std::vector<std::pair<std::string, Json::Value>> scalars;
    std::string dimensionKeyColumn;
    std::vector<std::string> dimensionValueColumns;

protected:
    void ParseNodeJson(const Json::Value& definition) override;
    void ParseColumnJson(const Json::Value& columnsArray) override;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
