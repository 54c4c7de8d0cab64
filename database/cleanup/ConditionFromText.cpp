#include "database/cleanup/ConditionFromText.h"

#include "database/queryobjects/ConditionContainer.h"
#include "database/queryobjects/ConditionTerminal.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
{

QueryObjects::ConditionPtr MakeConditionFromText(const std::string& text)
{
    auto container = std::make_unique<QueryObjects::CConditionContainer>();
    container->Add("", std::make_unique<QueryObjects::CConditionTerminal>(text));
    return container;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
