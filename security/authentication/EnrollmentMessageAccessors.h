#pragma once
// Identifiers read out of enrolment requests and failure answers. Each
// accessor returns false and leaves `out` unchanged when the message does not
// hold what it asks for.
#include <string>

namespace Brix::Common::Services::Authentication
{
class RPCEnrollmentFailureResponse;
class RPCEnrollmentRequest;
}  // namespace Brix::Common::Services::Authentication

namespace Brix::Authentication::Server
{

/// The failure is a device failure of type DEVICE_REGISTRATION_PENDING.
bool IsRegistrationPending(
    const Brix::Common::Services::Authentication::RPCEnrollmentFailureResponse& failure);

/// The `uuid` of the device failure's `new_device_uuid` (possibly empty).
bool GetFailureNewDeviceUuid(
    const Brix::Common::Services::Authentication::RPCEnrollmentFailureResponse& failure, std::string& out);
/// The ticket uuid of the device failure's `clonning_validation` (empty when
/// the ticket has no uuid).
bool GetFailureCloningValidationUuid(
    const Brix::Common::Services::Authentication::RPCEnrollmentFailureResponse& failure, std::string& out);

/// The ticket uuid of the device request's `clonning_validation` (empty when
/// the ticket has no uuid).
bool GetRequestCloningValidationUuid(
    const Brix::Common::Services::Authentication::RPCEnrollmentRequest& request, std::string& out);
/// The `uuid` of the device request's `new_device_uuid`.
bool GetRequestNewDeviceUuid(const Brix::Common::Services::Authentication::RPCEnrollmentRequest& request,
                             std::string& out);

}  // namespace Brix::Authentication::Server
