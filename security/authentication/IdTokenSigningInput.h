#pragma once
// The text an ID token's signature is computed over, in the manner of a JSON
// web token: the unpadded URL-safe Base64 of the header's typed JSON, a dot
// and the same of the payload's. The register signs it and the agent
// authentication service recomputes it from the token an agent hands back.
#include <string>

namespace google::protobuf
{
class Message;
}  // namespace google::protobuf

namespace Brix::Common::Services::Authentication
{
class SignedTokenHeader;
class IDToken;
}  // namespace Brix::Common::Services::Authentication

namespace Brix::Authentication::Server
{

/// The message's typed JSON in Base64 without padding, "+" and "/" replaced
/// by "-" and "_".
std::string ToBase64UrlText(const google::protobuf::Message& message);

/// ToBase64UrlText(header) + "." + ToBase64UrlText(payload).
std::string IdTokenSigningInput(const Brix::Common::Services::Authentication::SignedTokenHeader& header,
                                const Brix::Common::Services::Authentication::IDToken& payload);

}  // namespace Brix::Authentication::Server
