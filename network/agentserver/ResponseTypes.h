#pragma once

#include <vector>

#include "messages/base/MessageType.h"

namespace Brix::NetworkGrpc::ServerGrpcVanilla
{

/// The bus responses that the endpoint's calls wait for, in subscription
/// order: exception responses first, then the answers of the replication,
/// authentication, encryption, server-information and log-ingress modules
/// (the session-token entity answers the upload's token check).
std::vector<Brix::Common::Kernel::MessageType> AgentResponseTypes();

}  // namespace Brix::NetworkGrpc::ServerGrpcVanilla
