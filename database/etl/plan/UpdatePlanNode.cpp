/*
 * Parses an update node in two steps that fill separate fields: ParseColumnJson runs first and
 * collects column names with their aliases, then ParseNodeJson reads the table name and the
 * condition pairs. A definition with faults in both places therefore reports the column fault.
 */
#include "database/etl/plan/UpdatePlanNode.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

void CUpdatePlanNode::ParseNodeJson(const Json::Value& definition)
{
    tname = ToString(JsonRequired("tname", definition));
    const Json::Value condition = JsonRequired("column_condition", definition);
    const auto destinations = ToString(JsonArray("dst_columns", condition));
    const auto sources = ToString(JsonArray("src_columns", condition));
    // The loop below indexes destinations by the size of sources, so unequal lists must stop here.
    if (destinations.size() != sources.size())
        throw std::runtime_error("CUpdatePlanNode: different size of 'src_columns' and 'dst_columns'.");
    // The source comes first: "src_columns" ["s"] and "dst_columns" ["d"] give the pair (s, d).
    for (std::size_t i = 0; i < sources.size(); ++i)
        conditionPairs.emplace_back(sources[i], destinations[i]);
}

void CUpdatePlanNode::ParseColumnJson(const Json::Value& columnsArray)
{
    for (const Json::Value& element : columnsArray)
    {
        if (!element.isObject())
            throw std::runtime_error("CUpdatePlanNode: column is not object");
        if (!element.isMember("name"))
            throw std::runtime_error("CUpdatePlanNode: column doesn't have name");
        if (!element["name"].isString())
            throw std::runtime_error("CUpdatePlanNode: column name is not string");
        srcColumnNames.push_back(element["name"].asString());
        if (!element.isMember("as"))
        {
            // The name doubles as alias, which keeps both lists aligned by index.
            aliasColumnNames.push_back(element["name"].asString());
            continue;
        }
        if (!element["as"].isString())
            throw std::runtime_error("CUpdatePlanNode: column alias name is not string");
        aliasColumnNames.push_back(element["as"].asString());
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
