#pragma once

#include <grpcpp/server_builder.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "network/grpc-framework/RpcContext.h"
#include "network/grpc-framework/Server.h"
#include "network/grpc-framework/Service.h"

namespace Brix::Microservices::Grpc
{

/// gRPC's server builder with the framework's services, the number of worker
/// threads (one completion queue each) and the handlers armed per method and
/// queue. A refused setting logs its text and makes BuildAndStart refuse.
/// gRPC's own settings are made on GetGrpcBuilder().
class ServerBuilder
{
public:
    ServerBuilder();

    grpc::ServerBuilder& GetGrpcBuilder() { return m_builder; }
    ServerBuilder& AddListeningPort(const std::string& address,
                                    std::shared_ptr<grpc::ServerCredentials> credentials,
                                    int* selectedPort = nullptr)
    {
        m_builder.AddListeningPort(address, std::move(credentials), selectedPort);
        return *this;
    }

    ServerBuilder& SetNumOfWorkerThreads(std::size_t num);
    ServerBuilder& SetNumOfHandlerPerCompletionQueue(std::size_t num);
    /// Registers the service's generated service with gRPC and keeps the
    /// service (not owned) for arming its handlers.
    ServerBuilder& RegisterService(Service* service);

    /// Builds and starts the gRPC server, then arms on every queue, service
    /// by service and method by method, the handlers per queue. Empty when
    /// a setting is missing or refused or gRPC cannot build the server.
    std::unique_ptr<Server> BuildAndStart();

    std::size_t GetNumOfHandlerPerCompletionQueue() const { return m_handlersPerQueue; }

private:
    grpc::ServerBuilder m_builder;
    std::vector<Service*> m_services;
    std::size_t m_workers = 0;
    std::size_t m_handlersPerQueue = 5000;
    bool m_refused = false;
    Internal::CallHook m_hook;
};

}  // namespace Brix::Microservices::Grpc
