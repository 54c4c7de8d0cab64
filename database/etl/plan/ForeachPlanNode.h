#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/etl/plan/ForeachFunction.h"
#include "database/etl/plan/PlanNode.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// Applies one row function to every row of its input; the destination
/// columns it computes are its own output columns.
class CForeachPlanNode final : public CPlanNode
{
public:
    struct Parameter
    {
        std::vector<std::string> sourceColumns;
        std::vector<std::string> destinationColumns;
    };
    struct Function
    {
        std::int32_t type = 0;
        std::vector<Parameter> parameters;
    };

    CForeachPlanNode() : CPlanNode(PlanNodeType::FOREACH_PLAN_NODE) {}

    void ProcessFunctions();

    std::vector<Function> functions;
    std::shared_ptr<CForeachFunction> function;

protected:
    void ParseNodeJson(const Json::Value& definition) override;

private:
    std::vector<std::string> ReadNames(const Json::Value& parameter, const std::string& single,
                                       const std::string& several) const;
};

/// 0 "OP_MERGE_TASK_STATUS", 1 "OP_TRANSFORM_TASK_STATUS", 2
/// "OP_RESOURCE_ID_2_STRING"; "ForeachFunctionTypeFromString" otherwise.
std::int32_t ForeachFunctionTypeFromString(const std::string& text);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
