/*
 * Runs a user's TOTP enrolment, password checks, unlocking and removal on a JSON state record.
 * Authenticate loads the record into local values, lets the engine judge the password, and writes
 * the record back only when something changed. The provisioning link marks a pending enrolment: it
 * is created along with the secret and cleared by the first accepted password. The lock flag lives
 * outside the record, while the failure count that triggers it lives inside, so the two have to be
 * reset together.
 */
#include "security/TotpTwoFactorAuthentication.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "infrastructure/utilities/crypto/PasswordHashRecord.h"
#include "infrastructure/utilities/crypto/XorScrambler.h"
#include "kernel/module/InterModuleException.h"
#include "security/SecurityLog.h"

namespace Brix::Security::Server
{

namespace
{

using CTotpKind = CServerSecurityModule::CTotpTwoFactorAuthentication;

constexpr std::uint64_t kUserLockedOut = 0x100000801;
// Must equal the length of the secrets that the engine generates, or plain ones would no longer be
// recognised.
constexpr std::size_t kPlainSecretLength = 32;

constexpr const char* kSecret = "Secret";
constexpr const char* kLastFailure = "LastFailure";
constexpr const char* kLastSuccess = "LastSuccess";
constexpr const char* kConsecutiveFailures = "ConsecutiveFailures";
constexpr const char* kLastUsedTotp = "LastUsedTotp";

// Stored times come from the system clock whatever source the checks use;
// nothing decides on them.
std::int64_t SystemSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Hexadecimal digits are alphanumeric as well, so it is the length that tells a plain secret from
// a scrambled one.
bool IsPlainSecret(const std::string& value)
{
    return value.size() == kPlainSecretLength &&
           std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

// Secrets written before they were scrambled are read as they are; the
// next write stores them scrambled.
std::string SecretFromRecord(const std::string& value)
{
    return IsPlainSecret(value) ? value : Brix::Common::Library::XorScrambleBytes(value, false);
}

}  // namespace

// A null time source is kept as null here; the engine replaces it with the system clock when
// Authenticate passes it on.
CTotpKind::CTotpTwoFactorAuthentication(
    std::shared_ptr<const CTotpBasedTwoFactorAuth::ITimeProvider> timeProvider)
    : m_timeProvider(std::move(timeProvider))
{
}

// The return value tells whether the stored members changed, not whether the password was right;
// that is reported in passed.
bool CTotpKind::Authenticate(bool& passed)
{
    // Thrown before any output is written, so passed and StateChanged keep the values they had.
    if (locked != 0)
        throw Brix::Common::Module::CLocalizedException(
            "Perform: User is locked out from two factor authentication", kUserLockedOut);
    passed = false;
    SecondFactorRequired = true;
    StateChanged = false;

    std::string secret;
    std::int64_t lastFailure = 0;
    std::int64_t lastSuccess = 0;
    std::uint32_t failures = 0;
    std::string lastUsed;

    if (state.empty())
    {
        // Not enrolled: a typed password cannot match a secret the user
        // has not seen yet.
        secret = CTotpBasedTwoFactorAuth::GenerateSecret();
        // The link goes out with this first call, and Otp is ignored. The secret is saved below,
        // so the next call takes the other branch.
        appLink = CTotpBasedTwoFactorAuth(secret).GetProvisioningUri(kIssuer, login);
        StateChanged = true;
    }
    else
    {
        LoadDataFromState(secret, lastFailure, lastSuccess, failures, lastUsed);
        CTotpBasedTwoFactorAuth engine(secret);
        engine.SetTimeProvider(m_timeProvider);
        if (Otp.empty())
        {
            // An empty link means the enrolment is complete, so a call without a password then
            // changes nothing and only reports that the second factor is required.
            if (!appLink.empty())
            {
                // Rebuilt from the stored secret, so an app that read an earlier link keeps
                // producing valid passwords.
                appLink = engine.GetProvisioningUri(kIssuer, login);
                StateChanged = true;
            }
        }
        else
        {
            // The record keeps the digest of the last accepted password, not its digits. Before
            // the first success that field is empty and cannot equal a 44-character key.
            const std::string replayKey = CTotpBasedTwoFactorAuth::HashOtp(Otp);
            bool accepted = false;
            if (Brix::Common::Library::ConstantTimeEquals(replayKey, lastUsed))
            {
                // Checked anyway, so a replay takes as long as a fresh
                // password.
                static_cast<void>(engine.VerifyOtp(Otp));
                SecurityLog()->warn("The user attempted to use a generated one-time password multiple times");
            }
            else
            {
                accepted = engine.VerifyOtp(Otp);
            }
            if (accepted)
            {
                // Replaced only on success, so a wrong attempt in between does not make the last
                // accepted password usable again.
                lastUsed = replayKey;
                appLink.clear();
                failures = 0;
                lastSuccess = SystemSeconds();
                passed = true;
                SecondFactorRequired = false;
            }
            else
            {
                // A replayed password counts as a failure just like a wrong one.
                ++failures;
                lastFailure = SystemSeconds();
                // With 9 failures stored, the next one makes 10 and sets the lock. That call still
                // returns normally; the one after it throws.
                if (failures >= kLockAfterFailures)
                    locked = 1;
            }
            // Set for failures too, since the count would otherwise be lost between requests.
            StateChanged = true;
        }
    }

    ProvisionedMobileAppUrl = appLink;
    if (StateChanged)
        SaveDataToState(secret, lastFailure, lastSuccess, failures, lastUsed);
    return StateChanged;
}

void CTotpKind::Unlock()
{
    std::string secret;
    std::int64_t lastFailure = 0;
    std::int64_t lastSuccess = 0;
    std::uint32_t failures = 0;
    std::string lastUsed;
    // Loading comes first: with an empty or damaged state it throws, and the lock stays in place.
    LoadDataFromState(secret, lastFailure, lastSuccess, failures, lastUsed);
    locked = 0;
    // The count is saved as 0 because a leftover 10 would lock the user again at the next wrong
    // password. The last used password is kept, so it is still refused after unlocking.
    SaveDataToState(secret, lastFailure, lastSuccess, 0, lastUsed);
    StateChanged = true;
}

// Never parses the state, so it also works on a damaged record. StateChanged is raised if there
// was something to clear, but is not reset otherwise. The next Authenticate finds no state and
// enrols the user with a new secret.
void CTotpKind::Remove()
{
    if (!state.empty())
    {
        state.clear();
        StateChanged = true;
    }
    if (locked != 0)
    {
        locked = 0;
        StateChanged = true;
    }
    if (!appLink.empty())
    {
        appLink.clear();
        StateChanged = true;
    }
}

std::int32_t CTotpKind::GetType() const
{
    return static_cast<std::int32_t>(SecondFactorKind::Totp);
}

// Values are read into locals first and handed out once the required fields have all been
// converted, so a damaged record leaves the caller's variables untouched.
void CTotpKind::LoadDataFromState(std::string& secret, std::int64_t& lastFailure, std::int64_t& lastSuccess,
                                  std::uint32_t& consecutiveFailures, std::string& lastUsed) const
{
    if (state.empty())
        throw std::runtime_error(
            "LoadDataFromState: method should not be called when 2FA state has not been initialized.");
    try
    {
        boost::property_tree::ptree record;
        std::istringstream text(state);
        boost::property_tree::read_json(text, record);
        std::string readSecret = SecretFromRecord(record.get<std::string>(kSecret));
        const auto readFailure = record.get<std::int64_t>(kLastFailure);
        const auto readSuccess = record.get<std::int64_t>(kLastSuccess);
        const auto readFailures = record.get<std::uint32_t>(kConsecutiveFailures);
        // Optional, unlike the other fields: a record without it still loads.
        if (const auto used = record.get_optional<std::string>(kLastUsedTotp))
            lastUsed = *used;
        secret = std::move(readSecret);
        lastFailure = readFailure;
        lastSuccess = readSuccess;
        consecutiveFailures = readFailures;
    }
    catch (const std::exception& error)
    {
        // Missing fields, malformed JSON and failed conversions all end up here as one exception
        // type, with the original reason in the text.
        throw std::runtime_error(std::string("LoadDataFromState: Retrieved 2FA state is not in a supported "
                                             "format: ") +
                                 error.what() + ". Please contact administrator to perform reset operation.");
    }
}

void CTotpKind::SaveDataToState(const std::string& secret, std::int64_t lastFailure, std::int64_t lastSuccess,
                                std::uint32_t consecutiveFailures, const std::string& lastUsed)
{
    boost::property_tree::ptree record;
    // The secret is written scrambled even if it was read plain, so any save converts an old
    // record.
    record.put(kSecret, Brix::Common::Library::XorScrambleString(secret, false));
    record.put(kLastFailure, lastFailure);
    record.put(kLastSuccess, lastSuccess);
    record.put(kConsecutiveFailures, consecutiveFailures);
    record.put(kLastUsedTotp, lastUsed);
    std::ostringstream text;
    // The last argument turns off indentation. The writer still ends with a newline, which is
    // stripped below so that the state is a single line.
    boost::property_tree::write_json(text, record, false);
    std::string written = text.str();
    while (!written.empty() && written.back() == '\n')
        written.pop_back();
    state = std::move(written);
}

void InstallTotpSecondFactor(CSecondFactorKinds& kinds,
                             std::shared_ptr<const CTotpBasedTwoFactorAuth::ITimeProvider> timeProvider)
{
    // The factory builds a new object per call, as these hold one user's data, while the time
    // source is shared among them. The inputs are not used.
    kinds.Install(SecondFactorKind::Totp, [timeProvider = std::move(timeProvider)](const SecondFactorInputs&)
                  { return std::make_shared<CTotpKind>(timeProvider); });
}

}  // namespace Brix::Security::Server
