#pragma once

// Forward declarations of the authentication entities that the mapper
// interfaces exchange, so that their headers stay free of generated code.

namespace Brix::Common::Services::Authentication
{
class Credential;
class DeviceEntity;
class DeviceFingerprintHash;
class DeviceFingerprintSalt;
class EntityIdentification;
class Hardware;
}  // namespace Brix::Common::Services::Authentication

class otl_connect;
