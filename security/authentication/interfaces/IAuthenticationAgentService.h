#pragma once
// The agents' login: authentication requests handed out, authentication
// results exchanged for session tokens, tokens resolved to their entity and
// removed, devices authenticated by their shared password, and the daily
// report of failed token requests.
#include <memory>

#include "security/authentication/interfaces/IAuthenticationService.h"

namespace Brix::Common::Services::Authentication
{
class EntityIdentification;
class GetSessionTokenEntityRequest;
class GetSessionTokenEntityResponse;
class RPCGetSessionTokenRequest;
class RPCGetSessionTokenResponse;
class RPCInitiateAuthenticationRequest;
class RPCInitiateAuthenticationResponse;
}  // namespace Brix::Common::Services::Authentication

namespace Brix::Common::Microservices::Authentication
{
class DeviceAuthenticationRequest;
class DeviceAuthenticationResponse;
}  // namespace Brix::Common::Microservices::Authentication

namespace Brix::Common::DataDefinition::Common
{
class UTCTime;
}

namespace Brix::Authentication::Server
{

class IAuthenticationAgentService : public virtual IAuthenticationService
{
public:
    ~IAuthenticationAgentService() override = default;

    /// Hands out a new authentication request and remembers it under its
    /// state. `received` is when the bus request reached the server. Throws
    /// for an entity that is neither a device nor a local user.
    virtual Brix::Common::Services::Authentication::RPCInitiateAuthenticationResponse InitiateAuthentication(
        const Brix::Common::Services::Authentication::RPCInitiateAuthenticationRequest& request,
        const Brix::Common::DataDefinition::Common::UTCTime& received) = 0;
    /// Checks the authentication result against the request handed out for
    /// its state and issues a session token; every refusal is an answer.
    virtual Brix::Common::Services::Authentication::RPCGetSessionTokenResponse GetSessionToken(
        const Brix::Common::Services::Authentication::RPCGetSessionTokenRequest& request,
        const Brix::Common::DataDefinition::Common::UTCTime& received) = 0;
    /// The device that a session token belongs to; every refusal is an
    /// answer.
    virtual Brix::Common::Services::Authentication::GetSessionTokenEntityResponse GetSessionTokenEntity(
        const Brix::Common::Services::Authentication::GetSessionTokenEntityRequest& request) = 0;
    /// A session token for a device that presents its shared password.
    /// Throws "Invalid request" for a device uuid not in the server's form.
    virtual Brix::Common::Microservices::Authentication::DeviceAuthenticationResponse AuthenticateDevice(
        const Brix::Common::Microservices::Authentication::DeviceAuthenticationRequest& request,
        const Brix::Common::DataDefinition::Common::UTCTime& received) = 0;
    /// Fetches the ID-token key again (a certificate has been issued).
    virtual void OnCertificateIssued() = 0;
    /// Removes the session tokens issued to the entity.
    virtual void RemoveEntitySessionToken(
        const Brix::Common::Services::Authentication::EntityIdentification& entity) = 0;
    /// Reports the entities with many failed token requests and forgets all
    /// failures counted so far.
    virtual void FlushErrors() = 0;
};

using IAuthenticationAgentServicePtr = std::shared_ptr<IAuthenticationAgentService>;

}  // namespace Brix::Authentication::Server
