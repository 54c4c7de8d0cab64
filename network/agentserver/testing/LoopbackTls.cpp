/*
 * Builds both ends of a TLS connection on the local machine from the same test certificate files.
 */
#include "network/agentserver/testing/LoopbackTls.h"

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>

#include <string>

#include "infrastructure/net/testing/TestCertificates.h"

namespace Brix::Testing
{

std::shared_ptr<grpc::ServerCredentials> LoopbackServerCredentials()
{
    // This mode requests a certificate and verifies one if sent, but does not require it, which
    // allows tests of clients without one.
    grpc::SslServerCredentialsOptions tls(GRPC_SSL_REQUEST_CLIENT_CERTIFICATE_AND_VERIFY);
    tls.pem_root_certs = ReadCertificateFile("ca.pem");
    tls.pem_key_cert_pairs.push_back({ReadCertificateFile("server.key"), ReadCertificateFile("server.pem")});
    return grpc::SslServerCredentials(tls);
}

// Returns before connecting, as gRPC channels connect lazily; a failed handshake shows up at the
// first call.
std::shared_ptr<grpc::Channel> LoopbackChannel(int port, bool withCertificate, int key)
{
    grpc::SslCredentialsOptions client;
    client.pem_root_certs = ReadCertificateFile("ca.pem");
    // With both fields left empty the client presents no certificate but still verifies the
    // server.
    if (withCertificate)
    {
        client.pem_private_key = ReadCertificateFile("clientonly.key");
        client.pem_cert_chain = ReadCertificateFile("clientonly.pem");
    }
    grpc::ChannelArguments arguments;
    // A channel of its own per test client, not shared through gRPC's pool.
    arguments.SetInt("brix.test.channel", key);
    // No target name override is set, so the server certificate must be valid for 127.0.0.1.
    return grpc::CreateCustomChannel("127.0.0.1:" + std::to_string(port), grpc::SslCredentials(client),
                                     arguments);
}

}  // namespace Brix::Testing
