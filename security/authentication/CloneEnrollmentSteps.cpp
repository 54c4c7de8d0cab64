/*
 * Holds two steps of clone enrolment: looking up a group's initial token, and giving a clone the
 * identity of an existing device. The take-over first maps the device to the hardware, then reads
 * the device's stored authenticators and puts them into the success response. Nothing is kept
 * between calls; the data lives in the storages passed in.
 */
#include "security/authentication/CloneEnrollmentSteps.h"

#include <cstdint>
#include <map>

#include "database/security/CredentialStorage.h"
#include "database/security/DeviceStorage.h"
#include "security/authentication/DeviceEnrollmentHandler.h"
#include "security/authentication/interfaces/IStaticGroupsStorage.h"

namespace Brix::Authentication::Server
{

using namespace Brix::Common::Services::Authentication;

namespace
{

/// The device's entity id with every authenticator stored for it, in the
/// order of their types.
Credential StoredDeviceCredential(Brix::Common::Database::ICredentialStorage& credentials,
                                  const std::string& deviceUuid)
{
    Credential credential;
    // This refers to the entity inside the credential, so the two setters below fill the result
    // and the lookup key at once.
    EntityIdentification& entity = *credential.mutable_entity_id();
    entity.set_type(DEVICE);
    entity.mutable_uuid()->set_uuid(deviceUuid);
    std::map<std::int32_t, std::string> values;
    credentials.GetAuthenticatorsByEntity(entity, values);
    // With no stored authenticators the loop adds nothing, and the credential carries the entity
    // id alone.
    for (const auto& [type, value] : values)
    {
        Authenticator& authenticator = *credential.add_authenticators();
        authenticator.set_type(static_cast<Authenticator::AuthenticatorType>(type));
        authenticator.set_value(value);
    }
    return credential;
}

}  // namespace

std::string InitialStaticGroupToken(IStaticGroupsStorage& staticGroups, const std::string& groupUuid)
{
    // The token starts empty and stays so if the storage writes nothing to it.
    std::string token;
    staticGroups.GetStaticGroupToken(groupUuid, token);
    return token;
}

void TakeOverDeviceIdentity(Brix::Common::Database::IDeviceStorage& devices,
                            Brix::Common::Database::ICredentialStorage& credentials,
                            const DeviceEntity& target, const std::optional<std::string>& hardwareUuid,
                            const std::optional<DeviceEntity>& masterImage,
                            DeviceEnrollmentSuccessContext::DeviceFingerprintStatus status,
                            RPCEnrollmentResponse& response)
{
    // The mapping comes first, so if it throws, no success is written to the response.
    devices.MapDeviceToHardware(target.uuid().uuid(), hardwareUuid, masterImage);
    CDeviceEnrollmentHandler::SetSuccessResponse(
        response, StoredDeviceCredential(credentials, target.uuid().uuid()), status);
}

}  // namespace Brix::Authentication::Server
