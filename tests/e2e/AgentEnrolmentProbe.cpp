// agent-enrolment-probe ADDRESS CA_PEM DEVICE_UUID: enrols a simulated agent
// that has no certificate yet at the agent endpoint over TLS, verifying the
// server's certificate against the authority in CA_PEM. It asks for a
// fingerprint salt and prints "salt" and its length, then enrols the device
// DEVICE_UUID twice under one enrolment id, printing for the first answer
// its gRPC status code, result type and device error type, and "same" or
// "different" for the second answer. Exits 0 when every call succeeded.
#include <grpcpp/grpcpp.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include "Services/Authentication/rpc_enrollment.grpc.pb.h"
#include "database/mappers/authentication/testing/TestFingerprints.h"
#include "tests/e2e/probe/ProbeSupport.h"

namespace
{

namespace Proto = Brix::Common::Services::Authentication;

using Brix::Testing::Probe::ReadFile;

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: agent-enrolment-probe ADDRESS CA_PEM DEVICE_UUID\n";
        return 2;
    }
    grpc::SslCredentialsOptions options;
    options.pem_root_certs = ReadFile(argv[2]);
    const auto stub =
        Proto::EnrollmentService::NewStub(grpc::CreateChannel(argv[1], grpc::SslCredentials(options)));

    Proto::RPCGenerateDeviceFingerprintSaltResponse salt;
    const auto saltStatus = Brix::Testing::Probe::CallWithDeadline(
        [&](grpc::ClientContext& context)
        { return stub->GenerateDeviceFingerprintSalt(&context, {}, &salt); });
    std::cout << "salt " << salt.salt().size() << "\n";

    Proto::RPCEnrollmentRequest request;
    request.set_enrollment_id("e2e-enrolment");
    auto& entity = *request.mutable_request()->mutable_credential()->mutable_entity_id();
    entity.set_type(Proto::DEVICE);
    entity.mutable_uuid()->set_uuid(argv[3]);
    *request.mutable_request()->mutable_device_request()->mutable_fingerprint() =
        Brix::Testing::Devices::Machine("e2e-agent");
    Proto::RPCEnrollmentResponse first;
    const auto firstStatus = Brix::Testing::Probe::CallWithDeadline(
        [&](grpc::ClientContext& context) { return stub->EnrollEntity(&context, request, &first); });
    std::cout << firstStatus.error_code() << " " << first.result_type() << " "
              << first.failure_response().enrollment_result().device_failure_result().error_type() << "\n";
    Proto::RPCEnrollmentResponse second;
    const auto secondStatus = Brix::Testing::Probe::CallWithDeadline(
        [&](grpc::ClientContext& context) { return stub->EnrollEntity(&context, request, &second); });
    std::cout << (second.SerializeAsString() == first.SerializeAsString() ? "same" : "different") << "\n";
    if (!firstStatus.ok())
        std::cerr << firstStatus.error_message() << "\n";
    return saltStatus.ok() && firstStatus.ok() && secondStatus.ok() ? 0 : 1;
}
