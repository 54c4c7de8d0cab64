/*
 * Parses the two column lists and the "on" name of a fact update, throwing on the first key that
 * is absent or of the wrong JSON type.
 */
#include "database/etl/plan/UpdateFactPlanNode.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

// Presence is checked before type, so an absent key ends in 02 and a non-array in 03.
// parseArrayJson then rejects items that are not strings.
std::vector<std::string> CUpdateFactPlanNode::parseOneColumnsJson(const std::string& key,
                                                                  const Json::Value& definition) const
{
    if (!definition.isMember(key))
        throw std::runtime_error("CUpdateFactPlanNode::parseOneColumnsJson() 02");
    if (!definition[key].isArray())
        throw std::runtime_error("CUpdateFactPlanNode::parseOneColumnsJson() 03");
    return parseArrayJson(definition[key]);
}

void CUpdateFactPlanNode::ParseNodeJson(const Json::Value& definition)
{
    leftColumns = parseOneColumnsJson("lcolumns", definition);
    rightColumns = parseOneColumnsJson("rcolumns", definition);
    if (!definition.isMember("on"))
        throw std::runtime_error("CUpdateFactPlanNode::parseFromJson() 02");
    if (!definition["on"].isString())
        throw std::runtime_error("CUpdateFactPlanNode::parseFromJson() on is not string");
    onColumn = definition["on"].asString();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
