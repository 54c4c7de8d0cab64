/*
 * Parses plan nodes from JSON, resolves output columns to their roots and passes dimension keys
 * through the tree. parseFromJson runs a fixed sequence into which derived classes plug: columns
 * first, then the node's own keys, the usage parameters and a closing hook. AddColumn fills the
 * column map that the root functions read. ComputeRoots looks only one level down, so it has to
 * run on the children before their parent. The JSON helpers throw on a wrong shape, and the
 * ColumnSpec functions write pairs back to JSON.
 */
#include "database/etl/plan/PlanNode.h"

#include <limits>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{
namespace
{

/// An integral JSON number in the 32-bit range (10 and 10.0, not 10.5 or "10").
bool IsInt32(const Json::Value& value)
{
    return value.isInt();
}

}  // namespace

void CPlanNode::AddChild(const std::shared_ptr<CPlanNode>& child, std::int32_t output)
{
    // children and childOutputs stay parallel: entry i of the second belongs to child i.
    children.push_back(child);
    childOutputs.push_back(output);
}

void CPlanNode::parseFromJson(const Json::Value& definition)
{
    // Declared outside the try so that the handler can name the type; it is still empty if the
    // failure comes before "type" is read.
    std::string typeText;
    try
    {
        ParseCommon(definition, typeText);
    }
    catch (const std::exception& error)
    {
        throw std::runtime_error("Node '" + typeText + "' " + error.what());
    }
}

void CPlanNode::ParseCommon(const Json::Value& definition, std::string& typeText)
{
    // Missing and null both leave the member as it was; 10.0 is accepted and becomes 10.
    const Json::Value orderValue = JsonOptional("order", definition);
    if (!orderValue.isNull())
    {
        if (!IsInt32(orderValue))
            throw CParseError("CPlanNode::ParseOrder: order is not integer");
        order = orderValue.asInt();
    }
    const Json::Value blockValue = JsonOptional("blockid", definition);
    if (!blockValue.isNull())
    {
        if (!IsInt32(blockValue))
            throw CParseError("CPlanNode::ParseBlockid: blockid is not integer");
        blockid = blockValue.asInt();
    }
    typeText = definition.get("type", Json::Value("")).asString();
    if (typeText != PlanNodeTypeToSting(type))
        throw std::runtime_error("CPlanNode::parseFromJson() 01");

    // Columns come first, so ParseNodeJson can build on them, and a name it adds again is caught
    // by AddColumn.
    ParseColumnsJson(definition);
    ParseNodeJson(definition);

    if (definition.isMember("usage_parameters"))
    {
        for (const Json::Value& element : JsonArray("usage_parameters", definition))
        {
            if (!element.isObject())
                throw std::runtime_error("usage_parameters is neither object nor string");
            UsageParameter parameter;
            const std::string parameterName = ToString(JsonRequired("name", element));
            // Called only for its checks; the JSON value itself is kept below.
            JsonArray("parameters", element);
            parameter.parameters = element["parameters"];
            parameter.fnName = ToString(JsonRequired("fnName", element));
            // Only this function has its parameters split into pairs: {"node": "N1", "column":
            // "ID"} becomes ("N1", "ID"), and {} is skipped.
            if (parameter.fnName == "WHERE_FRAGMENT_FN")
            {
                for (const Json::Value& item : parameter.parameters)
                {
                    if (!item.isObject())
                        throw std::runtime_error("CPlanNode::parseFromJson(): parameter is not object");
                    if (item.empty())
                        continue;
                    const std::string node = ToString(JsonRequired("node", item));
                    const std::string column = ToString(JsonRequired("column", item));
                    parameter.nodeColumns.emplace_back(node, column);
                }
            }
            // Has to precede the move, which takes the contents out of parameter. A repeated name
            // replaces the earlier entry, yet the hook has run for both.
            OnUsageParameter(parameter);
            usageParameters[parameterName] = std::move(parameter);
        }
    }
    // Runs last, when columns, own keys and usage parameters are all in place.
    OnParsed();
}

void CPlanNode::ParseColumnsJson(const Json::Value& definition)
{
    if (!definition.isMember("columns"))
        throw std::runtime_error("CPrintPlanNode::parseFromJson() 02");
    const Json::Value& columnsArray = definition["columns"];
    if (!columnsArray.isArray())
        throw std::runtime_error("CPrintPlanNode::parseFromJson() 03");
    ParseColumnJson(columnsArray);
}

