#pragma once

#include <memory>

#include "network/grpc-server/GrpcServer.h"

namespace Brix::NetworkGrpc::ServerGrpcVanilla
{

class IModuleProxy;

/// Creates the endpoint's handler objects and service objects over the
/// proxy and hands them to the server: the replication, static-object,
/// server-information, authentication, enrolment, encryption, device
/// authentication, log-ingress, file store and health-check services.
void RegisterServices(Server::GrpcServer& server, const std::shared_ptr<IModuleProxy>& proxy);

}  // namespace Brix::NetworkGrpc::ServerGrpcVanilla
