/*
 * Passes the authentication services' messages and requests on to a borrowed module pointer and
 * hands out the resources given at construction. Calls are forwarded as they come, so results and
 * errors are the module's own. The members are set in the constructor and change again only in the
 * destructor, so the getters take no lock.
 */
#include "security/authentication/AuthenticationModuleBridge.h"

#include <utility>

#include "database/mappers/interfaces/ReplicationVersionManagerMapper.h"
#include "kernel/interfaces/InstallConfiguration.h"
#include "kernel/interfaces/ServerConfiguration.h"
#include "kernel/module/CommonModule.h"

namespace Brix::Authentication::Common
{

// The module pointer is stored as passed, and the forwarding calls dereference it without a null
// test, so it must be valid.
CAuthenticationModuleBridge::CAuthenticationModuleBridge(
    Brix::Common::Module::CCommonModule* module,
    std::shared_ptr<Brix::Common::Kernel::IConfigurationResource> configuration,
    std::shared_ptr<Brix::Common::Kernel::IInstallConfigurationResource> installConfiguration,
    std::shared_ptr<Brix::Common::Database::IReplicationVersionManagerMapper> mapper)
    : m_module(module),
      m_configuration(std::move(configuration)),
      m_installConfiguration(std::move(installConfiguration)),
      m_mapper(std::move(mapper))
{
}

// The resets drop only this bridge's share; a resource lives on while another holder keeps a copy.
// The order is the reverse of the member declarations, as implicit destruction would have it.
CAuthenticationModuleBridge::~CAuthenticationModuleBridge()
{
    // The mapper first, then the install configuration and the configuration.
    m_mapper.reset();
    m_installConfiguration.reset();
    m_configuration.reset();
}

void CAuthenticationModuleBridge::SendMessage(const std::shared_ptr<Brix::Common::Kernel::IMessage>& message)
{
    m_module->SendMessage(message);
}

std::shared_ptr<Brix::Common::Module::CResponse> CAuthenticationModuleBridge::SendRequest(
    const std::shared_ptr<Brix::Common::Module::CRequest>& request, unsigned timeoutSeconds)
{
    return m_module->SendRequest(request, timeoutSeconds);
}

std::shared_ptr<Brix::Common::Kernel::IConfigurationResource>
CAuthenticationModuleBridge::GetConfigurationResource() const
{
    return m_configuration;
}

std::shared_ptr<Brix::Common::Kernel::IInstallConfigurationResource>
CAuthenticationModuleBridge::GetInstallConfigurationResource() const
{
    return m_installConfiguration;
}

// An empty mapper is returned as it is, so callers must test the result before using it.
std::shared_ptr<Brix::Common::Database::IReplicationVersionManagerMapper>
CAuthenticationModuleBridge::GetReplicationVersionManagerMapper() const
{
    return m_mapper;
}

std::string CAuthenticationModuleBridge::GetModuleName() const
{
    return m_module->GetName();
}

}  // namespace Brix::Authentication::Common
