#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "database/etl/plan/PlanNode.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// Joins one fact input with two or more dimension inputs in a star. The
/// inputs are the present keys "1" to "10", numbered 0, 1, ... in key order;
/// input i is child i.
class CMWJoinPlanNode final : public CPlanNode
{
public:
    struct DimensionJoin
    {
        std::uint64_t input = 0;
        std::string key;
        std::vector<std::string> factKeyColumns;
        std::vector<std::string> dimensionKeyColumns;
    };

    CMWJoinPlanNode() : CPlanNode(PlanNodeType::MWJOIN_PLAN_NODE) {}

    /// One child per input; fails naming the node when children are missing.
    void ComputeRoots() override;

    std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> clauseKeyColumns;
    std::vector<std::vector<ColumnPair>> inputColumnPairs;
    std::vector<std::pair<std::string, std::string>> clauseInputs;
    std::map<std::string, std::uint64_t> inputIndexByKey;
    std::uint64_t factInput = 0;
    std::map<std::uint64_t, DimensionJoin> dimensionJoins;

protected:
    void ParseNodeJson(const Json::Value& definition) override;
    void ParseColumnsJson(const Json::Value&) override {}
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
