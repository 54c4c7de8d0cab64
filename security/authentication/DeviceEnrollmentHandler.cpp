// The entry of device enrolment: validation, repetition of a cached answer,
// the split into known and unknown devices, caching and the closing log line.
#include "security/authentication/DeviceEnrollmentHandler.h"

#include <spdlog/logger.h>

#include <exception>
#include <map>
#include <utility>

#include "database/security/CredentialStorage.h"
#include "database/security/DeviceStorage.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "infrastructure/utilities/RandomGenerator.h"
#include "security/authentication/EnrollmentResponses.h"
#include "security/authentication/interfaces/IEnrollmentResponseCache.h"
#include "security/authentication/interfaces/IStaticGroupsStorage.h"

namespace Brix::Authentication::Server
{

namespace Auth = Brix::Common::Services::Authentication;
namespace TraceLog = Brix::Common::TraceLog;

namespace
{

// Runs one enrolment request from start to closing log line: it repeats a cached answer if there
// is one, otherwise validates the request, routes it to the new-device or known-device flow, and
// caches what that flow answered. HandleEnrollment owns the sequence and turns standard exceptions
// from the processing into a SERVER_ERROR response. It also empties m_masterImageEntity before the
// flows can use it, so calls on one object must not overlap. ValidateCredential and
// SetSuccessResponse serve the known-device flow, and the text helpers keep authenticator values
// out of logged requests and responses.
const char* const kUnexpectedError = "Device enrollment ended because of unexpected error.";

/// The credential with its authenticator values blanked, so that a log line
/// never carries a password.
void MaskAuthenticators(Auth::Credential& credential)
{
    // Overwrites the values in place, so callers must pass a copy; masking the live message would
    // destroy the credential being checked or returned.
    for (auto& authenticator : *credential.mutable_authenticators())
        authenticator.set_value("***");
}

std::string RequestText(const Auth::RPCEnrollmentRequest& request)
{
    Auth::RPCEnrollmentRequest copy = request;
    // The has_ tests come before the mutable_ calls because those create absent submessages, and
    // the log would then show parts the request never had.
    if (copy.has_request() && copy.request().has_credential())
        MaskAuthenticators(*copy.mutable_request()->mutable_credential());
    return EnrollmentText(copy);
}

// A success response carries the credential with its authenticators, so it needs the same masking
// as a request before it is logged.
std::string ResponseText(const Auth::RPCEnrollmentResponse& response)
{
    Auth::RPCEnrollmentResponse copy = response;
    if (copy.has_success_response() && copy.success_response().has_enrollment_result() &&
        copy.success_response().enrollment_result().has_credential())
        MaskAuthenticators(
            *copy.mutable_success_response()->mutable_enrollment_result()->mutable_credential());
    return EnrollmentText(copy);
}

}  // namespace

// Masks nothing. Messages that contain a credential have to go through RequestText or ResponseText
// when they are logged.
std::string EnrollmentText(const google::protobuf::Message& message)
{
    return message.ShortDebugString();
}

CDeviceEnrollmentHandler::CDeviceEnrollmentHandler(
    std::shared_ptr<IMessageChannel> channel,
    std::shared_ptr<Brix::Common::Database::IDeviceStorage> deviceStorage,
    std::shared_ptr<Brix::Common::Database::ICredentialStorage> credentialStorage,
    std::shared_ptr<IStaticGroupsStorage> staticGroupsStorage,
    std::shared_ptr<ISettingsLoader> settingsLoader, std::shared_ptr<IEventPublisher> eventPublisher,
    std::shared_ptr<IEnrollmentResponseCache> responseCache,
    std::shared_ptr<ICloneDeviceHwfCache> cloneHwfCache,
    std::shared_ptr<IReportDataRetriever> reportDataRetriever,
    std::shared_ptr<Brix::Common::Library::Random::IRandomGenerator> random, Clock monotonicClock)
    : m_channel(std::move(channel)),
      m_deviceStorage(std::move(deviceStorage)),
      m_credentialStorage(std::move(credentialStorage)),
      m_staticGroupsStorage(std::move(staticGroupsStorage)),
      m_settingsLoader(std::move(settingsLoader)),
      m_eventPublisher(std::move(eventPublisher)),
      m_responseCache(std::move(responseCache)),
      m_cloneHwfCache(std::move(cloneHwfCache)),
      m_reportDataRetriever(std::move(reportDataRetriever)),
      m_random(random ? std::move(random) : Brix::Common::Library::Random::MakeSharedRandomGenerator()),
      m_monotonicClock(monotonicClock ? std::move(monotonicClock)
                                      : [] { return std::chrono::steady_clock::now(); }),
      m_logger(TraceLog::LoggersModuleState::GetLoggerForScope(TraceLog::LoggerScope::Authentication))
{
}

CDeviceEnrollmentHandler::~CDeviceEnrollmentHandler() = default;

// Validation failures and caught processing errors also return true: the result tells whether the
// request was a device request, and the outcome is in the response.
bool CDeviceEnrollmentHandler::HandleEnrollment(const RPCEnrollmentRequest& request,
                                                const Connection& connection, RPCEnrollmentResponse& response)
{
    // Returns before the response or any member is touched, so a request of another kind leaves no
    // trace here.
    if (!request.request().has_device_request())
        return false;

    const Auth::EnrollmentRequest& enrollment = request.request();
    const Credential& credential = enrollment.credential();
    const EnrollmentDeviceRequest& deviceRequest = enrollment.device_request();
    m_logger->debug(
        "CDeviceEnrollmentHandler: device enrollment start... device=[{}], hostname=[{}], domain=[{}], agent "
        "fingerprint=[{}], clonning validation=[{}], new device uuid=[{}], enrollment_id=[{}], {}.",
        EnrollmentText(credential.entity_id()), deviceRequest.fingerprint().os_data().hostname(),
        deviceRequest.fingerprint().os_data().domain(), EnrollmentText(deviceRequest.agent_fingerprint()),
        EnrollmentText(deviceRequest.clonning_validation()), EnrollmentText(deviceRequest.new_device_uuid()),
        request.enrollment_id(),
        credential.authenticators_size() > 0 ? "authenticators provided" : "authenticators not provided");

    const std::string enrollmentId = request.enrollment_id();
    // Without this, a master image from the previous request would make an unrelated device go
    // through master image clone detection.
    m_masterImageEntity.reset();

    if (!enrollmentId.empty())
    {
        // Asked only with a non-empty enrolment id, as requests without one could not be told
        // apart by it. A hit skips validation and all storage work.
        if (m_responseCache->Get(request, response))
        {
            m_logger->debug(
                "CDeviceEnrollmentHandler: repeating last response without doing processing: [{}]",
                ResponseText(response));
            return true;
        }
        // A kept answer that no longer fits may have been copied out.
        response.Clear();
    }

    // A refused request is answered by the validation itself and is not cached, so a corrected
    // request under the same id is processed afresh.
    if (!ValidateDeviceRequest(request, response))
    {
        m_logger->warn(
            "CDeviceEnrollmentHandler: device enrollment request is not valid for processing... "
            "request=[{}].",
            RequestText(request));
    }
    else
    {
        try
        {
            ProcessValidRequest(credential, deviceRequest, connection, enrollmentId, response);
            // Caching follows complete processing, so an exception in the flow skips it and a
            // retry under the same id is not held to that failure. Failure responses that the flow
            // returns normally are passed to the cache too.
            if (!enrollmentId.empty())
                m_responseCache->Add(enrollmentId, response);
        }
        catch (const std::exception& error)
        {
            m_logger->error("CDeviceEnrollmentHandler: device enrollment failed: {}", error.what());
            // The flow may have written part of a success before it threw; clearing keeps those
            // fields out of the failure response.
            response.Clear();
            SetFailureResponse(response, kUnexpectedError, Auth::DeviceEnrollmentFailureResult::SERVER_ERROR);
        }
    }

    if (response.result_type() == Auth::SUCCESS)
        m_logger->debug(
            "CDeviceEnrollmentHandler: device enrollment ended with success: enrolled device uuid=[{}].",
            EnrollmentText(response.success_response().enrollment_result().credential().entity_id()));
    else
        m_logger->debug("CDeviceEnrollmentHandler: device enrollment ended with failure: response=[{}].",
                        ResponseText(response));
    return true;
}

void CDeviceEnrollmentHandler::ProcessValidRequest(const Credential& credential,
                                                   const EnrollmentDeviceRequest& deviceRequest,
                                                   const Connection& connection,
                                                   const std::string& enrollmentId,
                                                   RPCEnrollmentResponse& response)
{
    m_logger->debug(
        "CDeviceEnrollmentHandler: device enrollment request is valid for processing... device=[{}]",
        EnrollmentText(credential.entity_id()));
    const std::string uuid = credential.entity_id().uuid().uuid();

    DeviceEntity entity;
    // Both lookups must succeed for the known-device flow: a device missing from storage, or
    // stored but absent from the static groups, is handled as new under the id it presented.
    if (!m_deviceStorage->GetDevice(uuid, entity))
    {
        m_logger->debug("Device with uuid=[{}] not found -> handle as unknown device entity enrollment.",
                        uuid);
        HandleNewDevice(uuid, deviceRequest, connection, response);
        return;
    }
    if (!m_staticGroupsStorage->ComputerExists(uuid))
    {
        m_logger->debug(
            "Device with uuid=[{}] found, but device does not exist in static groups -> handle as unknown "
            "device "
            "entity enrollment.",
            uuid);
        HandleNewDevice(uuid, deviceRequest, connection, response);
        return;
    }
    m_logger->debug("Device with uuid=[{}] found -> known device entity enrollment.", uuid);
    HandleExistingDevice(entity, credential, deviceRequest, connection, enrollmentId, response);
}

bool CDeviceEnrollmentHandler::ValidateCredential(const Credential& credential)
{
    std::map<std::int32_t, std::string> stored;
    m_credentialStorage->GetAuthenticatorsByEntity(credential.entity_id(), stored);
    // Needed because an empty list on both sides would otherwise pass: the counts would be 0 and
    // 0, the loop would not run, and a device with nothing stored would be accepted.
    if (stored.empty())
        return false;
    // Stops a partial credential: with types 1 and 2 stored, presenting only a correct type 1
    // gives 1 against 2 and is refused.
    if (static_cast<std::size_t>(credential.authenticators_size()) != stored.size())
        return false;
    for (const auto& presented : credential.authenticators())
    {
        const auto entry = stored.find(presented.type());
        if (entry == stored.end() || entry->second != presented.value())
            return false;
    }
    return true;
}

// The credential is copied in as presented, authenticator values included, so the caller must have
// validated it first.
void CDeviceEnrollmentHandler::SetSuccessResponse(RPCEnrollmentResponse& response,
                                                  const Credential& credential, FingerprintStatus status)
{
    response.set_result_type(Auth::SUCCESS);
    Auth::EnrollmentSuccessResult* result = response.mutable_success_response()->mutable_enrollment_result();
    *result->mutable_credential() = credential;
    result->mutable_device_result_context()->set_hardware_fingerprint_status(status);
}

}  // namespace Brix::Authentication::Server
