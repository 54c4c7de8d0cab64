#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kernel/module/CommonModule.h"

namespace Brix::Common::Kernel
{
class IServerConfigurationResource;
class IPrometheusMetricsResource;
}  // namespace Brix::Common::Kernel

namespace Brix::NetworkGrpc::Common::TLSLayer
{
class CCertificateValidationInterceptor;
}

namespace Brix::NetworkGrpc::Server
{
class GrpcServer;
}

namespace Brix::NetworkGrpc::ServerGrpcVanilla
{

class CAsyncMessageProcessor;
class CRequestBouncerInterceptor;
class CResponseLister;
class CServerMonitor;
class IModuleProxy;

/// The server module of the agent-facing gRPC endpoint: it listens on the
/// agent port of the settings over TLS with the server certificate of the
/// settings, admits agents whose certificates the security module
/// recognises, forwards their calls over the bus and answers with the
/// owners' responses. A one-minute tick writes the endpoint's statistics.
class CServerGrpcVanillaModule : public Brix::Common::Module::CCommonModule
{
public:
    CServerGrpcVanillaModule();
    ~CServerGrpcVanillaModule() override;

    std::string GetName() const override { return "CServerGrpcVanillaModule"; }

    /// The port the endpoint listens on; 0 while it does not listen.
    int GetSelectedPort() const;
    /// The endpoint's statistics; set by initialisation.
    const std::shared_ptr<CServerMonitor>& GetServerMonitor() const { return m_monitor; }
    const std::shared_ptr<IModuleProxy>& GetModuleProxy() const { return m_proxy; }

protected:
    void OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr& resources) override;
    void OnStart() override;
    void OnPrepareStop() override;
    bool OnStop(bool force) override;

private:
    void StartServer();
    void StopServer();
    void AddRequestBouncers();
    void RegisterFlushSleepEvent();
    void OnAsyncMessage(const std::shared_ptr<Brix::Common::Kernel::IMessage>& message);
    void OnTick();

    bool m_started = false;
    std::shared_ptr<Brix::Common::Kernel::IServerConfigurationResource> m_serverConfiguration;
    std::shared_ptr<Brix::Common::Kernel::IPrometheusMetricsResource> m_metrics;
    std::shared_ptr<CServerMonitor> m_monitor;
    std::shared_ptr<CResponseLister> m_lister;
    std::shared_ptr<CAsyncMessageProcessor> m_processor;
    std::shared_ptr<IModuleProxy> m_proxy;
    std::unique_ptr<Server::GrpcServer> m_server;
    std::shared_ptr<Common::TLSLayer::CCertificateValidationInterceptor> m_interceptor;
    std::vector<std::unique_ptr<CRequestBouncerInterceptor>> m_bouncers;
};

}  // namespace Brix::NetworkGrpc::ServerGrpcVanilla
