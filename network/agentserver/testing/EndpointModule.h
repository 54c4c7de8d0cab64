#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/module/CommonModule.h"
#include "network/agentserver/AsyncMessageProcessor.h"
#include "network/agentserver/ModuleProxy.h"
#include "network/agentserver/ResponseLister.h"

namespace Brix::Testing
{

/// The endpoint's side of the bus: the table of pending requests, the pool
/// that runs their responses and the proxy.
class CEndpointModule : public Brix::Common::Module::CCommonModule
{
public:
    explicit CEndpointModule(std::vector<Brix::Common::Kernel::MessageType> responseTypes,
                             std::int64_t ticketLimit)
        : m_responseTypes(std::move(responseTypes)), m_ticketLimit(ticketLimit)
    {
    }
    ~CEndpointModule() override { Stop(true); }
    std::string GetName() const override { return "CEndpointModule"; }

    std::shared_ptr<Brix::NetworkGrpc::ServerGrpcVanilla::CResponseLister> lister =
        std::make_shared<Brix::NetworkGrpc::ServerGrpcVanilla::CResponseLister>();
    std::shared_ptr<Brix::NetworkGrpc::ServerGrpcVanilla::CAsyncMessageProcessor> processor;
    std::shared_ptr<Brix::NetworkGrpc::ServerGrpcVanilla::IModuleProxy> proxy;
    /// Handed to the proxy when the module is initialised.
    std::shared_ptr<Brix::Common::Kernel::IServerConfigurationResource> configuration;

protected:
    void OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr&) override
    {
        processor = std::make_shared<Brix::NetworkGrpc::ServerGrpcVanilla::CAsyncMessageProcessor>(
            4, [this](const std::shared_ptr<Brix::Common::Kernel::IMessage>& message)
            { lister->Dispatch(message); });
        proxy = std::make_shared<Brix::NetworkGrpc::ServerGrpcVanilla::ModuleProxyImpl>(
            *this, lister, m_ticketLimit, nullptr, configuration);
        SubscribeWithProcessor(m_responseTypes, processor);
    }
    void OnStart() override { processor->Start(); }
    bool OnStop(bool) override
    {
        processor->Stop();
        lister->Clear();
        return true;
    }

private:
    std::vector<Brix::Common::Kernel::MessageType> m_responseTypes;
    std::int64_t m_ticketLimit;
};

/// The response types the agent endpoint waits for, exception responses
/// first.
std::vector<Brix::Common::Kernel::MessageType> AgentResponseTypes();

}  // namespace Brix::Testing
