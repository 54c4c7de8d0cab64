#pragma once

#include <map>
#include <string>
#include <vector>

#include "database/etl/plan/PlanNode.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// Groups its input by "columns" and computes the aggregates of "agg".
class CAggregationPlanNode final : public CPlanNode
{
public:
    struct RefColumns
    {
        std::string source;
        std::vector<std::string> outputs;
    };

    CAggregationPlanNode() : CPlanNode(PlanNodeType::AGG_PLAN_NODE) {}

    std::vector<std::string> aggSourceColumns;
    std::vector<std::string> aggOutputColumns;
    std::vector<std::string> aggTypes;
    std::vector<RefColumns> aggRefColumns;
    std::map<std::string, std::string> refColumnSources;

protected:
    void ParseNodeJson(const Json::Value& definition) override;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
