#pragma once
// The common face of the authentication services that the module starts and
// stops.

namespace Brix::Authentication::Server
{

class IAuthenticationService
{
public:
    virtual ~IAuthenticationService() = default;

    virtual void Start() = 0;
    /// Closes the service's message channel: it sends nothing more.
    virtual void Stop() = 0;
};

}  // namespace Brix::Authentication::Server
