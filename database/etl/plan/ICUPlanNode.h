#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "database/etl/plan/PlanNode.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// Adds locale sort keys of text columns and a language-bits column.
class CICUPlanNode final : public CPlanNode
{
public:
    CICUPlanNode() : CPlanNode(PlanNodeType::ICU_PLAN_NODE) {}

    /// Source column -> sort-key column.
    std::map<std::string, std::string> translations;
    /// Source column -> translated flag, false after the parse.
    std::map<std::string, bool> translationFlags;
    std::string lbits;
    std::string ltype;
    std::string translateAll;
    std::vector<std::string> lbitsOptions;
    /// What the translation operator works out: (input column, keep flag)
    /// per translated column, and the columns passed through.
    std::vector<std::pair<std::int32_t, bool>> icuColumns;
    std::vector<std::string> passThroughNames;
    std::vector<std::int32_t> passThroughIndexes;

protected:
    void ParseNodeJson(const Json::Value& definition) override;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
