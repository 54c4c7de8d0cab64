#pragma once
// The client side of an enrolled agent's login at the agent endpoint, as an
// agent performs it: it initiates an authentication for its device, has the
// identity verifier execute it, submits its shared password for every
// authenticator asked for and exchanges the signed result for a session
// token. Shared by the tests, the end-to-end probe and the benchmarks.
#include <chrono>
#include <memory>
#include <string>

#include <grpcpp/channel.h>

#include "Services/Authentication/rpc_authentication.grpc.pb.h"
#include "Services/Authentication/rpc_enrollment.pb.h"

namespace Brix::Testing
{

/// How one login ended: the step that failed ("" when none), its text (the
/// gRPC error or the answer's error description) and the session token.
struct AgentLoginResult
{
    std::string failedStep;
    std::string failure;
    std::string sessionToken;

    bool Succeeded() const { return failedStep.empty() && !sessionToken.empty(); }
};

/// Logs the device in over `stub`; each call has `deadline`.
AgentLoginResult LogInAgent(Brix::Common::Services::Authentication::AuthenticationService::Stub& stub,
                            const std::string& deviceUuid, const std::string& sharedPassword,
                            std::chrono::seconds deadline = std::chrono::seconds(30));

/// The shared password in a successful enrolment's answer; empty when it
/// carries none.
std::string SharedPassword(const Brix::Common::Services::Authentication::RPCEnrollmentResponse& enrolled);

}  // namespace Brix::Testing
