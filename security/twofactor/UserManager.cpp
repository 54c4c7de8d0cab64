/*
 * Checks one-time passwords against a user's stored record and keeps that record's counter,
 * failure count and lock up to date. Each operation builds a User from the shared settings, and
 * all but creation fill it through GetUser, so nothing about a user is remembered between calls.
 * The storage holds the only lasting state, which is why two checks of one user must not overlap:
 * both would start from the same counter.
 */
#include "security/twofactor/UserManager.h"

#include <algorithm>
#include <stdexcept>

#include "infrastructure/utilities/crypto/PasswordHashRecord.h"
#include "security/twofactor/ClientLog.h"
#include "security/twofactor/Exceptions.h"
#include "security/twofactor/HotpGenerator.h"
#include "security/twofactor/SeedCoding.h"
#include "security/twofactor/Settings.h"

namespace zelkorsdk
{
namespace
{
// Room for far more than the 20-byte keys that provisioning makes.
constexpr size_t kMaxKeyBytes = 264;
}  // namespace

UserManager::UserManager(const Settings* settings) : m_settings(settings)
{
    // The pointer is borrowed and handed on to each User, so the settings must outlive the manager
    // and the records it returns.
    if (!m_settings)
        throw std::invalid_argument("User storage pointer must be initialised.");
}

int UserManager::PreAuthenticate(const std::string& userId)
{
    User user = GetUser(userId);
    LogTrace("Calling PreAuthenticate on user " + user.UserId + ".");
    if (user.IsLocked())
        throw exceptions::zelkorsdk_exception_user_locked();
    return user.TypeId == "NONE" ? 0 : 1;
}

bool UserManager::Authenticate(const std::string& userId, const std::string& password)
{
    User user = GetUser(userId);
    if (user.IsLocked())
    {
        LogTrace("2FA login failed: User " + user.UserId + " is locked.");
        throw exceptions::zelkorsdk_exception_user_locked();
    }
    std::string given = password;
    given.erase(std::remove(given.begin(), given.end(), ' '), given.end());

    const std::string key = DecodeSeed(user.Seed);
    if (key.size() > kMaxKeyBytes)
        throw exceptions::zelkorsdk_exception_argument_out_of_range("Seed length exceeds the key buffer.");
    HotpGenerator generator(reinterpret_cast<const uint8_t*>(key.data()), static_cast<int32_t>(key.size()),
                            user.Counter, user.OtpLength);

    bool accepted = false;
    // Only a match writes the counter back, so a wrong password leaves the window where it was.
    // With a window of 3, at most three passwords are compared.
    for (int32_t i = 0; i < m_settings->LookAheadWindow() && !accepted; ++i)
    {
        if (Brix::Common::Library::ConstantTimeEquals(generator.Next(), given))
        {
            LogTrace("Credential authenticated for user " + user.UserId + ".");
            user.Counter = generator.Counter();
            user.ConsecutiveFailures = 0;
            user.LastSuccess = CurrentTime();
            accepted = true;
        }
    }
    if (!accepted)
    {
        user.LastFailure = CurrentTime();
        ++user.ConsecutiveFailures;
        LogTrace("2FA login failed for user " + user.UserId + ": Incorrect OTP.");
        // With a maximum of 3, the third failure in a row sets the lock; that call still returns
        // false, and the next one throws.
        if (user.ConsecutiveFailures >= m_settings->MaxConsecutiveFailures())
        {
            user.SetLocked(true);
            LogTrace("2FA login failed for user " + user.UserId + ": User locked.");
        }
    }
    // Saved on both outcomes and before the answer is given: if the storage throws, the caller
    // gets no result.
    user.Save();
    return accepted;
}

User UserManager::CreateUser(const std::string& userId, const std::string& mobileNumber)
{
    User user(m_settings);
    user.UserId = userId;
    user.MobileNumber = mobileNumber;
    LogTrace("User " + user.UserId + " created.");
    user.Save();
    return user;
}

User UserManager::GetUser(const std::string& userId)
{
    User user(m_settings);
    user.Load(userId);
    return user;
}
}  // namespace zelkorsdk
