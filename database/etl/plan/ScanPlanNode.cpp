#include "database/etl/plan/ScanPlanNode.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

std::vector<std::pair<std::string, Json::Value>> ParseScalars(const CPlanNode& node,
                                                              const Json::Value& definition)
{
    std::vector<std::pair<std::string, Json::Value>> scalars;
    if (!definition.isMember("scalars"))
        return scalars;
    for (const Json::Value& element : node.JsonArray(definition["scalars"]))
    {
        const std::string functionName = node.ToString(node.JsonRequired("name", element));
        node.JsonRequired("column", element);
        scalars.emplace_back(functionName, element);
    }
    return scalars;
}

void CScanPlanNode::ParseNodeJson(const Json::Value& definition)
{
    table = ToString(JsonRequired("table", definition));
    sql = definition.get("sql", "").asString();
    sqlJoin = definition.get("sql_join", "").asString();
    scalars = ParseScalars(*this, definition);
    if (definition.isMember("duplicate"))
    {
        const Json::Value& duplicate = definition["duplicate"];
        duplicateKeys = parseArrayJson(JsonRequired("keys", duplicate));
        duplicateValues = parseArrayJson(JsonRequired("values", duplicate));
    }
}

void CScanPlanNode::ParseColumnJson(const Json::Value& columnsArray)
{
    for (const Json::Value& element : columnsArray)
    {
        if (element.isString())
        {
            const std::string columnName = element.asString();
            srcColumnNames.push_back(columnName);
            plainColumnNames.insert(columnName);
            dstColumnNames.push_back(columnName);
            AddColumn(columnName, columnName);
        }
        else if (element.isObject() && element.size() == 1)
        {
            const std::string columnName = element.getMemberNames().front();
            const Json::Value& kind = element[columnName];
            if (!kind.isString())
                throw std::runtime_error("CScanPlanNode::ParseColumnJson() column type is not string");
            columnDictionaries[columnName] = kind.asString();
            srcColumnNames.push_back(columnName);
            AddColumn(columnName, columnName);
        }
        else if (element.isObject())
        {
            std::string source;
            std::string output;
            if (element.isMember("dst_column") && !element["dst_column"].isNull())
            {
                source = ToString(JsonRequired("src_column", element));
                output = element["dst_column"].asString();
            }
            else
            {
                source = output = ToString(JsonRequired("name", element));
            }
            srcColumnNames.push_back(output);
            AddColumn(source, output);
            if (element.isMember("dict") && !element["dict"].isNull())
                columnDictionaries[output] = ToString(element["dict"]);
            if (element.isMember("type") && !element["type"].isNull())
                columnTypes[output] = ToString(element["type"]);
        }
        else
        {
            throw std::runtime_error("CScanPlanNode::ParseColumnJson() unknown type");
        }
    }
}

void CScanPlanNode::OnUsageParameter(const UsageParameter& parameter)
{
    if (parameter.fnName == "DIM_FILTER_FRAGMENT_FN")
        hasDimensionFilter = true;
}

void CScanPlanNode::PropagateDimensionKey(const DimensionKey& key)
{
    if (!hasDimensionFilter)
        return;
    dimensionKeyColumn = key.keyColumn;
    dimensionValueColumns = key.valueColumns;
}

void CScanPlanNode::ComputeRoots()
{
    for (auto& [columnName, column] : columns)
        column->root = column->src;
}

void CScanProtoPlanNode::ComputeRoots()
{
    for (auto& [columnName, column] : columns)
        column->root = column->name;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
