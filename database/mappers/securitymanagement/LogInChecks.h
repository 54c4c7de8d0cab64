#pragma once

#include <array>
#include <boost/uuid/uuid.hpp>
#include <cstdint>
#include <string>

#include "DataDefinition/Common/utctime_protobuf.pb.h"

namespace Brix::Common::Library
{
class CPasswordHashRecord;
}

namespace Brix::Common::Module
{
class IAuditLog;
}

// The refusals and checks that the log-in and password operations share.

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

class CSecurityUserRecord;

/// Failure kinds of a refused log-in or password change, as the caller puts
/// them into its reply.
inline constexpr std::int32_t kLoginFailedKind = 1;
inline constexpr std::int32_t kMustChangePasswordKind = 2;
inline constexpr std::int32_t kPasswordReusedKind = 4;

/// The one refusal of a native log-in for an unknown login, a removed or
/// disabled account and a wrong password.
[[noreturn]] void ThrowNativeLoginFailed();

/// True when the password derives the record's key. A password the record
/// cannot verify at all (too long, no key stored, an unknown algorithm)
/// costs one derivation with the current parameters all the same, so a
/// refusal does not tell by its time why it came.
bool VerifyPasswordAtFullCost(const Brix::Common::Library::CPasswordHashRecord& record,
                              const std::string& password);

/// Derives a key from the password with the current parameters and a fixed
/// dummy record and drops it: what a refusal without a stored record costs.
void SpendPasswordDerivation(const std::string& password);

/// The current UTC time, whole seconds.
Brix::Common::DataDefinition::Common::UTCTime CurrentUtcTime();

/// True when the user must set a new password before logging in: he was
/// asked to, or `now` is later than the last change plus the expiry
/// interval (the expiry instant itself still passes).
bool MustChangePassword(const CSecurityUserRecord& user,
                        const Brix::Common::DataDefinition::Common::UTCTime& now);

/// The uuid as the audit log takes a target.
std::array<std::uint8_t, 16> AuditUuid(const boost::uuids::uuid& uuid);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
