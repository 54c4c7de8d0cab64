#pragma once

#include <grpcpp/grpcpp.h>

#include <string>

#include "infrastructure/net/testing/TestCertificates.h"
#include "network/grpc-framework/ServerBuilder.h"

namespace Brix::Testing
{

/// Listens on 127.0.0.1 with a port the system picks, over TLS with the test
/// server certificate.
inline void AddTestTlsPort(Brix::Microservices::Grpc::ServerBuilder& builder, int* port)
{
    grpc::SslServerCredentialsOptions tls;
    tls.pem_key_cert_pairs.push_back({ReadCertificateFile("server.key"), ReadCertificateFile("server.pem")});
    builder.AddListeningPort("127.0.0.1:0", grpc::SslServerCredentials(tls), port);
}

/// A channel to that port that verifies the server against the test CA.
inline std::shared_ptr<grpc::Channel> TestTlsChannel(int port)
{
    grpc::SslCredentialsOptions client;
    client.pem_root_certs = ReadCertificateFile("ca.pem");
    return grpc::CreateChannel("127.0.0.1:" + std::to_string(port), grpc::SslCredentials(client));
}

}  // namespace Brix::Testing
