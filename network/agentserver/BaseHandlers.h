/*
 * Carries a gRPC call over the module bus and back without blocking the calling thread.
 * ProcessRequest wraps the gRPC request in a bus request, checks the request limit and the caller,
 * registers a response handler under a new request id and sends the message. The reply later
 * reaches that handler, which completes the call through the result callback. Refusals and send
 * failures complete it directly instead.
 */
#pragma once

#include <chrono>
#include <exception>
#include <memory>
#include <string>

#include "kernel/module/ResponseException.h"
#include "messages/base/RPCRequest.h"
#include "network/agentserver/ErrorText.h"
#include "network/agentserver/ModuleProxy.h"
#include "network/agentserver/ServerMonitor.h"
#include "network/grpc-framework/FrameworkLog.h"
#include "network/grpc-framework/GrpcException.h"
#include "network/grpc-framework/Result.h"
#include "network/grpc-framework/RpcContext.h"
#include "network/grpc-server/BaseHandler.h"
#include "network/grpc-server/PeerAddress.h"

namespace Brix::NetworkGrpc::ServerGrpcVanilla::ServiceHandlers
{

/// The current UTC time in whole seconds.
Brix::Common::DataDefinition::Common::UTCTime CurrentUtcTime();

/// Whether the call's connection presented a client certificate.
bool HasPeerCertificate(const grpc::ServerContext& context);

/// The text of an error response for `typeName`, also when the response
/// holds no exception.
std::string ErrorResponseText(const std::string& typeName,
                              const Brix::Common::Module::CResponseException& response);

/// Base of the endpoint's handler classes: forwards a call to the module
/// that owns its request type over the bus, without waiting, and turns the
/// response into the call's result.
class CBaseHandlers : public Server::IBaseHandler
{
public:
    explicit CBaseHandlers(std::shared_ptr<IModuleProxy> proxy) : m_proxy(std::move(proxy)) {}

protected:
    /// Forwards the call. Unless `WithoutCertificate`, a call on a connection
    /// that presented no client certificate is refused like one whose caller
    /// address cannot be read, before anything goes on the bus.
    template <class BusRequest, class BusResponse, class GrpcResponse, class GrpcRequest,
              bool WithoutCertificate = false>
    void ProcessRequest(
        Brix::Microservices::Grpc::Internal::ServerContext& context, const GrpcRequest& request,
        Brix::Microservices::Grpc::ResultCallback<GrpcResponse, Brix::Microservices::Grpc::CGrpcException>&&
            result);

    std::shared_ptr<IModuleProxy> m_proxy;
};

// BusRequest and BusResponse are the message types on the bus, GrpcRequest and GrpcResponse those
// of the call; the template arguments tie the four together for one method.
template <class BusRequest, class BusResponse, class GrpcResponse, class GrpcRequest, bool WithoutCertificate>
void CBaseHandlers::ProcessRequest(
    Brix::Microservices::Grpc::Internal::ServerContext& context, const GrpcRequest& request,
    Brix::Microservices::Grpc::ResultCallback<GrpcResponse, Brix::Microservices::Grpc::CGrpcException>&&
        result)
{
    using Brix::Microservices::Grpc::CGrpcException;
    const auto logger = Brix::Microservices::Grpc::GetGrpcLogger();
    auto busRequest = std::make_shared<BusRequest>();
    // The same id goes into the request and the handler registration, which is how the reply finds
    // its call.
    const auto requestId = m_proxy->NewRequestId();
    busRequest->SetRequestId(requestId);
    busRequest->SetReplyAwaited(true);
    const std::string typeName = busRequest->GetTypeName();
    logger->info("ServiceHandlers::ProcessRequest: Handling request: {}", typeName);
    const auto monitor = m_proxy->GetServerMonitor();
    if (monitor)
        monitor->OnDataReceived(typeName, request.ByteSizeLong());

    // The limit is looked up by the full name of the gRPC message, whereas logs and monitor use
    // the bus type name. The ticket is taken before the caller is checked, so a refused caller
    // holds one until this function returns.
    auto ticket = m_proxy->GetRequestCounterManager()->GetTicket(request.GetDescriptor()->full_name());
    if (!ticket)
    {
        if (monitor)
            monitor->OnRequestRejected(typeName);
        result(CGrpcException(grpc::StatusCode::RESOURCE_EXHAUSTED, "Too many requests. Try again later."));
        return;
    }
    // The port comes first in the returned pair. An empty host refuses the call even when
    // WithoutCertificate is true.
    const auto [port, host] = Server::SplitPeerAddress(context.peer());
    if (host.empty() || (!WithoutCertificate && !HasPeerCertificate(context)))
    {
        result(CGrpcException(grpc::StatusCode::UNAUTHENTICATED, "Certificate validation failed"));
        return;
    }
    busRequest->GetConnection().set_host(host);
    busRequest->GetConnection().set_port(port);
    busRequest->SetReceivedTime(CurrentUtcTime());
    busRequest->SetRequest(request);

    const auto deadline = context.deadline();
    const auto start = std::chrono::system_clock::now();
    // Registered before sending, because a quick reply could otherwise arrive before its handler
    // exists. The lambda copies result, since the catch block below may still need it, and holds
    // the ticket so that the request counts against the limit until the handler is gone.
    m_proxy->RegisterResponseHandler(
        requestId,
        [typeName, result, proxy = m_proxy, ticket, deadline, start,
         monitor](const std::shared_ptr<Brix::Common::Kernel::IMessage>& message)
        {
            const auto now = std::chrono::system_clock::now();
            const auto elapsed = static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count());
            const auto* response = dynamic_cast<const BusResponse*>(message.get());
            // A reply of the right type still fails if it is late. With a deadline of 12:00:05,
            // one handled at exactly 12:00:05 is refused because the comparison is strict. A null
            // message or another type gives a null cast and also ends in the failure branch.
            if (response != nullptr && now < deadline)
            {
                if (monitor)
                {
                    monitor->OnRequestSucceeded(typeName, elapsed);
                    monitor->OnDataSent(typeName, response->GetResponse().ByteSizeLong());
                }
                result(response->GetResponse());
                return;
            }
            if (monitor)
                monitor->OnRequestFailed(typeName, elapsed);
            std::string text;
            if (const auto* error =
                    dynamic_cast<const Brix::Common::Module::CResponseException*>(message.get()))
                text = ErrorResponseText(typeName, *error);
            else
                text =
                    "ServiceHandlers::ProcessRequest: Unknown exception occured while handling " + typeName;
            Brix::Microservices::Grpc::GetGrpcLogger()->info("{}", text);
            result(CGrpcException(grpc::StatusCode::INTERNAL, text));
        });
    try
    {
        m_proxy->SendMessage(busRequest);
    }
    catch (const std::exception& error)
    {
        // The request never left: withdraw its handler (releasing the
        // ticket) and answer the call here.
        m_proxy->WithdrawResponseHandler(requestId);
        // The elapsed time is zero because the request was never sent.
        if (monitor)
            monitor->OnRequestFailed(typeName, 0);
        const std::string text =
            "ServiceHandlers::ProcessRequest: Error occured while handling " + typeName + ": " + error.what();
        logger->info("{}", text);
        result(CGrpcException(grpc::StatusCode::INTERNAL, text));
    }
}

}  // namespace Brix::NetworkGrpc::ServerGrpcVanilla::ServiceHandlers
