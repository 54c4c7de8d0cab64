/*
 * Builds the failure answers of device enrolment in a response the caller owns. Each setter goes
 * through `DeviceFailure`, which marks the response as failed and yields the result to fill, then
 * writes the error type, the identifiers if there are any, and last the description.
 * `ValidateDeviceRequest` takes the same path for its refusals. Nothing is cleared first, so an
 * identifier written by one setter survives a later setter that does not name it.
 */
#include "security/authentication/EnrollmentResponses.h"

namespace Brix::Authentication::Server
{

namespace Proto = Brix::Common::Services::Authentication;

namespace
{

// The device failure result of the response, made a failure answer; a
// failure the response already holds is kept as it is.
Proto::DeviceEnrollmentFailureResult& DeviceFailure(Proto::RPCEnrollmentResponse& response)
{
    response.set_result_type(Proto::FAILURE);
    return *response.mutable_failure_response()->mutable_enrollment_result()->mutable_device_failure_result();
}

}  // namespace

bool ValidateDeviceRequest(const Proto::RPCEnrollmentRequest& request, Proto::RPCEnrollmentResponse& response)
{
    const auto& enrollment = request.request();
    // The device identity is checked first, so a request lacking both parts is told about the uuid
    // alone. Presence is all that counts: an entity id or fingerprint with empty content passes.
    if (!enrollment.has_credential() || !enrollment.credential().has_entity_id())
    {
        SetFailureResponse(response, "Device UUID is not set",
                           Proto::DeviceEnrollmentFailureResult::INVALID_REQUEST);
        return false;
    }
    if (!enrollment.has_device_request() || !enrollment.device_request().has_fingerprint())
    {
        SetFailureResponse(response, "Device fingerprint is not set",
                           Proto::DeviceEnrollmentFailureResult::INVALID_REQUEST);
        return false;
    }
    // On this path `response` has not been touched.
    return true;
}

void SetFailureResponse(Proto::RPCEnrollmentResponse& response, const std::string& errorDescription,
                        DeviceEnrollmentErrorType errorType)
{
    auto& failure = DeviceFailure(response);
    failure.set_error_type(errorType);
    // The description belongs to the enrolment result, one level above the device failure, so it
    // is reached from `response` again.
    response.mutable_failure_response()->mutable_enrollment_result()->set_error_description(errorDescription);
}

void SetRegistrationPendingResponse(Proto::RPCEnrollmentResponse& response, const std::string& deviceUuid)
{
    auto& failure = DeviceFailure(response);
    failure.set_error_type(Proto::DeviceEnrollmentFailureResult::DEVICE_REGISTRATION_PENDING);
    failure.mutable_new_device_uuid()->set_uuid(deviceUuid);
    response.mutable_failure_response()->mutable_enrollment_result()->set_error_description(
        "Waiting for confirmation that device was created.");
}

void SetCreationSuspendedResponse(Proto::RPCEnrollmentResponse& response, const std::string& validationUuid)
{
    auto& failure = DeviceFailure(response);
    failure.set_error_type(Proto::DeviceEnrollmentFailureResult::DEVICE_CREATION_SUSPENDED);
    failure.mutable_clonning_validation()->mutable_uuid()->set_uuid(validationUuid);
    response.mutable_failure_response()->mutable_enrollment_result()->set_error_description(
        "Device creation suspended: Administrator's confirmation about detected cloning required.");
}

void SetSaltRequiredResponse(Proto::RPCEnrollmentResponse& response, const std::string& validationUuid,
                             const std::string& newDeviceUuid)
{
    auto& failure = DeviceFailure(response);
    failure.set_error_type(Proto::DeviceEnrollmentFailureResult::INVALID_DEVICE_HARDWARE_SALT);
    // An empty uuid is left out because a field that is set, even to empty text, makes
    // `GetFailureNewDeviceUuid` report it as found.
    if (!newDeviceUuid.empty())
    {
        failure.mutable_new_device_uuid()->set_uuid(newDeviceUuid);
    }
    // When a kept answer holds both identifiers, the response cache looks at the ticket first and
    // compares just that one.
    if (!validationUuid.empty())
    {
        failure.mutable_clonning_validation()->mutable_uuid()->set_uuid(validationUuid);
    }
    response.mutable_failure_response()->mutable_enrollment_result()->set_error_description(
        "Salt required but not set.");
}

void SetSaltRequiredResponse(Proto::RPCEnrollmentResponse& response, const std::string& validationUuid)
{
    SetSaltRequiredResponse(response, validationUuid, std::string());
}

}  // namespace Brix::Authentication::Server
