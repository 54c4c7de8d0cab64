// The devices' one-call login with their shared password.
#include <spdlog/spdlog.h>

#include <chrono>
#include <map>
#include <stdexcept>

#include "DataDefinition/Common/uuid_protobuf.pb.h"
#include "Services/Authentication/credential.pb.h"
#include "Services/Authentication/device_authentication_microservice.pb.h"
#include "Services/Authentication/hardware.pb.h"
#include "Services/Authentication/session_token.pb.h"
#include "database/security/CredentialStorage.h"
#include "database/security/DeviceStorage.h"
#include "database/security/SessionTokenInUseException.h"
#include "database/security/SessionTokenRegister.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "infrastructure/utilities/crypto/PasswordHashRecord.h"
#include "infrastructure/utilities/request/ExpirationHandler.h"
#include "infrastructure/utilities/request/UtcTimePoint.h"
#include "infrastructure/utilities/validation/StringFieldRule.h"
#include "kernel/module/validation/ValidationException.h"
#include "security/authentication/AuthenticationAgentService.h"
#include "security/authentication/interfaces/ICloneDeviceHwfCache.h"
#include "security/authentication/interfaces/IEnrollmentResponseCache.h"

namespace Brix::Authentication::Server
{

namespace
{

namespace Auth = Brix::Common::Services::Authentication;
namespace Device = Brix::Common::Microservices::Authentication;
using Brix::Common::DataDefinition::Validation::CStringFieldRule;
using Brix::Common::DataDefinition::Validation::CValidationException;
using Brix::Common::DataDefinition::Validation::ProtoHolder;

// Five groups of 8, 4, 4, 4 and 12 digits with four hyphens make 36 characters. Letters are
// lower-case, so a uuid written with A to F does not fit.
constexpr const char* kDeviceUuidPattern = "[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}";

std::shared_ptr<spdlog::logger> Log()
{
    return Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
        Brix::Common::TraceLog::LoggerScope::Authentication);
}

// Whole seconds from `now` to the token's expiry, truncated toward zero.
std::int64_t SecondsLeft(const Auth::SessionToken& token, std::chrono::system_clock::time_point now)
{
    const auto expiry = Brix::Common::Request::ToPointInTime(token.expiration_date());
    const boost::posix_time::ptime epoch(boost::gregorian::date(1970, 1, 1));
    // Both instants become whole seconds since 1970 before the subtraction. An expiry at 1000.9 s
    // and a clock at 990.2 s give 1000 - 990 = 10. An expiry already past gives a negative number,
    // which is passed on without clamping.
    const std::int64_t expirySeconds = (expiry - epoch).total_seconds();
    const std::int64_t nowSeconds =
        std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    return expirySeconds - nowSeconds;
}

}  // namespace

bool CAuthenticationAgentService::IsValidDeviceUuid(const std::string& text)
{
    // The rule is given a protobuf message and a field name through ProtoHolder, so the plain text
    // is first put into a Uuid record.
    Brix::Common::DataDefinition::Common::Uuid record;
    record.set_uuid(text);
    try
    {
        CStringFieldRule(kDeviceUuidPattern).Validate(record.uuid(), ProtoHolder(&record, "uuid"));
    }
    catch (const CValidationException&)
    {
        // A failed rule is reported by exception, and this turns it into a plain answer. An
        // exception of another type still leaves the method.
        return false;
    }
    return true;
}

