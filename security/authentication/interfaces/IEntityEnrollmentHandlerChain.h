#pragma once
// Refuses enrolment requests that waited too long on the bus and offers the
// others to its enrolment handlers in turn.
#include <memory>

namespace Brix::Common::Services::Authentication
{
class RPCEnrollmentRequest;
class RPCEnrollmentResponse;
}  // namespace Brix::Common::Services::Authentication

namespace Brix::Common::DataDefinition
{
namespace Network
{
class Connection;
}
namespace Common
{
class UTCTime;
}
}  // namespace Brix::Common::DataDefinition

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
