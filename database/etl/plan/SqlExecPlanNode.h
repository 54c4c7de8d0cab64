/*
 * Declares a plan node whose parsing fills an ordered list of SQL commands, one per statement.
 */
#pragma once

#include <string>
#include <vector>

#include "database/etl/plan/PlanNode.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// Runs the statements of "sql", each one text or {command, skip_if_empty}.
class CSqlExecPlanNode final : public CPlanNode
{
public:
    struct Command
    {
        std::string command;
        // A plain text statement keeps this default; the object form sets it with the text "true"
        // or "false", not a JSON bool.
        bool skipIfEmpty = true;
        bool operator==(const Command&) const = default;
    };

    CSqlExecPlanNode() : CPlanNode(PlanNodeType::SQL_EXEC_PLAN_NODE) {}

    void ProcessObject(const Json::Value& value);

    std::vector<Command> commands;

protected:
    void ParseNodeJson(const Json::Value& definition) override;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
