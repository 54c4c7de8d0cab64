#include "database/etl/plan/SqlExecPlanNode.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

void CSqlExecPlanNode::ParseNodeJson(const Json::Value& definition)
{
    const Json::Value sql = JsonRequired("sql", definition);
    if (!sql.isArray())
    {
        ProcessObject(sql);
        return;
    }
    for (const Json::Value& element : sql)
        ProcessObject(element);
}

void CSqlExecPlanNode::ProcessObject(const Json::Value& value)
{
    if (value.isObject())
    {
        const std::string command = ToString(JsonRequired("command", value));
        const std::string skip = ToString(JsonRequired("skip_if_empty", value));
        if (skip != "true" && skip != "false")
            throw std::runtime_error("CSqlExecPlanNode::ProcessObject(): bool can be 'true' or 'false'.");
        commands.push_back({command, skip == "true"});
    }
    else if (value.isString())
    {
        commands.push_back({value.asString(), true});
    }
    else
    {
        throw std::runtime_error("CSqlExecPlanNode::ProcessObject(): string or object is required.");
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
