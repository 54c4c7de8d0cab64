#pragma once

#include <memory>
#include <string>

#include "database/etl/plan/PlanNodeType.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

class CPlanNode;

class CPlanNodeFactory
{
public:
    /// A new node of the type's class; "CPlanNodeFactory::create(PlanNodeType
    /// type)" for a number outside 0 to 22.
    static std::shared_ptr<CPlanNode> create(PlanNodeType type);
};

/// The new node of a "type" text; "PlanNodeTypeFromString" for any other text.
std::shared_ptr<CPlanNode> PlanNodeTypeFromString(const std::string& text);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
