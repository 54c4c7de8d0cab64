#pragma once

#include <array>
#include <functional>
#include <memory>

#include "database/etl/plan/PlanNodeType.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

class COperator;
class CPlanNode;

/// Creates the operator of a plan node from the node's type: one creator
/// per type, filled with the operator classes that the engine links. A type
/// without a creator fails like an unknown one.
class COperatorFactory
{
public:
    using Creator = std::function<std::shared_ptr<COperator>(const std::shared_ptr<CPlanNode>&)>;

    /// The factory of the operator classes built into the engine.
    COperatorFactory();

    /// A new operator holding the node; "COperatorFactory::create(): unknown
    /// type" for a type without an operator class.
    std::shared_ptr<COperator> create(const std::shared_ptr<CPlanNode>& node) const;
    /// Sets the class of a type (tests use it for stand-in operators).
    void SetCreator(PlanNodeType type, Creator creator);

private:
    std::array<Creator, kPlanNodeTypeCount> m_creators;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
