/*
 * Answers an enrolment request either with a ready-made failure, when the expiration handler
 * reports it as too old, or with the response of the first registered handler that claims it.
 * EnrollEntity owns the single response object, which the claiming handler fills in.
 */
#include "security/authentication/EntityEnrollmentHandlerChain.h"

#include <stdexcept>
#include <utility>

#include "DataDefinition/Network/connection_proto.pb.h"
#include "Services/Authentication/rpc_enrollment.pb.h"
#include "infrastructure/utilities/request/ExpirationHandler.h"

namespace Brix::Authentication::Server
{

namespace Proto = Brix::Common::Services::Authentication;

CEntityEnrollmentHandlerChain::CEntityEnrollmentHandlerChain(
    std::shared_ptr<Brix::Common::Request::IExpirationHandler> expiration)
    : m_expiration(std::move(expiration))
{
}

Proto::RPCEnrollmentResponse CEntityEnrollmentHandlerChain::EnrollEntity(
    const Proto::RPCEnrollmentRequest& request,
    const Brix::Common::DataDefinition::Network::Connection& connection,
    const Brix::Common::DataDefinition::Common::UTCTime& received)
{
    Proto::RPCEnrollmentResponse response;
    if (m_expiration->IsExpired(received, "EnrollEntity"))
    {
        response.set_result_type(Proto::FAILURE);
        auto* result = response.mutable_failure_response()->mutable_enrollment_result();
        result->mutable_device_failure_result()->set_error_type(
            Proto::DeviceEnrollmentFailureResult::TEMPORARILY_UNAVAILABLE);
        result->set_error_description("Request was not processed on time");
        return response;
    }
    // The same response object goes to each handler in turn, so one that returns false should
    // leave it untouched: whatever it wrote would still be there for the next. With no handlers
    // registered the loop falls straight through to the throw.
    for (const auto& handler : m_handlers)
    {
        if (handler->HandleEnrollment(request, connection, response))
            return response;
    }
    throw std::runtime_error(
        "CEntityEnrollmentHandlerChain: no suitable handler for request processing registered.");
}

void CEntityEnrollmentHandlerChain::AddHandler(const IEntityEnrollmentHandlerPtr& handler)
{
    m_handlers.push_back(handler);
}

}  // namespace Brix::Authentication::Server
