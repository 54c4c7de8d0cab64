/*
 * Chains four blocking gRPC calls on one stub, each built from the answer before it. The
 * authentication request from the first call is sent in the second, the states and authenticator
 * list of the second shape the third, and the signed result of the third is exchanged for the
 * session token in the fourth. The chain ends at the first call that fails and names that step.
 * SharedPassword draws from an enrolment answer the password that such a login submits.
 */
#include "security/authentication/testing/AgentLogin.h"

#include <grpcpp/client_context.h>

namespace Brix::Testing
{

namespace
{

namespace Auth = Brix::Common::Services::Authentication;
using Stub = Auth::AuthenticationService::Stub;

// The request and response types are deduced from the stub method, so one helper serves the four
// calls. It makes a new context each time because a gRPC client context must not be reused for a
// second call.
template <class Request, class Response>
grpc::Status Call(Stub& stub, grpc::Status (Stub::*method)(grpc::ClientContext*, const Request&, Response*),
                  const Request& request, Response& response, std::chrono::seconds deadline)
{
    grpc::ClientContext context;
    // The deadline is an absolute time counted from this call, not from the start of the login:
    // with the default of 30 seconds, four slow calls can take nearly 120 seconds together.
    context.set_deadline(std::chrono::system_clock::now() + deadline);
    return (stub.*method)(&context, request, &response);
}

AgentLoginResult Failed(const std::string& step, const std::string& text)
{
    return {step, text, ""};
}

}  // namespace

AgentLoginResult LogInAgent(Stub& stub, const std::string& deviceUuid, const std::string& sharedPassword,
                            std::chrono::seconds deadline)
{
    Auth::RPCInitiateAuthenticationRequest initiate;
    initiate.mutable_entity_id()->set_type(Auth::DEVICE);
    initiate.mutable_entity_id()->mutable_uuid()->set_uuid(deviceUuid);
    Auth::RPCInitiateAuthenticationResponse initiated;
    auto status = Call(stub, &Stub::InitiateAuthentication, initiate, initiated, deadline);
    if (!status.ok())
        return Failed("initiate", status.error_message());
    // An OK status only means that an answer arrived; a refusal by the service comes in the result
    // type, so both are checked after each call.
    if (initiated.result_type() != Auth::SUCCESS)
        return Failed("initiate", initiated.failure_ressponse().error_description());

    Auth::RPCExecuteAuthenticationRequest execute;
    *execute.mutable_authentication_request() = initiated.success_ressponse().authentication_request();
    Auth::RPCExecuteAuthenticationResponse executed;
    status = Call(stub, &Stub::ExecuteAuthentication, execute, executed, deadline);
    if (!status.ok())
        return Failed("execute", status.error_message());
    if (executed.result_type() != Auth::SUCCESS)
        return Failed("execute", executed.failure_response().authentication_result().error_description());

    const auto& asked = executed.success_response().authenticators_request();
    Auth::RPCSubmitAuthenticatorsRequest submit;
    // Two states go back: the outer one from the answer itself, and below it the one from the
    // authenticators request.
    submit.set_state(executed.success_response().state());
    auto& submission = *submit.mutable_authenticators_submission();
    submission.set_state(asked.state());
    auto& credential = *submission.mutable_credential();
    *credential.mutable_entity_id() = asked.entity_id();
    // Overwrites just the uuid in the copied entity; its type stays as the service sent it.
    credential.mutable_entity_id()->mutable_uuid()->set_uuid(deviceUuid);
    // Gives one answer per authenticator asked for, with its type echoed and the same password:
    // two asked give two answers. If none is asked, the credential is submitted without
    // authenticators.
    for (const auto& authenticator : asked.authenticators())
    {
        auto& answer = *credential.add_authenticators();
        answer.set_type(authenticator.type());
        answer.set_value(sharedPassword);
    }
    Auth::RPCSubmitAuthenticatorsResponse submitted;
    status = Call(stub, &Stub::SubmitAuthenticators, submit, submitted, deadline);
    if (!status.ok())
        return Failed("submit", status.error_message());
    if (submitted.result_type() != Auth::SUCCESS)
        return Failed("submit", submitted.failure_response().authentication_result().error_description());

    Auth::RPCGetSessionTokenRequest exchange;
    exchange.mutable_authentication_result()->set_result_type(Auth::SUCCESS);
    *exchange.mutable_authentication_result()->mutable_success_result() =
        submitted.success_response().authentication_result();
    Auth::RPCGetSessionTokenResponse token;
    status = Call(stub, &Stub::GetSessionToken, exchange, token, deadline);
    if (!status.ok())
        return Failed("token", status.error_message());
    if (token.result_type() != Auth::SUCCESS)
        return Failed("token", token.failure_response().error_description());
    // An empty step marks that no call failed, yet Succeeded() still returns false if the token
    // itself is empty.
    return {"", "", token.success_response().session_token().token_value()};
}

std::string SharedPassword(const Auth::RPCEnrollmentResponse& enrolled)
{
    if (enrolled.result_type() != Auth::SUCCESS)
        return {};
    const auto& credential = enrolled.success_response().enrollment_result().credential();
    // Takes the first authenticator and ignores later ones. Unset protobuf messages read as
    // defaults, so a missing credential has size 0 and gives an empty string.
    return credential.authenticators_size() > 0 ? credential.authenticators(0).value() : std::string();
}

}  // namespace Brix::Testing
