// agent-healthcheck-probe ADDRESS CA_PEM: calls the agent endpoint's health
// check over TLS, without a client certificate, verifying the server's
// certificate against the authority in CA_PEM. Prints the gRPC status code
// and message; exits 0 when the call succeeded.
#include <grpcpp/grpcpp.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include "Services/HealthCheck/rpc_server_healthcheck.grpc.pb.h"

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: agent-healthcheck-probe ADDRESS CA_PEM\n";
        return 2;
    }
    std::ifstream in(argv[2]);
    std::ostringstream authority;
    authority << in.rdbuf();
    grpc::SslCredentialsOptions options;
    options.pem_root_certs = authority.str();
    auto stub = Brix::Common::Services::HealthCheck::ServerHealthcheck::NewStub(
        grpc::CreateChannel(argv[1], grpc::SslCredentials(options)));
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(20));
    Brix::Common::Services::HealthCheck::ServerHealthcheckResponse response;
    const auto status = stub->ServerHealthcheck(&context, {}, &response);
    std::cout << status.error_code() << " " << status.error_message() << "\n";
    return status.ok() ? 0 : 1;
}
