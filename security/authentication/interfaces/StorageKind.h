#pragma once

#include <cstdint>

namespace Brix::Authentication::Server
{

/// The number under which the storage factory files each storage the
/// authentication services use. No storage has kind 1.
enum class StorageKind : std::int32_t
{
    /// Brix::Common::Database::ICredentialStorage.
    Credentials = 0,
    /// Brix::Common::Database::IDeviceStorage.
    Devices = 2,
    /// Brix::Common::Database::ISessionTokenRegister.
    SessionTokens = 3,
    /// IIdTokenRegister.
    IdTokens = 4,
    /// ISettingsLoader.
    Settings = 5,
    /// IStaticGroupsStorage.
    StaticGroups = 6,
};

}  // namespace Brix::Authentication::Server
