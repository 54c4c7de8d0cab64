#pragma once

#include <vector>

#include "database/etl/plan/PlanNode.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// Adds the byte form of IP address columns: "bits" describes one column
/// or holds an array of such descriptions.
class CIPAddressPlanNode final : public CPlanNode
{
public:
    CIPAddressPlanNode() : CPlanNode(PlanNodeType::IPADDRESS_PLAN_NODE) {}

    std::vector<ColumnPair> bits;

protected:
    void ParseNodeJson(const Json::Value& definition) override
    {
        const Json::Value value = JsonRequired("bits", definition);
        if (value.isArray())
            bits = ParseSrcDstArray(value);
        else
            bits.push_back(ParseSrcDstJson(value));
    }
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
