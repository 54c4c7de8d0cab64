/*
 * Wraps condition text in a one-entry container that later calls extend in place.
 */
#include "database/cleanup/ConditionFromText.h"

#include "database/queryobjects/ConditionContainer.h"
#include "database/queryobjects/ConditionTerminal.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
{

QueryObjects::ConditionPtr MakeConditionFromText(const std::string& text)
{
    auto container = std::make_unique<QueryObjects::CConditionContainer>();
    // The first entry has an empty operator because no term precedes it.
    container->Add("", std::make_unique<QueryObjects::CConditionTerminal>(text));
    return container;
}

QueryObjects::ConditionPtr& AppendAndCondition(QueryObjects::ConditionPtr& condition, const std::string& text)
{
    // The holder must not be null; a condition that is not a container makes the reference cast
    // throw std::bad_cast.
    dynamic_cast<QueryObjects::CConditionContainer&>(*condition)
        .Add("and", std::make_unique<QueryObjects::CConditionTerminal>(text));
    return condition;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
