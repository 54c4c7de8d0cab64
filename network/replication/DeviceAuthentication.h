#pragma once

#include <cstdint>
#include <string>

#include "Services/Authentication/common.pb.h"
#include "Services/Authentication/session_token.pb.h"

namespace google::protobuf
{
class Message;
}

namespace Brix::Common::Module
{
class CCommonModule;
}

namespace Brix::Replication
{

/// The computer whose session token was verified.
struct CDeviceIdentity
{
    /// The computer's UUID, lower-case text with dashes.
    std::string uuid;
    /// The static object type; 11 (a computer) once verified.
    std::int32_t type = 0;
};

/// Asks the authentication module whose token `claims` holds (a bus request
/// of 65 seconds at most). TOKEN_VALID with `identity` set when it belongs to
/// a computer; otherwise the refusal's token status and `identity` is left
/// as it was. The token appears in the trace log only as its SHA-256 digest.
/// Bus time-outs and errors of the authentication module pass to the caller.
Brix::Common::Services::Authentication::TokenStatus VerifyDeviceAuthenticationToken(
    Brix::Common::Module::CCommonModule& module,
    const Brix::Common::Services::Authentication::SessionTokenClaims& claims, CDeviceIdentity& identity);

/// The one-line text form of a request with its session token's value
/// replaced by the value's SHA-256 digest.
std::string GetRequestLogText(const google::protobuf::Message& request);

}  // namespace Brix::Replication
