#pragma once
// The failure answers of device enrolment. Each builder marks the response as
// a failure and writes into its device failure result, keeping a failure
// result the response already holds and every field it does not name.
#include <string>

#include "Services/Authentication/rpc_enrollment.pb.h"

namespace Brix::Authentication::Server
{

using DeviceEnrollmentErrorType =
    Brix::Common::Services::Authentication::DeviceEnrollmentFailureResult_ErrorType;

/// True when the request names its device (credential with `entity_id`) and
/// carries a device request with a fingerprint; otherwise writes an
/// INVALID_REQUEST failure ("Device UUID is not set" or "Device fingerprint is
/// not set") and returns false.
bool ValidateDeviceRequest(const Brix::Common::Services::Authentication::RPCEnrollmentRequest& request,
                           Brix::Common::Services::Authentication::RPCEnrollmentResponse& response);

/// A failure of `errorType` with `errorDescription`.
void SetFailureResponse(Brix::Common::Services::Authentication::RPCEnrollmentResponse& response,
                        const std::string& errorDescription, DeviceEnrollmentErrorType errorType);

/// The device `deviceUuid` is registered but its creation not confirmed yet
/// (DEVICE_REGISTRATION_PENDING with `new_device_uuid`).
void SetRegistrationPendingResponse(Brix::Common::Services::Authentication::RPCEnrollmentResponse& response,
                                    const std::string& deviceUuid);

/// Creation waits for an administrator's answer to the cloning ticket
/// `validationUuid` (DEVICE_CREATION_SUSPENDED with `clonning_validation`).
void SetCreationSuspendedResponse(Brix::Common::Services::Authentication::RPCEnrollmentResponse& response,
                                  const std::string& validationUuid);

/// The agent must send its fingerprint again with a salt
/// (INVALID_DEVICE_HARDWARE_SALT); each identifier is written only when it is
/// not empty.
void SetSaltRequiredResponse(Brix::Common::Services::Authentication::RPCEnrollmentResponse& response,
                             const std::string& validationUuid, const std::string& newDeviceUuid);
void SetSaltRequiredResponse(Brix::Common::Services::Authentication::RPCEnrollmentResponse& response,
                             const std::string& validationUuid);

}  // namespace Brix::Authentication::Server
