// agent-login-probe ADDRESS CA_PEM CERT_PEM KEY_PEM DEVICE_UUID TOKEN_FILE: a
// simulated agent whose computer is in the groups enrols at the agent
// endpoint over TLS without a certificate, then logs in with the certificate
// (initiate, execute, submit, session token), keeps its token in TOKEN_FILE
// and publishes one event log under it, then the same log under a token the
// server never issued. Prints the enrolment's result type, "login" with the
// failed step or "ok", and the status code and token status of each
// publication. Exits 0 when every call reached the server.
//
// agent-login-probe --publish ADDRESS CA_PEM CERT_PEM KEY_PEM DEVICE_UUID
// TOKEN_FILE: publishes the log once under the token kept in TOKEN_FILE and
// prints that publication's line.
#include <grpcpp/grpcpp.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include "Services/Authentication/rpc_authentication.grpc.pb.h"
#include "Services/Authentication/rpc_enrollment.grpc.pb.h"
#include "Services/Replication/rpc_publish_log.grpc.pb.h"
#include "database/mappers/authentication/testing/TestFingerprints.h"
#include "network/replication/testing/ReplicationKernel.h"
#include "security/authentication/testing/AgentLogin.h"

namespace
{

namespace Auth = Brix::Common::Services::Authentication;
namespace Rep = Brix::Common::Services::Replication;

// The event log whose source names the agent's computer.
constexpr std::int32_t kHistoryType = 96;

std::string ReadFile(const char* path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::shared_ptr<grpc::Channel> Channel(const char* address, const std::string& authority,
                                       const std::string& certificate = "", const std::string& key = "")
{
    grpc::SslCredentialsOptions options;
    options.pem_root_certs = authority;
    options.pem_cert_chain = certificate;
    options.pem_private_key = key;
    return grpc::CreateChannel(address, grpc::SslCredentials(options));
}

template <class Call>
grpc::Status Send(Call call)
{
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(30));
    return call(context);
}

// Publishes the device's event log under `token`; answers whether the call
// reached the server.
bool Publish(Rep::PublishLog::Stub& replication, const std::string& token, const std::string& device)
{
    Rep::PublishLogRequest publish;
    publish.mutable_session_token()->set_token_value(token);
    *publish.add_logs() = Brix::Testing::TestReplicationLog(kHistoryType, 4, device);
    Rep::PublishLogResponse published;
    const auto status = Send([&](grpc::ClientContext& context)
                             { return replication.PublishLog(&context, publish, &published); });
    std::cout << "publish " << status.error_code() << " " << published.status().status() << " "
              << Auth::TokenStatus_Name(published.status().authentication_status()) << "\n";
    return status.ok();
}

}  // namespace

int main(int argc, char** argv)
{
    const bool publishOnly = argc == 8 && std::string(argv[1]) == "--publish";
    if (publishOnly)
        ++argv;
    else if (argc != 7)
    {
        std::cerr << "usage: agent-login-probe [--publish] ADDRESS CA_PEM CERT_PEM KEY_PEM DEVICE_UUID "
                     "TOKEN_FILE\n";
        return 2;
    }
    const std::string authority = ReadFile(argv[2]);
    const std::string device = argv[5];
    const auto channel = Channel(argv[1], authority, ReadFile(argv[3]), ReadFile(argv[4]));
    const auto replication = Rep::PublishLog::NewStub(channel);
    if (publishOnly)
        return Publish(*replication, ReadFile(argv[6]), device) ? 0 : 1;
    const auto enrolment = Auth::EnrollmentService::NewStub(Channel(argv[1], authority));
    Auth::RPCEnrollmentRequest request;
    request.set_enrollment_id("e2e-login");
    auto& entity = *request.mutable_request()->mutable_credential()->mutable_entity_id();
    entity.set_type(Auth::DEVICE);
    entity.mutable_uuid()->set_uuid(device);
    *request.mutable_request()->mutable_device_request()->mutable_fingerprint() =
        Brix::Testing::Devices::Machine("e2e-login-agent");
    Auth::RPCEnrollmentResponse enrolled;
    const auto enrolStatus = Send([&](grpc::ClientContext& context)
                                  { return enrolment->EnrollEntity(&context, request, &enrolled); });
    std::cout << "enrol " << enrolStatus.error_code() << " " << enrolled.result_type() << "\n";
    if (!enrolStatus.ok() || enrolled.result_type() != Auth::SUCCESS)
    {
        std::cerr << enrolStatus.error_message() << enrolled.ShortDebugString() << "\n";
        return 1;
    }

    const auto login = Auth::AuthenticationService::NewStub(channel);
    const auto result = Brix::Testing::LogInAgent(*login, device, Brix::Testing::SharedPassword(enrolled));
    std::cout << "login " << (result.Succeeded() ? "ok" : result.failedStep) << "\n";
    if (!result.Succeeded())
    {
        std::cerr << result.failure << "\n";
        return 1;
    }

    std::ofstream(argv[6]) << result.sessionToken;
    const bool delivered = Publish(*replication, result.sessionToken, device);
    return Publish(*replication, "a-token-never-issued", device) && delivered ? 0 : 1;
}
