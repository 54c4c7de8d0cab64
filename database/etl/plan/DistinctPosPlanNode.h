#pragma once

#include <cstdint>
#include <vector>

#include <string>

#include "database/etl/plan/PlanNode.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// Distinct rows with a position column "sid".
class CDistinctPosPlanNode final : public CPlanNode
{
public:
    CDistinctPosPlanNode() : CPlanNode(PlanNodeType::DISTINCT_WITH_POSITION_PLAN_NODE) {}

    /// The input column of every "columns" entry, appended by each computation.
    std::vector<std::uint64_t> keyColumnIndexes;

    std::string sid;

protected:
    void ParseNodeJson(const Json::Value& definition) override
    {
        if (!definition.isMember("sid"))
            throw std::runtime_error("CDistinctPosPlanNode::parseFromJson() 01");
        sid = definition["sid"].asString();
    }
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
