#pragma once
// The agents' enrolment: enrolment requests and fresh fingerprint salts.
#include <memory>

#include "security/authentication/interfaces/EnrollmentCallTypes.h"
#include "security/authentication/interfaces/IAuthenticationService.h"

namespace Brix::Common::Services::Authentication
{
class RPCGenerateDeviceFingerprintSaltResponse;
}

namespace Brix::Authentication::Server
{

class IEnrollmentAgentService : public virtual IAuthenticationService
{
public:
    ~IEnrollmentAgentService() override = default;

    /// Refusals are answers, not exceptions; `received` is when the bus
    /// request reached the server.
    virtual Brix::Common::Services::Authentication::RPCEnrollmentResponse Enroll(
        const Brix::Common::Services::Authentication::RPCEnrollmentRequest& request,
        const Brix::Common::DataDefinition::Network::Connection& connection,
        const Brix::Common::DataDefinition::Common::UTCTime& received) = 0;
    /// A new random salt of 16 bytes; nothing is stored.
    virtual Brix::Common::Services::Authentication::RPCGenerateDeviceFingerprintSaltResponse
    GenerateDeviceFingerprintSalt() = 0;
};

using IEnrollmentAgentServicePtr = std::shared_ptr<IEnrollmentAgentService>;

}  // namespace Brix::Authentication::Server
