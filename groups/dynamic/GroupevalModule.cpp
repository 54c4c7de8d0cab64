/*
 * Sets the dynamic groups module up and gives its handlers what they share: the store and the
 * acting user's uuid. OnInitialize takes the store from the database resource, binds the handlers
 * to a processor and subscribes that processor. Handlers reach the store through Store(), which
 * checks it on each call, so a missing store fails requests and not the start.
 */
#include "groups/dynamic/GroupevalModule.h"

#include <algorithm>
#include <stdexcept>

#include "database/groups/GroupevalManagementMapper.h"
#include "database/interfaces/DatabaseResource.h"
#include "kernel/ResourceCollection.h"
#include "kernel/module/FunctionCallMessageProcessor.h"
#include "kernel/module/security/UserContext.h"

namespace Brix::Groupeval::Server
{

using Brix::Common::Kernel::ResourceType;

CGroupevalModule::CGroupevalModule() = default;

// The store goes first, then the processor with its bindings.
CGroupevalModule::~CGroupevalModule() = default;

void CGroupevalModule::OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr& resources)
{
    {
        const auto database =
            resources->GetResourceAs<Brix::Common::Kernel::IDatabaseResource>(ResourceType::Database);
        // A mapper of another interface leaves the store empty; every
        // handler then refuses its request (Store()).
        m_store =
            std::dynamic_pointer_cast<Brix::Common::Database::IGroupevalManagementMapper>(database->GetMapper(
                static_cast<std::int32_t>(Brix::Common::Database::MapperType::GroupevalManagementMapper)));
    }
    m_processor = std::make_shared<Brix::Common::Module::CFunctionCallMessageProcessor>();
    RegisterBindings(*m_processor);
    // Must follow RegisterBindings: the subscription covers just the types the processor knows at
    // this point.
    auto types = m_processor->GetMessageTypes();
    std::sort(types.begin(), types.end());
    SubscribeWithProcessor(types, m_processor);
}

Brix::Common::Database::IGroupevalManagementMapper& CGroupevalModule::Store() const
{
    if (!m_store)
    {
        throw std::runtime_error("CGroupevalModule: the dynamic groups store is not available");
    }
    return *m_store;
}

std::string CGroupevalModule::ActingUser()
{
    // Read anew for each request and never kept in the module, since the user changes with the
    // sender.
    return Brix::Common::Security::CUserContext::GetCurrent()->GetUserUuid();
}

}  // namespace Brix::Groupeval::Server
