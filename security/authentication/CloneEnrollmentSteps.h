#pragma once
// Steps that the master-image and identity-recovery operations of the device
// enrolment share: the initial-static-group token under which a new device
// is announced, and the take-over of an existing device's identity by a
// clone.
#include <optional>
#include <string>

#include "Services/Authentication/device_enrollment.pb.h"

namespace Brix::Common::Services::Authentication
{
class DeviceEntity;
class RPCEnrollmentResponse;
}  // namespace Brix::Common::Services::Authentication

namespace Brix::Common::Database
{
class ICredentialStorage;
class IDeviceStorage;
}  // namespace Brix::Common::Database

namespace Brix::Authentication::Server
{

class IStaticGroupsStorage;

/// The initial-static-group token of the group; empty when the group has
/// none.
std::string InitialStaticGroupToken(IStaticGroupsStorage& staticGroups, const std::string& groupUuid);

/// Moves `target` to `hardwareUuid` (when given) under the request's master
/// image (when there is one) and answers success with the target's own
/// stored credential: the clone goes on with the secret of the device it
/// becomes, not with the one of the master image it presented.
void TakeOverDeviceIdentity(
    Brix::Common::Database::IDeviceStorage& devices, Brix::Common::Database::ICredentialStorage& credentials,
    const Brix::Common::Services::Authentication::DeviceEntity& target,
    const std::optional<std::string>& hardwareUuid,
    const std::optional<Brix::Common::Services::Authentication::DeviceEntity>& masterImage,
    Brix::Common::Services::Authentication::DeviceEnrollmentSuccessContext::DeviceFingerprintStatus status,
    Brix::Common::Services::Authentication::RPCEnrollmentResponse& response);

}  // namespace Brix::Authentication::Server
