#pragma once

#include <grpcpp/security/server_credentials.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "network/grpc-framework/Server.h"
#include "network/grpc-framework/Service.h"
#include "network/grpc-server/BaseHandler.h"

namespace Brix::NetworkGrpc::Server
{

/// The named gRPC server of a module: its listening address, credentials,
/// services and the handler objects they call. The module fills it while it
/// initialises, starts it when it starts and stops it when it stops.
class GrpcServer
{
public:
    explicit GrpcServer(std::string name);
    ~GrpcServer();

    void SetListeningAddress(const std::string& address);
    void SetCredentials(std::shared_ptr<grpc::ServerCredentials> credentials);
    void AddHandler(std::shared_ptr<IBaseHandler> handler);
    void AddService(std::shared_ptr<Brix::Microservices::Grpc::Service> service);

    /// Builds and starts the server with `workers` threads, `handlers`
    /// handlers per method spread over them, and a connection idle limit of
    /// `idleSeconds` (0: none). A failure is logged, empties both lists and
    /// leaves the server empty; nothing is thrown.
    void Start(std::uint32_t workers, std::uint32_t handlers, std::uint32_t idleSeconds);
    /// Stops the running server (calls in flight are cancelled), then
    /// empties the services and the handler objects.
    void Stop();

    bool IsRunning() const { return m_server != nullptr; }
    /// The port the server listens on; 0 when not running.
    int GetSelectedPort() const { return m_selectedPort; }
    const std::string& GetName() const { return m_name; }

    /// Handlers per queue for `workers` threads and `handlers` in all: the
    /// quotient rounded up when there are several workers.
    static std::uint32_t HandlersPerQueue(std::uint32_t workers, std::uint32_t handlers);

private:
    std::string m_name;
    std::string m_address;
    std::shared_ptr<grpc::ServerCredentials> m_credentials;
    std::vector<std::shared_ptr<IBaseHandler>> m_handlers;
    std::vector<std::shared_ptr<Brix::Microservices::Grpc::Service>> m_services;
    std::shared_ptr<Brix::Microservices::Grpc::Server> m_server;
    int m_selectedPort = 0;
};

}  // namespace Brix::NetworkGrpc::Server
