#include "security/users/UsersModule.h"

#include <algorithm>

#include "database/interfaces/DatabaseResource.h"
#include "database/usergroups/UserGroupsManagementMapper.h"
#include "kernel/ResourceCollection.h"
#include "kernel/interfaces/ServerConfiguration.h"
#include "kernel/module/FunctionCallMessageProcessor.h"
#include "kernel/module/security/UserContext.h"

namespace Brix::Users::Server
{

using Brix::Common::Kernel::ResourceType;

CUsersModule::CUsersModule() = default;

// The members go in reverse order of declaration: the server
// configuration, the processor with its bindings, then the mapper.
CUsersModule::~CUsersModule() = default;

void CUsersModule::OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr& resources)
{
    m_processor = std::make_shared<Brix::Common::Module::CFunctionCallMessageProcessor>();
    {
        const auto database =
            resources->GetResourceAs<Brix::Common::Kernel::IDatabaseResource>(ResourceType::Database);
        const auto mapper = std::dynamic_pointer_cast<Brix::Common::Database::IUserGroupsManagementMapper>(
            database->GetMapper(
                static_cast<std::int32_t>(Brix::Common::Database::MapperType::UserGroupsManagementMapper)));
        // Every handler needs the store: a mapper of the wrong interface
        // refuses the configuration here rather than at the first request.
        if (!mapper)
        {
            throw std::runtime_error("CUsersModule: the users-and-groups mapper is not available");
        }
        m_mapper = mapper;
    }
    m_serverConfiguration = resources->GetResourceAs<Brix::Common::Kernel::IServerConfigurationResource>(
        ResourceType::ServerConfiguration);

    RegisterBindings(*m_processor);
    auto types = m_processor->GetMessageTypes();
    std::sort(types.begin(), types.end());
    SubscribeWithProcessor(types, m_processor);
}

void CUsersModule::OnStart() {}

bool CUsersModule::OnStop(bool)
{
    return true;
}

void CUsersModule::TriggerCloudUsersSync(const Ptr<Brix::Common::Message::Users::CTriggerCloudUsersSync>&) {}

std::string CUsersModule::ActingUser()
{
    const auto context = Brix::Common::Security::CUserContext::GetCurrent();
    return context ? context->GetUserUuid() : std::string();
}

}  // namespace Brix::Users::Server
