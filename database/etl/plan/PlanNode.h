#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <json/value.h>

#include "database/etl/plan/PlanNodeType.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

class COperator;
class CTableManager;

/// A malformed "order" or "blockid" of a node definition.
class CParseError : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

/// One output column of a plan node: its output name, the name it has in
/// the node's input, and its root, the name under which its values enter
/// the plan (empty until the roots are computed).
struct CColumnPlanNode
{
    std::string name;
    std::string src;
    std::string root;
    std::string tag;
};

/// One entry of "usage_parameters": a fragment function of the scan's SQL.
struct UsageParameter
{
    /// (node, column) pairs of a "WHERE_FRAGMENT_FN".
    std::vector<std::pair<std::string, std::string>> nodeColumns;
    std::string fnName;
    Json::Value parameters;
};

/// A dimension's key column and value columns, carried through the graph.
struct DimensionKey
{
    std::string keyColumn;
    std::vector<std::string> valueColumns;

    bool empty() const { return keyColumn.empty() && valueColumns.empty(); }
    bool operator==(const DimensionKey&) const = default;
};

using ColumnPair = std::pair<std::string, std::string>;

/// A node of an ETL plan: its place in the graph, its output columns and
/// what its definition says. The engine names and numbers the node, then
/// calls parseFromJson once; each node type reads its own keys.
class CPlanNode
{
public:
    explicit CPlanNode(PlanNodeType nodeType) : type(nodeType) {}
    virtual ~CPlanNode() = default;
    CPlanNode(const CPlanNode&) = delete;
    CPlanNode& operator=(const CPlanNode&) = delete;

    /// Resolves the root of every output column from the children's roots;
    /// the children's roots must be computed first.
    virtual void ComputeRoots();
    /// The dimension key that all children agree on (empty when they differ).
    virtual DimensionKey CollectDimensionKey();
    /// Passes the key to every child.
    virtual void PropagateDimensionKey(const DimensionKey& key);

    /// Reads one node definition: "order", "blockid", "type", the columns,
    /// the type's own keys and "usage_parameters". Any failure is rethrown
    /// as a runtime error "Node '<type>' <message>".
    void parseFromJson(const Json::Value& definition);

    void AddChild(const std::shared_ptr<CPlanNode>& child, std::int32_t output);

    // JSON helpers; their messages name the node.
    Json::Value JsonRequired(const std::string& key, const Json::Value& object) const;
    std::vector<Json::Value> JsonArray(const std::string& key, const Json::Value& object) const;
    std::vector<Json::Value> JsonArray(const Json::Value& value) const;
    /// The member, or the default (null) when absent.
    Json::Value JsonOptional(const std::string& key, const Json::Value& object,
                             const Json::Value& fallback = Json::Value()) const;
    std::string ToString(const Json::Value& value) const;
    std::vector<std::string> ToString(const std::vector<Json::Value>& values) const;
    std::vector<std::string> parseArrayJson(const Json::Value& value) const;

    // Column descriptions and roots.
    ColumnPair ParseSrcDstJson(const Json::Value& value) const;
    std::vector<ColumnPair> ParseSrcDstArray(const Json::Value& value) const;
    void AddColumn(const std::string& source, const std::string& output);
    void ColumnCheck(const std::string& name) const;
    void ComputeRootsForSingleChild(const std::string& output, const CPlanNode& child);
    const std::string& GetSrcOfColumnName(const std::string& name) const;
    const std::string& GetRootOfColumnName(const std::string& name) const;

    const Json::Value nullValue;
    std::weak_ptr<COperator> operatorRef;
    const PlanNodeType type;
    std::vector<std::shared_ptr<CPlanNode>> children;
    std::vector<std::int32_t> childOutputs;
    std::int32_t id = -1;
    std::string name;
    std::int32_t order = -1;
    std::int32_t blockid = -1;
    std::map<std::string, UsageParameter> usageParameters;
    std::map<std::string, std::shared_ptr<CColumnPlanNode>> columns;
    std::shared_ptr<CTableManager> context;
    std::vector<std::string> srcColumnNames;
    std::vector<std::string> dstColumnNames;
    std::set<std::string> plainColumnNames;
    std::vector<std::string> aliasColumnNames;
    std::vector<std::string> functionColumnNames;
    std::set<std::string> createdColumns;

protected:
    /// The node type's own keys; the base reads none.
    virtual void ParseNodeJson(const Json::Value&) {}
    virtual void OnUsageParameter(const UsageParameter&) {}
    /// The base reads every element as the description of one column.
    virtual void ParseColumnJson(const Json::Value& columnsArray);
    /// "columns" is required and must be an array.
    virtual void ParseColumnsJson(const Json::Value& definition);
    virtual void OnParsed() {}

    /// Every output column from the child, for the nodes with one input per
    /// list of output names.
    void RootsFromChild(const std::vector<std::string>& outputs, const CPlanNode& child);
    /// Fails with the message unless the node has the number of children.
    void RequireChildren(bool enough, const std::string& message) const;

private:
    void ParseCommon(const Json::Value& definition, std::string& typeText);
};

/// Whether the node has the output column, and its root.
bool TryGetRootOfColumnName(const CPlanNode& node, const std::string& name, std::string& root);
/// Whether some output column of the node has the root.
bool HasColumnWithRoot(const CPlanNode& node, const std::string& root, std::string& found);

/// Column descriptions as the dimension node writes them into its sub-plan.
Json::Value ColumnSpecToJson(const ColumnPair& pair);
Json::Value ColumnSpecsToJson(const std::vector<ColumnPair>& pairs);
Json::Value NamesToJson(const std::vector<std::string>& names);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