void CPlanNode::ParseColumnJson(const Json::Value& columnsArray)
{
    // srcColumnNames and dstColumnNames stay aligned by index. Only the string form enters
    // plainColumnNames; an object with two equal names does not.
    for (const Json::Value& element : columnsArray)
    {
        if (element.isObject())
        {
            const auto [source, output] = ParseSrcDstJson(element);
            srcColumnNames.push_back(source);
            dstColumnNames.push_back(output);
            AddColumn(source, output);
        }
        else if (element.isString())
        {
            const std::string columnName = element.asString();
            srcColumnNames.push_back(columnName);
            plainColumnNames.insert(columnName);
            dstColumnNames.push_back(columnName);
            AddColumn(columnName, columnName);
        }
        else
        {
            throw std::runtime_error("CPlanNode::ParseColumnJson() 04");
        }
    }
}

Json::Value CPlanNode::JsonRequired(const std::string& key, const Json::Value& object) const
{
    // A key that is present with null passes, and ToString then turns it into an empty string.
    if (!object.isObject() || !object.isMember(key))
        throw std::runtime_error("CPlanNode::JsonRequired() field '" + key + "' is required.");
    return object[key];
}

std::vector<Json::Value> CPlanNode::JsonArray(const std::string& key, const Json::Value& object) const
{
    if (!object.isObject() || !object.isMember(key))
        throw std::runtime_error("CPlanNode::JsonArray(): cannot find key '" + key + "'. NODE: " + name);
    return JsonArray(object[key]);
}

std::vector<Json::Value> CPlanNode::JsonArray(const Json::Value& value) const
{
    if (!value.isArray())
        throw std::runtime_error("CPlanNode::JsonArray(): is not array. NODE: " + name);
    return std::vector<Json::Value>(value.begin(), value.end());
}

Json::Value CPlanNode::JsonOptional(const std::string& key, const Json::Value& object,
                                    const Json::Value& fallback) const
{
    // The fallback stands in only for a missing key; a stored null is returned as null, which is
    // why ParseCommon tests isNull.
    if (object.isObject() && object.isMember(key))
        return object[key];
    return fallback;
}

// Null becomes an empty string, while numbers and other types throw; the list overload below is
// stricter and refuses null as well.
std::string CPlanNode::ToString(const Json::Value& value) const
{
    if (value.isNull())
        return {};
    if (value.isString())
        return value.asString();
    throw std::runtime_error("CPlanNode::ToString(): " + value.toStyledString());
}

std::vector<std::string> CPlanNode::ToString(const std::vector<Json::Value>& values) const
{
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        if (!values[i].isString())
            throw std::runtime_error("CPlanNode::ToString(): object is not string. ID: " + std::to_string(i) +
                                     " NODE: " + name);
        texts.push_back(values[i].asString());
    }
    return texts;
}

std::vector<std::string> CPlanNode::parseArrayJson(const Json::Value& value) const
{
    if (!value.isArray())
        throw std::runtime_error("CPlanNode::parseArrayJson() object is not array");
    std::vector<std::string> texts;
    for (const Json::Value& item : value)
    {
        if (!item.isString())
            throw std::runtime_error("CPlanNode::parseArrayJson() item is not string");
        texts.push_back(item.asString());
    }
    return texts;
}

// Both "A" and {"src_column": "A"} give ("A", "A"); with "dst_column": "B" added, the result is
// ("A", "B").
ColumnPair CPlanNode::ParseSrcDstJson(const Json::Value& value) const
{
    if (value.isString())
        return {value.asString(), value.asString()};
    if (!value.isObject())
        throw std::runtime_error("CPlanNode::ParseSrcDstJson(): value is not object or string");
    if (value.size() > 2)
        throw std::runtime_error(
            "CPlanNode::ParseSrcDstJson(): object should contain only 'src_column' and/or 'dst_column' "
            "fields.");
    const Json::Value source = JsonRequired("src_column", value);
    return {ToString(source), ToString(JsonOptional("dst_column", value, source))};
}

std::vector<ColumnPair> CPlanNode::ParseSrcDstArray(const Json::Value& value) const
{
    std::vector<ColumnPair> pairs;
    for (const Json::Value& element : JsonArray(value))
        pairs.push_back(ParseSrcDstJson(element));
    return pairs;
}

void CPlanNode::ColumnCheck(const std::string& columnName) const
{
    if (columns.count(columnName) != 0)
        throw std::runtime_error("CPlanNode::ColumnCheck(): column '" + columnName + "' exists.");
}

// The map is keyed by output name: one source may feed several outputs, but A to X followed by B
// to X throws. ComputeRoots fills in the root later.
void CPlanNode::AddColumn(const std::string& source, const std::string& output)
{
    ColumnCheck(output);
    columns[output] = std::make_shared<CColumnPlanNode>(CColumnPlanNode{output, source, {}, {}});
}

