/*
 * Digs single identifiers out of nested enrolment messages. Two helpers walk down to the device
 * part and return null when a level is absent; the public functions then test the one field they
 * want and write `out` after the tests have passed. The response cache compares the identifiers of
 * a kept failure with those of a new request to decide whether the failure is repeated.
 */
#include "security/authentication/EnrollmentMessageAccessors.h"

#include "Services/Authentication/rpc_enrollment.pb.h"

namespace Brix::Authentication::Server
{

namespace Proto = Brix::Common::Services::Authentication;

namespace
{

const Proto::DeviceEnrollmentFailureResult* DeviceFailure(const Proto::RPCEnrollmentFailureResponse& failure)
{
    // A protobuf getter on an unset submessage returns a default instance, so without these tests
    // an absent device failure would look like one with default values.
    if (!failure.has_enrollment_result() || !failure.enrollment_result().has_device_failure_result())
    {
        return nullptr;
    }
    return &failure.enrollment_result().device_failure_result();
}

// The pointer refers into `request`, so it may be used only while that message lives and is not
// changed.
const Proto::EnrollmentDeviceRequest* DeviceRequest(const Proto::RPCEnrollmentRequest& request)
{
    if (!request.has_request() || !request.request().has_device_request())
    {
        return nullptr;
    }
    return &request.request().device_request();
}

}  // namespace

bool IsRegistrationPending(const Proto::RPCEnrollmentFailureResponse& failure)
{
    const auto* device = DeviceFailure(failure);
    return device &&
           device->error_type() == Proto::DeviceEnrollmentFailureResult::DEVICE_REGISTRATION_PENDING;
}

bool GetFailureNewDeviceUuid(const Proto::RPCEnrollmentFailureResponse& failure, std::string& out)
{
    const auto* device = DeviceFailure(failure);
    if (!device || !device->has_new_device_uuid())
    {
        return false;
    }
    out = device->new_device_uuid().uuid();
    return true;
}

bool GetFailureCloningValidationUuid(const Proto::RPCEnrollmentFailureResponse& failure, std::string& out)
{
    const auto* device = DeviceFailure(failure);
    if (!device || !device->has_clonning_validation())
    {
        return false;
    }
    // Presence is tested for the ticket, not for the uuid in it: a missing uuid reads as empty
    // text and the result is still true.
    out = device->clonning_validation().uuid().uuid();
    return true;
}

bool GetRequestCloningValidationUuid(const Proto::RPCEnrollmentRequest& request, std::string& out)
{
    const auto* device = DeviceRequest(request);
    if (!device || !device->has_clonning_validation())
    {
        return false;
    }
    out = device->clonning_validation().uuid().uuid();
    return true;
}

bool GetRequestNewDeviceUuid(const Proto::RPCEnrollmentRequest& request, std::string& out)
{
    const auto* device = DeviceRequest(request);
    if (!device || !device->has_new_device_uuid())
    {
        return false;
    }
    out = device->new_device_uuid().uuid();
    return true;
}

}  // namespace Brix::Authentication::Server
