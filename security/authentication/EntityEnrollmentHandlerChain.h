#pragma once
// The enrolment handler chain: refuses requests that waited too long on the
// bus and offers the others to its handlers in registration order until one
// takes the request. The list is filled while the module initialises and
// only read afterwards, without a lock.
#include <memory>
#include <vector>

#include "security/authentication/interfaces/IEntityEnrollmentHandler.h"
#include "security/authentication/interfaces/IEntityEnrollmentHandlerChain.h"

namespace Brix::Common::Request
{
class IExpirationHandler;
}

namespace Brix::Authentication::Server
{

class CEntityEnrollmentHandlerChain : public IEntityEnrollmentHandlerChain
{
public:
    explicit CEntityEnrollmentHandlerChain(
        std::shared_ptr<Brix::Common::Request::IExpirationHandler> expiration);

    /// A request older than the expiration limit is answered
    /// TEMPORARILY_UNAVAILABLE without a handler seeing it. Throws when no
    /// handler takes the request; a handler's exception passes through.
    Brix::Common::Services::Authentication::RPCEnrollmentResponse EnrollEntity(
        const Brix::Common::Services::Authentication::RPCEnrollmentRequest& request,
        const Brix::Common::DataDefinition::Network::Connection& connection,
        const Brix::Common::DataDefinition::Common::UTCTime& received) override;

    /// Only before the first request.
    void AddHandler(const IEntityEnrollmentHandlerPtr& handler);

private:
    std::shared_ptr<Brix::Common::Request::IExpirationHandler> m_expiration;
    std::vector<IEntityEnrollmentHandlerPtr> m_handlers;
};

}  // namespace Brix::Authentication::Server
