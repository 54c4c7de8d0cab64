/*
 * Encodes protobuf messages into the text that token signatures are computed over. Signing and
 * checking need the same encoding, as one differing character changes the signature.
 */
#include "security/authentication/IdTokenSigningInput.h"

#include <algorithm>

#include "Services/Authentication/id_token.pb.h"
#include "infrastructure/protobuf/TypedJson.h"
#include "infrastructure/utilities/base64/Base64.h"

namespace Brix::Authentication::Server
{

std::string ToBase64UrlText(const google::protobuf::Message& message)
{
    std::string text =
        Brix::Common::Library::EncodeBase64(Brix::Common::Protobuf::ProtobufMessageToTypedJson(message));
    // Base64 uses "=" only as padding at the end, so cutting from the first one loses no data:
    // "QQ==" becomes "QQ".
    text.erase(std::find(text.begin(), text.end(), '='), text.end());
    std::replace(text.begin(), text.end(), '+', '-');
    std::replace(text.begin(), text.end(), '/', '_');
    return text;
}

std::string IdTokenSigningInput(const Brix::Common::Services::Authentication::SignedTokenHeader& header,
                                const Brix::Common::Services::Authentication::IDToken& payload)
{
    return ToBase64UrlText(header) + "." + ToBase64UrlText(payload);
}

}  // namespace Brix::Authentication::Server
