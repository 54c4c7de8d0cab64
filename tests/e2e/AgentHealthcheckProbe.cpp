// agent-healthcheck-probe ADDRESS CA_PEM [CERT_PEM KEY_PEM]: calls the agent
// endpoint's health check over TLS, verifying the server's certificate
// against the authority in CA_PEM. Without a client certificate it prints
// the health check's gRPC status code and message; with one (CERT_PEM and
// its key KEY_PEM) it presents it and then also calls GetServerInfo,
// printing a second line for that call. Exits 0 when every call succeeded.
#include <grpcpp/grpcpp.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include "Services/HealthCheck/rpc_server_healthcheck.grpc.pb.h"
#include "Services/ServerInfo/rpc_get_server_info.grpc.pb.h"
#include "tests/e2e/probe/ProbeSupport.h"

namespace
{

using Brix::Testing::Probe::ReadFile;

template <class Call>
bool Report(Call call)
{
    const grpc::Status status = Brix::Testing::Probe::CallWithDeadline(call);
    std::cout << status.error_code() << " " << status.error_message() << "\n";
    return status.ok();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 5)
    {
        std::cerr << "usage: agent-healthcheck-probe ADDRESS CA_PEM [CERT_PEM KEY_PEM]\n";
        return 2;
    }
    grpc::SslCredentialsOptions options;
    options.pem_root_certs = ReadFile(argv[2]);
    const bool withCertificate = argc == 5;
    if (withCertificate)
    {
        options.pem_cert_chain = ReadFile(argv[3]);
        options.pem_private_key = ReadFile(argv[4]);
    }
    const auto channel = grpc::CreateChannel(argv[1], grpc::SslCredentials(options));
    const auto health = Brix::Common::Services::HealthCheck::ServerHealthcheck::NewStub(channel);
    bool ok = Report(
        [&](grpc::ClientContext& context)
        {
            Brix::Common::Services::HealthCheck::ServerHealthcheckResponse response;
            return health->ServerHealthcheck(&context, {}, &response);
        });
    if (withCertificate)
    {
        const auto info = Brix::Common::Services::ServerInfo::GetServerInfo::NewStub(channel);
        ok = Report(
                 [&](grpc::ClientContext& context)
                 {
                     Brix::Common::Services::ServerInfo::GetServerInfoResponse response;
                     return info->GetServerInfo(&context, {}, &response);
                 }) &&
             ok;
    }
    return ok ? 0 : 1;
}
