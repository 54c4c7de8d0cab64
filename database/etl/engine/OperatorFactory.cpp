#include "database/etl/engine/OperatorFactory.h"

#include <stdexcept>

#include "database/etl/plan/Operator.h"
#include "database/etl/plan/PlanNode.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

COperatorFactory::COperatorFactory() = default;

std::shared_ptr<COperator> COperatorFactory::create(const std::shared_ptr<CPlanNode>& node) const
{
    const auto number = static_cast<std::int32_t>(node->type);
    if (number < 0 || number >= kPlanNodeTypeCount || !m_creators[static_cast<std::size_t>(number)])
        throw std::runtime_error("COperatorFactory::create(): unknown type");
    return m_creators[static_cast<std::size_t>(number)](node);
}

void COperatorFactory::SetCreator(PlanNodeType type, Creator creator)
{
    m_creators.at(static_cast<std::size_t>(type)) = std::move(creator);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
