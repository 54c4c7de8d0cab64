/*
 * Declares a fact-update node that keeps its left and right column names in separate lists, filled
 * by ParseNodeJson through one shared helper.
 */
#pragma once

#include <string>
#include <vector>

#include "database/etl/plan/PlanNode.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// Updates fact rows: "lcolumns", "rcolumns" and "on"; reads no "columns".
class CUpdateFactPlanNode final : public CPlanNode
{
public:
    CUpdateFactPlanNode() : CPlanNode(PlanNodeType::UPDATE_FACT_PLAN_NODE) {}

    std::vector<std::string> leftColumns;
    std::vector<std::string> rightColumns;
    std::string onColumn;

protected:
    void ParseNodeJson(const Json::Value& definition) override;
    // Left empty so that a definition without "columns" parses; PRINT_PLAN_NODE, by contrast,
    // fails without that key.
    void ParseColumnsJson(const Json::Value&) override {}

private:
    std::vector<std::string> parseOneColumnsJson(const std::string& key, const Json::Value& definition) const;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
