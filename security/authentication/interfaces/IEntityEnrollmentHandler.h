#pragma once
// One kind of enrolment (devices, users, ...) offered every enrolment request
// by the handler chain.
#include <memory>

#include "security/authentication/interfaces/EnrollmentCallTypes.h"

namespace Brix::Authentication::Server
{

class IEntityEnrollmentHandler
{
public:
    /// True when the handler took the request and filled `response`; false
    /// when the request is not of its kind (then `response` is untouched).
    virtual bool HandleEnrollment(
        const Brix::Common::Services::Authentication::RPCEnrollmentRequest& request,
        const Brix::Common::DataDefinition::Network::Connection& connection,
        Brix::Common::Services::Authentication::RPCEnrollmentResponse& response) = 0;

    virtual ~IEntityEnrollmentHandler() = default;
};

using IEntityEnrollmentHandlerPtr = std::shared_ptr<IEntityEnrollmentHandler>;

}  // namespace Brix::Authentication::Server
