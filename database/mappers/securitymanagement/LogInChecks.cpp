/*
 * Supplies the refusal, password check and expiry check on which native log-in is built.
 * VerifyPasswordAtFullCost either verifies against the stored record or falls back to
 * SpendPasswordDerivation, which works on a shared dummy record, so both outcomes cost a key
 * derivation. Callers that refuse before they have a usable record call SpendPasswordDerivation
 * themselves and then ThrowNativeLoginFailed. MustChangePassword compares times as whole UTC
 * seconds and takes the present as an argument, usually from CurrentUtcTime.
 */
#include "database/mappers/securitymanagement/LogInChecks.h"

#include <algorithm>
#include <chrono>

#include "database/mappers/security/SecurityUserRecord.h"
#include "infrastructure/utilities/crypto/PasswordHashRecord.h"
#include "kernel/module/SecurityException.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using Brix::Common::DataDefinition::Common::UTCTime;
using Brix::Common::Library::CPasswordHashRecord;

constexpr std::uint64_t kNativeLoginFailedText = 0x300000001;

/// A record in the current form whose key no password derives in practice:
/// 32 zero bytes under a fixed salt.
const CPasswordHashRecord& DummyRecord()
{
    // Built once, on the first call, and shared afterwards. Algorithm and iteration count come
    // from the class constants, so the dummy's cost follows any change of the current parameters.
    static const CPasswordHashRecord record(
        "{\"hash\":\"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=\",\"algorithm\":\"" +
            std::string(CPasswordHashRecord::kCurrentAlgorithm) + "\",\"iterations\":\"" +
            std::to_string(CPasswordHashRecord::kCurrentIterations) + "\"}",
        std::string(CPasswordHashRecord::kSaltLength, '\x5a'));
    return record;
}

bool CanVerify(const CPasswordHashRecord& record, const std::string& password)
{
    const std::string& algorithm = record.GetAlgorithm();
    // The length is counted in bytes, so a password with multi-byte characters reaches the limit
    // with fewer characters.
    return password.size() <= CPasswordHashRecord::kLongestPassword && !record.GetHash().empty() &&
           (algorithm == "pbkdf2_sha256" || algorithm == "pbkdf2_sha1");
}

std::chrono::sys_seconds ToSysSeconds(const UTCTime& time)
{
    using namespace std::chrono;
    // The month must lie within 1 to 12, or the conversion to a day count has no specified result.
    const sys_days day{year{time.year()} / month{static_cast<unsigned>(time.month())} /
                       std::chrono::day{static_cast<unsigned>(time.day())}};
    return day + hours{time.hour()} + minutes{time.minute()} + seconds{time.second()};
}

}  // namespace

// Kept in one place so that kind, message and text id are identical whichever check refused.
void ThrowNativeLoginFailed()
{
    throw Brix::Common::Security::CUserAuthenticationException(
        "AuthenticateNativeUser: Native user login failed", kLoginFailedKind, kNativeLoginFailedText);
}

bool VerifyPasswordAtFullCost(const CPasswordHashRecord& record, const std::string& password)
{
    if (CanVerify(record, password))
        return record.Verify(password);
    SpendPasswordDerivation(password);
    return false;
}

void SpendPasswordDerivation(const std::string& password)
{
    const CPasswordHashRecord& dummy = DummyRecord();
    // Compared like a real verification, so the work is neither skipped nor
    // cheaper; the outcome is dropped.
    const bool equal = Brix::Common::Library::ConstantTimeEquals(dummy.ComputeHash(password, dummy.GetSalt()),
                                                                 dummy.GetHash());
    static_cast<void>(equal);
}

UTCTime CurrentUtcTime()
{
    using namespace std::chrono;
    // Date and clock both derive from this one reading, so they cannot fall on different sides of
    // midnight. A reading of 90061 seconds after the epoch gives day 1 (2 January 1970) and a
    // remainder of 3661 seconds, 01:01:01.
    const auto now = floor<seconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss clock{now - day};
    UTCTime time;
    time.set_year(static_cast<int>(date.year()));
    time.set_month(static_cast<int>(static_cast<unsigned>(date.month())));
    time.set_day(static_cast<int>(static_cast<unsigned>(date.day())));
    time.set_hour(static_cast<int>(clock.hours().count()));
    time.set_minute(static_cast<int>(clock.minutes().count()));
    time.set_second(static_cast<int>(clock.seconds().count()));
    return time;
}

bool MustChangePassword(const CSecurityUserRecord& user, const UTCTime& now)
{
    if (user.changePasswordOnNextLogon)
        return true;
    // A password changed on 1 March at 10:00:00 with an interval of 30 days expires on 31 March at
    // 10:00:00: that second still passes, 10:00:01 does not.
    const auto expires =
        ToSysSeconds(user.passwordChangeTime) + std::chrono::days{user.passwordExpirationIntervalInDays};
    return ToSysSeconds(now) > expires;
}

std::array<std::uint8_t, 16> AuditUuid(const boost::uuids::uuid& uuid)
{
    std::array<std::uint8_t, 16> bytes{};
    std::copy(uuid.begin(), uuid.end(), bytes.begin());
    return bytes;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
