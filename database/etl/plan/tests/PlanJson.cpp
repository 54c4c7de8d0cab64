/*
 * Turns JSON text into plan nodes for tests by way of the plan text parser and the node factory.
 * ParseFailure runs the same path as ParseNode and returns the error text instead of the node.
 */
#include "database/etl/plan/tests/PlanJson.h"

#include <memory>

#include <gtest/gtest.h>

#include "database/etl/plan/PlanNodeFactory.h"
#include "database/etl/plan/PlanText.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
{

Json::Value ParseJson(const std::string& text)
{
    return ParsePlanText(text);
}

std::shared_ptr<CPlanNode> ParseNode(const std::string& definition, const std::string& name)
{
    const Json::Value value = ParseJson(definition);
    auto node = PlanNodeTypeFromString(value["type"].asString());
    node->name = name;
    node->parseFromJson(value);
    return node;
}

std::string ParseFailure(const std::string& definition)
{
    try
    {
        ParseNode(definition);
    }
    catch (const std::exception& error)
    {
        // Only exceptions derived from std::exception become text; anything else passes through to
        // the caller.
        return error.what();
    }
    return {};
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
