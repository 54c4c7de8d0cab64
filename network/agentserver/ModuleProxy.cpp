/*
 * Passes the call handlers' requests on to the module, which sends messages and supplies
 * identifiers, and to the lister, which keeps response handlers under those identifiers.
 */
#include "network/agentserver/ModuleProxy.h"

#include "kernel/interfaces/ServerConfiguration.h"
#include "kernel/module/CommonModule.h"
#include "network/agentserver/ResponseLister.h"

namespace Brix::NetworkGrpc::ServerGrpcVanilla
{

// The ticket limit goes into a request counter manager created here, so each proxy counts on its
// own, while the lister, monitor and configuration are shared with whoever passed them in.
ModuleProxyImpl::ModuleProxyImpl(
    Brix::Common::Module::CCommonModule& module, std::shared_ptr<CResponseLister> lister,
    std::int64_t ticketLimit, std::shared_ptr<CServerMonitor> monitor,
    std::shared_ptr<Brix::Common::Kernel::IServerConfigurationResource> configuration)
    : m_module(module),
      m_lister(std::move(lister)),
      m_manager(std::make_shared<Server::CRequestCounterManager>(ticketLimit)),
      m_monitor(std::move(monitor)),
      m_configuration(std::move(configuration))
{
}

void ModuleProxyImpl::SendMessage(const std::shared_ptr<Brix::Common::Kernel::IMessage>& message)
{
    m_module.SendMessage(message);
}

std::uint64_t ModuleProxyImpl::NewRequestId()
{
    return m_module.GetIdGenerator()->GenerateId();
}

void ModuleProxyImpl::RegisterResponseHandler(std::uint64_t requestId, ResponseHandler handler)
{
    // The handler is moved on to the lister; the proxy keeps no copy.
    m_lister->Register(requestId, std::move(handler));
}

void ModuleProxyImpl::WithdrawResponseHandler(std::uint64_t requestId)
{
    m_lister->Withdraw(requestId);
}

}  // namespace Brix::NetworkGrpc::ServerGrpcVanilla
