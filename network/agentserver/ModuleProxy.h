#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "network/grpc-server/RequestCounterManager.h"

namespace Brix::Common::Kernel
{
class IMessage;
class IServerConfigurationResource;
}  // namespace Brix::Common::Kernel
namespace Brix::Common::Module
{
class CCommonModule;
}

namespace Brix::NetworkGrpc::ServerGrpcVanilla
{

class CResponseLister;
class CServerMonitor;

/// The call handlers' only view of the agent-facing module: request
/// identifiers, the bus, the table of pending requests and throttling.
/// Thread-safe; used from every gRPC worker thread.
class IModuleProxy
{
public:
    using ResponseHandler = std::function<void(const std::shared_ptr<Brix::Common::Kernel::IMessage>&)>;

    virtual ~IModuleProxy() = default;

    /// Posts a message on the bus without waiting; the bus's error when no
    /// module is subscribed to its type.
    virtual void SendMessage(const std::shared_ptr<Brix::Common::Kernel::IMessage>& message) = 0;
    virtual std::uint64_t NewRequestId() = 0;
    /// Stores the handler of a response, replacing one with the same
    /// identifier.
    virtual void RegisterResponseHandler(std::uint64_t requestId, ResponseHandler handler) = 0;
    /// Drops a registered handler without running it.
    virtual void WithdrawResponseHandler(std::uint64_t requestId) = 0;
    virtual std::shared_ptr<Server::IRequestCounterManager> GetRequestCounterManager() = 0;
    /// The module's call statistics; empty where none are kept.
    virtual std::shared_ptr<CServerMonitor> GetServerMonitor() = 0;
    /// The server's settings; empty where the module has none.
    virtual std::shared_ptr<Brix::Common::Kernel::IServerConfigurationResource> GetServerConfiguration() = 0;
};

class ModuleProxyImpl : public IModuleProxy
{
public:
    /// The module and the lister outlive the proxy's use.
    ModuleProxyImpl(
        Brix::Common::Module::CCommonModule& module, std::shared_ptr<CResponseLister> lister,
        std::int64_t ticketLimit, std::shared_ptr<CServerMonitor> monitor = nullptr,
        std::shared_ptr<Brix::Common::Kernel::IServerConfigurationResource> configuration = nullptr);

    void SendMessage(const std::shared_ptr<Brix::Common::Kernel::IMessage>& message) override;
    std::uint64_t NewRequestId() override;
    void RegisterResponseHandler(std::uint64_t requestId, ResponseHandler handler) override;
    void WithdrawResponseHandler(std::uint64_t requestId) override;
    std::shared_ptr<Server::IRequestCounterManager> GetRequestCounterManager() override { return m_manager; }
    std::shared_ptr<CServerMonitor> GetServerMonitor() override { return m_monitor; }
    std::shared_ptr<Brix::Common::Kernel::IServerConfigurationResource> GetServerConfiguration() override
    {
        return m_configuration;
    }

private:
    Brix::Common::Module::CCommonModule& m_module;
    std::shared_ptr<CResponseLister> m_lister;
    std::shared_ptr<Server::CRequestCounterManager> m_manager;
    std::shared_ptr<CServerMonitor> m_monitor;
    std::shared_ptr<Brix::Common::Kernel::IServerConfigurationResource> m_configuration;
};

}  // namespace Brix::NetworkGrpc::ServerGrpcVanilla
