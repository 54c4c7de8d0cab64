#pragma once
// Refuses enrolment requests that waited too long on the bus and offers the
// others to its enrolment handlers in turn.
#include <memory>

#include "security/authentication/interfaces/EnrollmentCallTypes.h"

namespace Brix::Authentication::Server
{

class IEntityEnrollmentHandlerChain
{
public:
    virtual ~IEntityEnrollmentHandlerChain() = default;

    /// `received` is when the bus request reached the server.
    virtual Brix::Common::Services::Authentication::RPCEnrollmentResponse EnrollEntity(
        const Brix::Common::Services::Authentication::RPCEnrollmentRequest& request,
        const Brix::Common::DataDefinition::Network::Connection& connection,
        const Brix::Common::DataDefinition::Common::UTCTime& received) = 0;
};

using IEntityEnrollmentHandlerChainPtr = std::shared_ptr<IEntityEnrollmentHandlerChain>;

}  // namespace Brix::Authentication::Server
