#pragma once
// The second factor by time-based one-time passwords from any authenticator
// app: the server makes the shared secret, hands the user a provisioning URI
// and then checks the six-digit passwords itself, refusing a password used
// twice and locking after ten failures in a row.
#include <cstdint>
#include <memory>
#include <string>

#include "security/SecondFactor.h"
#include "security/ServerSecurityModule.h"
#include "security/TotpBasedTwoFactorAuth.h"

namespace Brix::Security::Server
{

/// One user's TOTP second factor for one request. The store fills `login`,
/// `phone`, `locked`, `appLink` and `state` before a call and copies back
/// what changed. `state` holds the JSON record
/// {"Secret","LastFailure","LastSuccess","ConsecutiveFailures","LastUsedTotp"},
/// every value a string; the secret is kept in the server's scrambled
/// hexadecimal form (a plain 32-character secret is still read).
class CServerSecurityModule::CTotpTwoFactorAuthentication : public ISecondFactor
{
public:
    /// The issuer that authenticator apps show.
    static constexpr const char* kIssuer = "Varn Vardex";
    /// Failures in a row after which the user is locked out.
    static constexpr std::uint32_t kLockAfterFailures = 10;

    /// `timeProvider` is what password checks take the time from; null
    /// reads the system clock.
    explicit CTotpTwoFactorAuthentication(
        std::shared_ptr<const CTotpBasedTwoFactorAuth::ITimeProvider> timeProvider = nullptr);

    /// Starts the enrolment of a user without state, refreshes a pending
    /// enrolment link, or checks `Otp`. Sets `passed` only for an accepted
    /// password. Throws CLocalizedException 0x100000801 for a locked user
    /// and std::runtime_error for a damaged state record.
    bool Authenticate(bool& passed) override;
    /// Clears the lock and the failure count; needs a non-empty state.
    void Unlock() override;
    /// Drops the enrolment: state, link and lock.
    void Remove() override;
    std::int32_t GetType() const override;

    /// Parses `state`; `lastUsed` stays as it is when the record has none.
    void LoadDataFromState(std::string& secret, std::int64_t& lastFailure, std::int64_t& lastSuccess,
                           std::uint32_t& consecutiveFailures, std::string& lastUsed) const;
    /// Writes the record into `state`, the secret in its stored form.
    void SaveDataToState(const std::string& secret, std::int64_t lastFailure, std::int64_t lastSuccess,
                         std::uint32_t consecutiveFailures, const std::string& lastUsed);

    /// Set by every operation that changed a stored member.
    bool StateChanged = false;

private:
    std::shared_ptr<const CTotpBasedTwoFactorAuth::ITimeProvider> m_timeProvider;
};

/// Installs the TOTP kind on the module's second factor kinds; its password
/// checks read `timeProvider` (null: the system clock).
void InstallTotpSecondFactor(
    CSecondFactorKinds& kinds,
    std::shared_ptr<const CTotpBasedTwoFactorAuth::ITimeProvider> timeProvider = nullptr);

}  // namespace Brix::Security::Server
