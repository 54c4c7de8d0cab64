/*
 * Answers the agents' enrolment calls. `Enroll` itself turns away a request without its inner part
 * and passes the others, with connection and receive time, to the handler chain, whose answer goes
 * back unchanged. Salt requests do not touch the chain, and the channel is used just for closing
 * it in `Stop`.
 */
#include "security/authentication/EnrollmentAgentService.h"

#include <utility>

#include "Services/Authentication/rpc_enrollment.pb.h"
#include "infrastructure/logging/ScopedLogContext.h"
#include "infrastructure/utilities/RandomGenerator.h"
#include "security/authentication/MessageChannel.h"
#include "security/authentication/interfaces/IEntityEnrollmentHandlerChain.h"

namespace Brix::Authentication::Server
{

namespace Proto = Brix::Common::Services::Authentication;

CEnrollmentAgentService::CEnrollmentAgentService(std::shared_ptr<IMessageChannel> channel,
                                                 std::shared_ptr<IEntityEnrollmentHandlerChain> chain)
    : m_channel(std::move(channel)), m_chain(std::move(chain))
{
}

void CEnrollmentAgentService::Start() {}

void CEnrollmentAgentService::Stop()
{
    m_channel->Close();
}

Proto::RPCEnrollmentResponse CEnrollmentAgentService::Enroll(
    const Proto::RPCEnrollmentRequest& request,
    const Brix::Common::DataDefinition::Network::Connection& connection,
    const Brix::Common::DataDefinition::Common::UTCTime& received)
{
    // Lives until the function returns, so it spans the refusal below as well as the call into the
    // chain.
    const Brix::Common::TraceLog::CScopedLogContext context("enrollment-id", request.enrollment_id());
    if (!request.has_request())
    {
        Proto::RPCEnrollmentResponse response;
        // The `mutable_` calls create each missing level on the way, so the new response needs no
        // other setup.
        auto* result = response.mutable_failure_response()->mutable_enrollment_result();
        result->mutable_unknown_request_failure_result()->set_error_type(
            Proto::UnknownRequestFailureResult::UNKNOWN_REQUEST);
        result->set_error_description("Enrollment request is not initialized correctly.");
        return response;
    }
    return m_chain->EnrollEntity(request, connection, received);
}

Proto::RPCGenerateDeviceFingerprintSaltResponse CEnrollmentAgentService::GenerateDeviceFingerprintSalt()
{
    Proto::RPCGenerateDeviceFingerprintSaltResponse response;
    // Each call makes its own generator, so concurrent calls share none; the salt is returned
    // without being remembered here.
    response.set_salt(Brix::Common::Library::Random::CRandomGenerator().GenerateRandomData(kSaltLength));
    return response;
}

}  // namespace Brix::Authentication::Server
