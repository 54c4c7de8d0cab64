/*
 * Parses the key mapping of a surrogate-key node and resolves column roots from its two children.
 * Parsing must come before ComputeRoots, which compares each column with the skeySource set there.
 */
#include "database/etl/plan/SurrogateKeyPlanNode.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

void CSurrogateKeyPlanNode::ParseNodeJson(const Json::Value& definition)
{
    if (!definition.isMember("skey"))
        throw std::runtime_error("CSurrogateKeyPlanNode::parseFromJson() 01");
    const Json::Value& skey = definition["skey"];
    if (!skey.isObject())
        throw std::runtime_error("CSurrogateKeyPlanNode::parseFromJson() 02");
    for (const std::string& member : skey.getMemberNames())
    {
        skeySource = member;
        skeyColumn = skey[member].asString();
        // The key joins the columns already parsed, so a name also listed in "columns" fails as
        // existing.
        AddColumn(skeySource, skeyColumn);
    }
    group = ToString(JsonOptional("group", definition));
}

void CSurrogateKeyPlanNode::ComputeRoots()
{
    RequireChildren(children.size() == 2,
                    "CSurrogateKeyPlanNode::ComputeRoots(): operator require left and right child.");
    // With skeySource "skey", an output "skey" reads child 0, while an output "skey2" reads child
    // 1.
    for (const auto& [columnName, column] : columns)
        ComputeRootsForSingleChild(columnName, columnName == skeySource ? *children[0] : *children[1]);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
