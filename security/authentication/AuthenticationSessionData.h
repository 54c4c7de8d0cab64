#pragma once
// What the agent authentication service remembers of an authentication that
// it started, under the state of the request it handed out.
#include "Services/Authentication/authentication.pb.h"
#include "Services/Authentication/entity.pb.h"

namespace Brix::Authentication::Server
{

struct CAuthenticationSessionData
{
    /// The entity that asked to be authenticated.
    Brix::Common::Services::Authentication::EntityIdentification entity;
    /// The authentication request issued to it.
    Brix::Common::Services::Authentication::AuthenticationRequest request;
};

}  // namespace Brix::Authentication::Server
