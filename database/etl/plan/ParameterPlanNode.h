/*
 * Parses a node that keeps a function name and its raw JSON parameters, while the base still
 * requires a "columns" array.
 */
#pragma once

#include <string>

#include "database/etl/plan/PlanNode.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// Carries the parameters of a fragment function.
class CParameterPlanNode final : public CPlanNode
{
public:
    CParameterPlanNode() : CPlanNode(PlanNodeType::PARAMETER_PLAN_NODE) {}

    std::string fnName;
    Json::Value parameters;

protected:
    void ParseNodeJson(const Json::Value& definition) override
    {
        if (!definition.isObject())
            throw std::runtime_error("CParameterPlanNode::parseFromJson()");
        // The result is dropped: the call only makes sure that the key exists and holds an array.
        JsonArray("parameters", definition);
        fnName = ToString(JsonRequired("fnName", definition));
        parameters = definition["parameters"];
    }
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
