#pragma once
// The authentication services' access to their module: its bus functions,
// the two configuration resources, the replication version manager mapper
// and its name. Immutable after construction; any thread.
#include <memory>
#include <string>

#include "security/authentication/interfaces/IAuthenticationModule.h"

namespace Brix::Common::Module
{
class CCommonModule;
}

namespace Brix::Authentication::Common
{

class CAuthenticationModuleBridge : public IAuthenticationModule
{
public:
    /// `module` is not owned: the module outlives every holder of the bridge
    /// (its services, which it releases in its destructor). `mapper` may be
    /// empty.
    CAuthenticationModuleBridge(
        Brix::Common::Module::CCommonModule* module,
        std::shared_ptr<Brix::Common::Kernel::IConfigurationResource> configuration,
        std::shared_ptr<Brix::Common::Kernel::IInstallConfigurationResource> installConfiguration,
        std::shared_ptr<Brix::Common::Database::IReplicationVersionManagerMapper> mapper);
    ~CAuthenticationModuleBridge() override;

    void SendMessage(const std::shared_ptr<Brix::Common::Kernel::IMessage>& message) override;
    /// Waits on the module's own reply processor, which the authentication
    /// module subscribes for no response: the services send their requests
    /// through their message channels instead.
    std::shared_ptr<Brix::Common::Module::CResponse> SendRequest(
        const std::shared_ptr<Brix::Common::Module::CRequest>& request, unsigned timeoutSeconds) override;
    std::shared_ptr<Brix::Common::Kernel::IConfigurationResource> GetConfigurationResource() const override;
    std::shared_ptr<Brix::Common::Kernel::IInstallConfigurationResource> GetInstallConfigurationResource()
        const override;
    std::shared_ptr<Brix::Common::Database::IReplicationVersionManagerMapper>
    GetReplicationVersionManagerMapper() const override;
    std::string GetModuleName() const override;

private:
    Brix::Common::Module::CCommonModule* m_module;
    std::shared_ptr<Brix::Common::Kernel::IConfigurationResource> m_configuration;
    std::shared_ptr<Brix::Common::Kernel::IInstallConfigurationResource> m_installConfiguration;
    std::shared_ptr<Brix::Common::Database::IReplicationVersionManagerMapper> m_mapper;
};

}  // namespace Brix::Authentication::Common