// Runs the checks in a fixed order: expiry, uuid format, device state, password, then the token. A
// missing password, a wrong one and an inadmissible device share the code ACCESS_DENIED, so the
// answer does not tell them apart; the reason goes to the debug log. On success no response code
// is set, so the field keeps its protobuf default beside the token.
Device::DeviceAuthenticationResponse CAuthenticationAgentService::AuthenticateDevice(
    const Device::DeviceAuthenticationRequest& request,
    const Brix::Common::DataDefinition::Common::UTCTime& received)
{
    const auto& deviceUuid = request.device_uuid();
    Log()->info("AuthenticateDevice: Received request for device [{}] start...", deviceUuid);
    Device::DeviceAuthenticationResponse response;
    // This comes before the steps with effects: an expired request leaves both enrolment caches as
    // they are and gets no token.
    if (m_expiration->IsExpired(received, "AuthenticateDevice"))
    {
        response.set_response_code(Device::DeviceAuthenticationResponse::TEMPORARY_UNAVAILABLE);
        return response;
    }
    if (!request.enrollment_id().empty())
    {
        // The cached entries go before the uuid and password are checked, so they are dropped even
        // when this login is refused afterwards.
        m_cloneCache->Remove(request.enrollment_id());
        m_enrollmentResponses->Remove(request.enrollment_id());
    }
    if (!IsValidDeviceUuid(deviceUuid))
    {
        Log()->debug("AuthenticateDevice: Invalid request - invalid device UUID: {}", deviceUuid);
        // A malformed uuid ends the call with an exception instead of a response code, before the
        // storage is asked about the device.
        throw std::runtime_error("Invalid request");
    }
    // The password is checked for unknown and unreliable devices too, so that
    // the answer takes the same path whatever the device's state.
    const bool admissible = IsAdmissibleDevice(deviceUuid);
    // An empty password is refused before the stored authenticators are read, so it cannot match a
    // stored value that is empty too.
    if (request.password().empty())
    {
        Log()->debug("AuthenticateDevice: Invalid request.");
        response.set_response_code(Device::DeviceAuthenticationResponse::ACCESS_DENIED);
        return response;
    }
    // The password check must stay on the left. With the operands swapped, || would skip it for an
    // inadmissible device, and the two kinds of refusal would do different work.
    if (!IsSharedPassword(deviceUuid, request.password()) || !admissible)
    {
        response.set_response_code(Device::DeviceAuthenticationResponse::ACCESS_DENIED);
        return response;
    }

    Auth::EntityIdentification entity;
    entity.set_type(Auth::DEVICE);
    entity.mutable_uuid()->set_uuid(deviceUuid);
    try
    {
        Auth::SessionToken token;
        std::string oldCollision;
        std::string newCollision;
        m_sessionTokens->IssueSessionToken(entity, token, oldCollision, newCollision);
        // The clock is read after the token is issued, and the device gets the remaining seconds
        // instead of a date. A token that expires 3600 s after this reading is sent as 3600.
        response.mutable_validityduration()->set_seconds(SecondsLeft(token, m_clock()));
        response.mutable_session_token()->set_token_value(token.token_value());
        response.set_new_collision_token(newCollision);
        response.set_old_collision_token(oldCollision);
    }
    catch (const Brix::Common::Database::CSessionTokenInUseException& error)
    {
        Log()->debug(
            "AuthenticateDevice: authentication and session token retrieval failed because of error=[{}].",
            error.what());
        // Clearing first removes whatever the try block had already written, so the refusal
        // carries its code without parts of a token.
        response.Clear();
        response.set_response_code(Device::DeviceAuthenticationResponse::SESSION_TOKEN_ALREADY_ISSUED);
    }
    return response;
}

bool CAuthenticationAgentService::IsAdmissibleDevice(const std::string& deviceUuid)
{
    Auth::Hardware hardware;
    if (!m_devices->GetHardwareByDevice(deviceUuid, hardware))
    {
        Log()->debug("AuthenticateDevice: Unknown device or hardware.");
        return false;
    }
    // Both conditions must hold for a refusal. UNRELIABLE hardware with a salt in its fingerprint
    // is admitted, and so is hardware of another reliability without a salt.
    if (hardware.reliability() == Auth::UNRELIABLE && hardware.device_fingerprint().salt().empty())
    {
        Log()->debug("AuthenticateDevice: Device has unreliable hardware.");
        return false;
    }
    return true;
}

bool CAuthenticationAgentService::IsSharedPassword(const std::string& deviceUuid, const std::string& password)
{
    Auth::EntityIdentification entity;
    entity.set_type(Auth::DEVICE);
    entity.mutable_uuid()->set_uuid(deviceUuid);
    std::map<std::int32_t, std::string> stored;
    m_credentials->GetAuthenticatorsByEntity(entity, stored);
    // Exactly one stored authenticator is accepted. With none there is nothing to compare, and
    // with two the request, which carries a single password, would leave the other unchecked.
    if (stored.size() != 1)
    {
        Log()->debug(
            "AuthenticateDevice: checking the authenticators... stored authenticator size=[{}] != "
            "submitted authenticators size=1",
            stored.size());
        return false;
    }
    const auto& [type, value] = *stored.begin();
    // The map key is the authenticator's type. A lone authenticator of another type is refused
    // before its value is compared with the password.
    if (type != Auth::Authenticator::SHARED_PASSWORD)
    {
        Log()->debug(
            "AuthenticateDevice: checking the authenticators... expected authenticator of type "
            "SHARED_PASSWORD, got {}",
            Auth::Authenticator::AuthenticatorType_Name(type));
        return false;
    }
    Log()->debug("DeviceAuthentication: checking the submitted authenticators...");
    // An ordinary == may stop at the first differing character, and its duration would then show
    // how much of the password was right.
    if (!Brix::Common::Library::ConstantTimeEquals(password, value))
    {
        Log()->debug(
            "DeviceAuthentication: checking the submitted authenticators... stored authenticator differs "
            "from submitted authenticator");
        return false;
    }
    return true;
}

}  // namespace Brix::Authentication::Server
