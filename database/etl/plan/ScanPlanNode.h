#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "database/etl/plan/PlanNode.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// A leaf that reads rows with an SQL query over "table".
class CScanPlanNode : public CPlanNode
{
public:
    CScanPlanNode() : CPlanNode(PlanNodeType::SCAN_PLAN_NODE) {}

    /// Every column's root is its source name.
    void ComputeRoots() override;
    /// Keeps the key when the node has a dimension filter; never passes it on.
    void PropagateDimensionKey(const DimensionKey& key) override;

    std::map<std::string, std::string> columnDictionaries;
    std::map<std::string, std::string> columnTypes;
    std::string sql;
    std::string sqlJoin;
    std::string table;
    /// (function name, the whole "scalars" element) in plan order.
    std::vector<std::pair<std::string, Json::Value>> scalars;
    std::string dimensionKeyColumn;
    std::vector<std::string> dimensionValueColumns;
    bool hasDimensionFilter = false;
    std::vector<std::string> duplicateValues;
    std::vector<std::string> duplicateKeys;

protected:
    explicit CScanPlanNode(PlanNodeType nodeType) : CPlanNode(nodeType) {}
    void ParseNodeJson(const Json::Value& definition) override;
    void ParseColumnJson(const Json::Value& columnsArray) override;
    void OnUsageParameter(const UsageParameter& parameter) override;
};

/// A leaf that takes the received logs of the log type of "table".
class CScanProtoPlanNode final : public CScanPlanNode
{
public:
    CScanProtoPlanNode() : CScanPlanNode(PlanNodeType::SCAN_PROTO_PLAN_NODE) {}

    /// Every column's root is its output name.
    void ComputeRoots() override;
};

/// The "scalars" list of the scan and insert nodes: each element needs
/// "name" and "column".
std::vector<std::pair<std::string, Json::Value>> ParseScalars(const CPlanNode& node,
                                                              const Json::Value& definition);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
