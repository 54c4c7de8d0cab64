#pragma once
// What the authentication services need of the authentication module:
// sending on the bus in its name, the two configuration resources, the
// replication version manager mapper and the module's name.
#include <memory>
#include <string>

namespace Brix::Common::Kernel
{
class IMessage;
class IConfigurationResource;
class IInstallConfigurationResource;
}  // namespace Brix::Common::Kernel

namespace Brix::Common::Module
{
class CRequest;
class CResponse;
}  // namespace Brix::Common::Module

namespace Brix::Common::Database
{
class IReplicationVersionManagerMapper;
}

namespace Brix::Authentication::Common
{

class IAuthenticationModule
{
public:
    virtual ~IAuthenticationModule() = default;

    /// Posts `message` on the bus without waiting; fails as the bus does when
    /// nobody subscribed its type.
    virtual void SendMessage(const std::shared_ptr<Brix::Common::Kernel::IMessage>& message) = 0;
    /// Sends `request` and waits at most `timeoutSeconds` for its response.
    virtual std::shared_ptr<Brix::Common::Module::CResponse> SendRequest(
        const std::shared_ptr<Brix::Common::Module::CRequest>& request, unsigned timeoutSeconds) = 0;
    virtual std::shared_ptr<Brix::Common::Kernel::IConfigurationResource> GetConfigurationResource()
        const = 0;
    virtual std::shared_ptr<Brix::Common::Kernel::IInstallConfigurationResource>
    GetInstallConfigurationResource() const = 0;
    /// May be empty.
    virtual std::shared_ptr<Brix::Common::Database::IReplicationVersionManagerMapper>
    GetReplicationVersionManagerMapper() const = 0;
    virtual std::string GetModuleName() const = 0;
};

using IAuthenticationModulePtr = std::shared_ptr<IAuthenticationModule>;

}  // namespace Brix::Authentication::Common
