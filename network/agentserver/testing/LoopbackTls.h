#pragma once

#include <memory>

#include <grpcpp/channel.h>
#include <grpcpp/security/server_credentials.h>

namespace Brix::Testing
{

/// Server credentials of the network test certificates that ask for and
/// verify a client certificate of the test CA (a client without one is
/// still served).
std::shared_ptr<grpc::ServerCredentials> LoopbackServerCredentials();

/// A TLS channel of its own to 127.0.0.1:`port` that verifies the server
/// against the test CA and presents the "clientonly" certificate when
/// `withCertificate`; `key` keeps channels with equal settings apart.
std::shared_ptr<grpc::Channel> LoopbackChannel(int port, bool withCertificate, int key);

}  // namespace Brix::Testing
