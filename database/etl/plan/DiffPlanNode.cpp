/*
 * Reads the comparison columns and the function name of a diff node, then requires two children
 * and takes the column roots from the first.
 */
#include "database/etl/plan/DiffPlanNode.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

void CDiffPlanNode::ParseNodeJson(const Json::Value& definition)
{
    if (definition.isMember("diff"))
    {
        const Json::Value& diff = definition["diff"];
        if (!diff.isObject())
            throw std::runtime_error("CDiffPlanNode::parseFromJson() 00");
        for (const std::string& key : diff.getMemberNames())
        {
            if (!diff[key].isString())
                throw std::runtime_error("CDiffPlanNode::parseFromJson() 02");
            // The two vectors stay parallel: {"a": "x", "b": "y"} gives diffKeys a, b and
            // diffValues x, y, in the sorted order of getMemberNames.
            diffKeys.push_back(key);
            diffValues.push_back(diff[key].asString());
        }
    }
    if (definition.isMember("fn"))
        fn = ToString(definition["fn"]);
}

void CDiffPlanNode::ComputeRoots()
{
    RequireChildren(children.size() == 2,
                    "CDiffPlanNode::ComputeRoots(): operator require left and right child.");
    for (const auto& [columnName, column] : columns)
        ComputeRootsForSingleChild(columnName, *children[0]);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