void CPlanNode::RequireChildren(bool enough, const std::string& message) const
{
    if (!enough)
        throw std::runtime_error(message);
}

// Tests three cases in order: without a child the column starts here and its source is the root; a
// created column is its own root; otherwise the child's root is taken over. With several children
// the choice would be open, so such nodes need an override.
void CPlanNode::ComputeRoots()
{
    RequireChildren(children.size() <= 1,
                    "CPlanNode::ComputeRoots(): cannot deduce child if children.size() > 1. Node: " + name);
    for (auto& [columnName, column] : columns)
    {
        if (children.empty())
            column->root = column->src;
        else if (createdColumns.count(columnName) != 0)
            column->root = columnName;
        else
            ComputeRootsForSingleChild(columnName, *children.front());
    }
}

// If the child maps ID to KEY with root ID, and this node maps KEY to K, then K looks up KEY on
// the child and gets root ID. A child whose roots are not computed yet would pass on an unset one.
void CPlanNode::ComputeRootsForSingleChild(const std::string& output, const CPlanNode& child)
{
    const auto found = columns.find(output);
    if (found == columns.end())
        throw std::runtime_error("CPlanNode::ComputeRootsForSingleChild(): cannot find column name '" +
                                 output + "'");
    CColumnPlanNode& column = *found->second;
    const auto source = child.columns.find(column.src);
    if (source == child.columns.end())
        throw std::runtime_error(
            "CPlanNode::ComputeRootsForSingleChild(): cannot find 'src' column for 'dst' colum '" +
            column.src + "' on child: " + child.name + ". Node: " + name);
    column.root = source->second->root;
}

void CPlanNode::RootsFromChild(const std::vector<std::string>& outputs, const CPlanNode& child)
{
    for (const std::string& output : outputs)
        ComputeRootsForSingleChild(output, child);
}

const std::string& CPlanNode::GetSrcOfColumnName(const std::string& columnName) const
{
    const auto found = columns.find(columnName);
    if (found == columns.end())
        throw std::runtime_error("CPlanNode::GetSrcOfColumnName(): cannot find column '" + columnName +
                                 "' in node " + name);
    return found->second->src;
}

const std::string& CPlanNode::GetRootOfColumnName(const std::string& columnName) const
{
    const auto found = columns.find(columnName);
    if (found == columns.end())
        throw std::runtime_error("CPlanNode::GetRootOfColumnName(): cannot find column '" + columnName +
                                 "' in node " + name);
    return found->second->root;
}

// Children without a key are ignored and the rest must agree: none, K, K gives K, but K, L gives
// an empty key. One level up, that empty key counts as no key, not as a conflict.
DimensionKey CPlanNode::CollectDimensionKey()
{
    DimensionKey key;
    for (const auto& child : children)
    {
        const DimensionKey childKey = child->CollectDimensionKey();
        if (childKey.empty())
            continue;
        if (key.empty())
            key = childKey;
        else if (!(childKey == key))
            return {};
    }
    return key;
}

void CPlanNode::PropagateDimensionKey(const DimensionKey& key)
{
    for (const auto& child : children)
        child->PropagateDimensionKey(key);
}

bool TryGetRootOfColumnName(const CPlanNode& node, const std::string& columnName, std::string& root)
{
    const auto found = node.columns.find(columnName);
    if (found == node.columns.end())
        return false;
    // Written only on success; for an unknown column the caller's text stays as it was.
    root = found->second->root;
    return true;
}

bool HasColumnWithRoot(const CPlanNode& node, const std::string& root, std::string& result)
{
    // Walks the map because it is keyed by output name, not by root; the answer is meaningful only
    // after ComputeRoots.
    for (const auto& [columnName, column] : node.columns)
    {
        if (column->root == root)
        {
            result = root;
            return true;
        }
    }
    return false;
}

// Inverse of ParseSrcDstJson: ("A", "A") is written as "A", a pair of different names as an
// object, and both forms read back to the same pair.
Json::Value ColumnSpecToJson(const ColumnPair& pair)
{
    if (pair.first == pair.second)
        return Json::Value(pair.first);
    Json::Value object(Json::objectValue);
    object["src_column"] = pair.first;
    object["dst_column"] = pair.second;
    return object;
}

Json::Value ColumnSpecsToJson(const std::vector<ColumnPair>& pairs)
{
    Json::Value array(Json::arrayValue);
    for (const auto& pair : pairs)
        array.append(ColumnSpecToJson(pair));
    return array;
}

Json::Value NamesToJson(const std::vector<std::string>& names)
{
    Json::Value array(Json::arrayValue);
    for (const auto& each : names)
        array.append(each);
    return array;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
