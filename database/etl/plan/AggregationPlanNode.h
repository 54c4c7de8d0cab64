#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "database/etl/plan/PlanNode.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

class CAggregate;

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
    /// What each computation appends: the input column of every "columns"
    /// entry and the aggregate objects of "agg", in order.
    std::vector<std::uint64_t> keyColumnIndexes;
    std::vector<std::shared_ptr<CAggregate>> aggregates;

protected:
    void ParseNodeJson(const Json::Value& definition) override;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
