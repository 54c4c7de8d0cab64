#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/etl/plan/PlanNode.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

enum class JoinType : std::int32_t
{
    INNER_JOIN = 0,
    LEFT_OUTER_JOIN = 1,
    RIGHT_OUTER_JOIN = 2,
    FULL_OUTER_JOIN = 3,
    LEFT_OUTER_SEMIJOIN = 4,
};

/// "JoinTypeFromString" for any text but the five names.
JoinType JoinTypeFromString(const std::string& text);

/// Joins its left (child 0) and right (child 1) input on equal key
/// columns; its output columns come from "left_columns" and "right_columns".
class CJoinPlanNode final : public CPlanNode
{
public:
    CJoinPlanNode() : CPlanNode(PlanNodeType::JOIN_PLAN_NODE) {}

    void ComputeRoots() override;

    std::vector<std::string> leftKeyColumns;
    std::vector<std::string> rightKeyColumns;
    std::vector<ColumnPair> leftColumnPairs;
    std::vector<ColumnPair> rightColumnPairs;
    JoinType joinType = JoinType::INNER_JOIN;

protected:
    void ParseNodeJson(const Json::Value& definition) override;
    void ParseColumnsJson(const Json::Value&) override {}
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
