/*
 * Turns a session token into a device identity and renders requests for the log with the token
 * hidden. VerifyDeviceAuthenticationToken sends the claims over the module bus and accepts only an
 * answer that names a device entity with a parsable UUID; the identity is filled just before
 * TOKEN_VALID is returned. GetRequestLogText works on any protobuf message through reflection, so
 * one function serves handlers with different request types. Both put the SHA-256 digest of the
 * token where the token itself would be logged, so the lines of one token can be matched.
 */
#include "network/replication/DeviceAuthentication.h"

#include <spdlog/spdlog.h>

#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "infrastructure/logging/LoggersModuleState.h"
#include "infrastructure/utilities/replication/ObjectHasher.h"
#include "kernel/module/CommonModule.h"
#include "messages/catalogue/Authentication.h"

namespace Brix::Replication
{

namespace
{

namespace Auth = Brix::Common::Services::Authentication;
using Brix::Common::Replication::CObjectHasher;

constexpr std::int32_t kComputerType = 11;

std::shared_ptr<spdlog::logger> Logger()
{
    return Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
        Brix::Common::TraceLog::LoggerScope::Replication);
}

// The canonical text of a UUID, or empty when the text is none.
std::string CanonicalUuid(const std::string& text)
{
    // Empty text is the ordinary case of a missing UUID, so it is answered without the cost of a
    // thrown and caught exception.
    if (text.empty())
        return {};
    try
    {
        // Parsing and printing again gives one spelling per UUID: text with upper-case digits or
        // in braces comes out in lower case with dashes. The result serves as a lookup key for the
        // computer, so two spellings must not yield two keys.
        return boost::uuids::to_string(boost::uuids::string_generator()(text));
    }
    catch (const std::runtime_error&)
    {
        return {};
    }
}

}  // namespace

Auth::TokenStatus VerifyDeviceAuthenticationToken(Brix::Common::Module::CCommonModule& module,
                                                  const Auth::SessionTokenClaims& claims,
                                                  CDeviceIdentity& identity)
{
    const auto logger = Logger();
    const std::string digest = CObjectHasher::ComputeSHA256Hex(claims.token_value());
    logger->debug("VerifyDeviceAuthenticationToken: Verifying authentication token: {}", digest);

    // The claims are copied in before SetReadOnly; the request goes to the bus only once it is
    // complete.
    auto request = std::make_shared<Brix::Common::Message::Authentication::CGetSessionTokenEntityRequest>();
    *request->GetRequest().mutable_token() = claims;
    request->SetReadOnly();
    // The authentication module seals its answer: read it through the const
    // accessors.
    const auto answer = std::dynamic_pointer_cast<
        const Brix::Common::Message::Authentication::CGetSessionTokenEntityResponse>(
        module.SendRequest(request, 65));
    // An answer of another message type, or none, makes the cast null and counts as a refusal.
    if (!answer)
        return Auth::TOKEN_INVALID;
    const auto& response = answer->GetResponse();
    if (response.result_type() == Auth::SUCCESS)
    {
        const auto& entity = response.success_result().entity();
        if (entity.type() == Auth::DEVICE)
        {
            // A device entity without a computer UUID names no computer.
            const std::string uuid = entity.has_device_entity_claims()
                                         ? CanonicalUuid(entity.device_entity_claims().uuid().uuid())
                                         : "";
            if (uuid.empty())
            {
                logger->debug(
                    "VerifyDeviceAuthenticationToken: Verification of authentication token: {} failed "
                    "because of missing DeviceEntityClaims",
                    digest);
                return Auth::TOKEN_INVALID;
            }
            // The identity is written only here, after the last check, so a refusal leaves the
            // caller's object untouched.
            identity.uuid = uuid;
            identity.type = kComputerType;
            logger->debug(
                "VerifyDeviceAuthenticationToken: Verification of authentication token: {} succeeded "
                "with device identity={}",
                digest, identity.uuid);
            return Auth::TOKEN_VALID;
        }
        logger->debug(
            "VerifyDeviceAuthenticationToken: Verification of authentication token: {} failed with "
            "wrong entity type {}",
            digest, static_cast<int>(entity.type()));
        return Auth::TOKEN_INVALID;
    }
    if (response.has_error_result())
    {
        const auto& error = response.error_result();
        logger->debug(
            "VerifyDeviceAuthenticationToken: Verification of authentication token: {} failed "
            "(error_code={}, status={}, msg={})",
            digest, Auth::GetSessionTokenEntityResponseError::ErrorCode_Name(error.error_code()),
            Auth::TokenStatus_Name(error.token_status()), error.error_message());
        return error.token_status();
    }
    logger->debug(
        "VerifyDeviceAuthenticationToken: Verification of authentication token: {} failed with "
        "unknown result code {}",
        digest, Auth::ResultType_Name(response.result_type()));
    return Auth::TOKEN_INVALID;
}

std::string GetRequestLogText(const google::protobuf::Message& request)
{
    // The field is looked up by name because the request type is unknown here. Its type is checked
    // as well, since GetMessage may only be called on a message field.
    const auto* field = request.GetDescriptor()->FindFieldByName("session_token");
    if (field == nullptr || field->cpp_type() != google::protobuf::FieldDescriptor::CPPTYPE_MESSAGE ||
        field->message_type() != Auth::SessionTokenClaims::descriptor())
        return request.ShortDebugString();
    Auth::SessionTokenClaims copy;
    copy.CopyFrom(request.GetReflection()->GetMessage(request, field));
    if (!copy.IsInitialized() || copy.token_value().empty())
        return request.ShortDebugString();
    // The claims print the same inside the request's text as on their own, so their own text can
    // be searched for and swapped for the masked one.
    const std::string plain = copy.ShortDebugString();
    copy.set_token_value(CObjectHasher::ComputeSHA256Hex(copy.token_value()));
    const std::string masked = copy.ShortDebugString();
    std::string text = request.ShortDebugString();
    std::string result;
    std::size_t position = 0;
    // Builds the result from the pieces between the matches: with text "a T b", plain "T" and
    // masked "H" it appends "a " and "H", then the rest " b" after the loop. The search goes on
    // behind each match, and plain is not empty because the token value is not, so the loop ends.
    for (std::size_t found; (found = text.find(plain, position)) != std::string::npos;
         position = found + plain.size())
        result.append(text, position, found - position).append(masked);
    result.append(text, position, std::string::npos);
    return result;
}

}  // namespace Brix::Replication
