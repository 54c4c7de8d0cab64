#pragma once

#include <string>

#include "database/etl/plan/PlanNode.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// Gives new dimension rows (child 1) keys after those of the existing rows
/// (child 0): "skey" maps the key's source name to its output name.
class CSurrogateKeyPlanNode final : public CPlanNode
{
public:
    CSurrogateKeyPlanNode() : CPlanNode(PlanNodeType::SURROGATE_KEY_PLAN_NODE) {}

    /// The column named like skeySource from the first child, every other
    /// from the second.
    void ComputeRoots() override;

    std::string skeyColumn;
    std::string skeySource;
    std::string group;

protected:
    void ParseNodeJson(const Json::Value& definition) override;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
