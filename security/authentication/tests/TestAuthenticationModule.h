#pragma once
// The authentication module's face for its services, over a test module of
// a kernel with the real bus: what the services send goes out in that
// module's name; the install configuration is the tests' own.
#include <memory>
#include <string>

#include "kernel/module/CommonModule.h"
#include "kernel/testing/TestInstallConfiguration.h"
#include "security/authentication/interfaces/IAuthenticationModule.h"

namespace Brix::Testing
{

class CTestAuthenticationModule : public Brix::Authentication::Common::IAuthenticationModule
{
public:
    /// `module` outlives this object.
    explicit CTestAuthenticationModule(Brix::Common::Module::CCommonModule& module) : m_module(module) {}

    void SendMessage(const std::shared_ptr<Brix::Common::Kernel::IMessage>& message) override
    {
        m_module.SendMessage(message);
    }
    std::shared_ptr<Brix::Common::Module::CResponse> SendRequest(
        const std::shared_ptr<Brix::Common::Module::CRequest>& request, unsigned timeoutSeconds) override
    {
        return m_module.SendRequest(request, timeoutSeconds);
    }
    std::shared_ptr<Brix::Common::Kernel::IConfigurationResource> GetConfigurationResource() const override
    {
        return nullptr;
    }
    std::shared_ptr<Brix::Common::Kernel::IInstallConfigurationResource> GetInstallConfigurationResource()
        const override
    {
        return m_installConfiguration;
    }
    std::shared_ptr<Brix::Common::Database::IReplicationVersionManagerMapper>
    GetReplicationVersionManagerMapper() const override
    {
        return nullptr;
    }
    std::string GetModuleName() const override { return "AuthenticationModule"; }

private:
    Brix::Common::Module::CCommonModule& m_module;
    std::shared_ptr<Brix::Common::Kernel::IInstallConfigurationResource> m_installConfiguration =
        std::make_shared<CTestInstallConfiguration>();
};

}  // namespace Brix::Testing
