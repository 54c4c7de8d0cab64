/*
 * Checks and manages a user's second factor through the two-factor client, with the object itself
 * serving as that client's user storage. Authenticate, Unlock and Remove run inside Translated,
 * which turns client errors into authentication errors, and each builds the client on demand
 * through InitializeClient. The API credentials sit in a process-wide cache behind a mutex, while
 * all user data stays in the object's own members. Perform chooses between enrolling, checking a
 * password, sending the link again and changing the phone, and StateChanged tells the caller
 * whether stored members must be saved.
 */
#include "security/ServiceTwoFactorAuthentication.h"

#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "kernel/module/InterModuleException.h"
#include "kernel/module/SecurityException.h"
#include "security/twofactor/Exceptions.h"
#include "security/twofactor/Settings.h"
#include "security/twofactor/UserManager.h"

namespace Brix::Security::Server
{
namespace
{
namespace zx = zelkorsdk::exceptions;

constexpr std::uint64_t kTwoFactorFailed = 0x100000800;
constexpr std::uint64_t kUserLockedOut = 0x100000801;
constexpr std::uint64_t kInvalidCredentials = 0x100000805;
constexpr std::int32_t kStatusInvalidCredentials = 6;
constexpr std::int32_t kStatusLocked = 7;
constexpr std::int32_t kStatusFailed = 10;

// The service's API credentials, shared by every object of the process;
// empty until first needed and again after the service rejected them.
struct CredentialCache
{
    // Held while both strings are read or written together, so no thread pairs a key with a secret
    // from another fetch.
    std::mutex mutex;
    std::string apiKey;
    std::string apiSecret;
};
CredentialCache& Cache()
{
    static CredentialCache cache;
    return cache;
}

// The phone number shown once enrolment is complete: its last three
// characters only.
std::string MaskedPhone(const std::string& phone)
{
    // A number ending in 4567 is shown as "...567"; a text of three characters or fewer comes back
    // unchanged.
    return phone.size() > 3 ? "..." + phone.substr(phone.size() - 3) : phone;
}
}  // namespace

CServerSecurityModule::CTwoFactorAuthentication::CTwoFactorAuthentication(
    TwoFactorCredentialsSource credentials, const std::string& serverIdentificator, const std::string& name)
    : m_credentials(std::move(credentials)),
      m_applicationName("Varn Vardex " + name + " at " + serverIdentificator)
{
}

CServerSecurityModule::CTwoFactorAuthentication::~CTwoFactorAuthentication() = default;

void CServerSecurityModule::CTwoFactorAuthentication::ClearCredentialCache()
{
    std::lock_guard lock(Cache().mutex);
    Cache().apiKey.clear();
    Cache().apiSecret.clear();
}

std::string CServerSecurityModule::CTwoFactorAuthentication::LoadUser(std::string)
{
    // An empty `state` means no record, and the exception type matters:
    // DeprovisionIgnoringMissingUser catches exactly this one. The user id is ignored because the
    // object holds a single user.
    if (state.empty())
        throw zx::zelkorsdk_exception_user_not_found("CTwoFactorAuthentication::LoadUser: Load user failed");
    return state;
}

void CServerSecurityModule::CTwoFactorAuthentication::SaveUser(std::string, std::string record)
{
    state = std::move(record);
    StateChanged = true;
}

void CServerSecurityModule::CTwoFactorAuthentication::InitializeClient()
{
    // A client once built keeps the credentials it was built with, so emptying the cache affects
    // only objects that have yet to build theirs.
    if (m_client)
        return;
    std::string apiKey;
    std::string apiSecret;
    {
        std::lock_guard lock(Cache().mutex);
        apiKey = Cache().apiKey;
        apiSecret = Cache().apiSecret;
    }
    // The lock is already released here, so a slow credentials source does not block other
    // threads. Two objects may therefore both fetch, and the later one's pair stays cached. If the
    // source throws, nothing is cached.
    if (apiKey.empty() && apiSecret.empty())
    {
        if (!m_credentials)
            throw std::runtime_error("call to empty boost::function");
        m_credentials(apiKey, apiSecret);
        std::lock_guard lock(Cache().mutex);
        Cache().apiKey = apiKey;
        Cache().apiSecret = apiSecret;
    }
    // The client gets a pointer to this object as its storage, so the object must stay at its
    // address as long as the client is in use.
    m_client = std::make_unique<zelkorsdk::Settings>(this, apiKey, apiSecret);
    m_client->SetTokenName(m_applicationName);
}

// Runs an operation with the client's errors turned into the module's
// user-authentication errors; rejected credentials also empty the cache.
template <typename Operation>
auto CServerSecurityModule::CTwoFactorAuthentication::Translated(Operation operation)
{
    using ::Brix::Common::Security::CUserAuthenticationException;
    // Handlers are tried in order, so the general client exception has to come last. Exceptions of
    // other types, such as the std::runtime_error for a missing credentials source, pass through
    // unchanged.
    try
    {
        return operation();
    }
    catch (const zx::zelkorsdk_exception_invalid_api_credentials& error)
    {
        ClearCredentialCache();
        throw CUserAuthenticationException(error.what(), kStatusInvalidCredentials, kInvalidCredentials);
    }
    catch (const zx::zelkorsdk_exception_user_locked& error)
    {
        throw CUserAuthenticationException(error.what(), kStatusLocked, kUserLockedOut);
    }
    catch (const zx::zelkorsdk_exception& error)
    {
        throw CUserAuthenticationException(error.what(), kStatusFailed, kTwoFactorFailed);
    }
}

bool CServerSecurityModule::CTwoFactorAuthentication::Authenticate(bool& passed)
{
    return Translated([&] { return Perform(passed); });
}

std::string CServerSecurityModule::CTwoFactorAuthentication::NewEnrolmentLink()
{
    return zelkorsdk::UserManager(m_client.get()).GetUser(login).ProvisionForApp();
}

void CServerSecurityModule::CTwoFactorAuthentication::DeprovisionIgnoringMissingUser()
{
    // Only a missing user is tolerated; any other client error leaves Enrol before it creates a
    // new record.
    try
    {
        zelkorsdk::UserManager(m_client.get()).GetUser(login).Disable();
    }
    catch (const zx::zelkorsdk_exception_user_not_found&)
    {
        // No record yet: nothing is enrolled at the service.
    }
}

// A fresh enrolment with `phone`: the old one withdrawn, a new record and a
// new link.
void CServerSecurityModule::CTwoFactorAuthentication::Enrol()
{
    // Callers set `phone` first, since the new record is created with it.
    DeprovisionIgnoringMissingUser();
    zelkorsdk::UserManager(m_client.get()).CreateUser(login, phone);
    appLink = NewEnrolmentLink();
    StateChanged = true;
}

bool CServerSecurityModule::CTwoFactorAuthentication::Perform(bool& passed)
{
    InitializeClient();
    // Reset so that the result reports this call alone; SaveUser may set it again whenever the
    // client stores its record.
    StateChanged = false;
    passed = false;
    SecondFactorRequired = true;
    zelkorsdk::UserManager manager(m_client.get());
    try
    {
        // The empty check comes first because LoadUser throws without a record. A PreAuthenticate
        // result of 0 also counts as not enrolled.
        const bool enrolled = !state.empty() && manager.PreAuthenticate(login) != 0;
        if (!enrolled)
        {
            // Enrolling never passes the user, even if `Otp` was given; the password has to come
            // in a later call. Without a number only the marker is answered, and this branch does
            // not set StateChanged for it.
            if (!MobilePhoneNumber.empty())
            {
                phone = MobilePhoneNumber;
                Enrol();
            }
            else
                appLink = kProvisioningNeeded;
            DisplayedPhoneNumber = phone;
            ProvisionedMobileAppUrl = appLink;
            return StateChanged;
        }
        // A password takes precedence over a text request, and that over a new phone number. A
        // rejected password is no error: `passed` stays false and SecondFactorRequired stays true.
        if (!Otp.empty())
        {
            if (manager.Authenticate(login, Otp))
            {
                if (locked)
                {
                    locked = 0;
                    StateChanged = true;
                }
                // A non-empty link marks a pending enrolment. The first accepted password
                // completes it by clearing the link, after which the phone number is shown masked.
                if (!appLink.empty())
                {
                    appLink.clear();
                    StateChanged = true;
                }
                passed = true;
                SecondFactorRequired = false;
            }
        }
        else if (RequestProvisionSms)
        {
            zelkorsdk::User user = manager.GetUser(login);
            if (!appLink.empty())
                user.SendSms(appLink);
            else
            {
                // With no enrolment pending, the old one is disabled and a new link provisioned.
                // That link stays in a local variable and leaves only by text message, so a failed
                // send disables the user again before the error goes on.
                user.Disable();
                const std::string link = NewEnrolmentLink();
                try
                {
                    manager.GetUser(login).SendSms(link);
                }
                catch (...)
                {
                    manager.GetUser(login).Disable();
                    throw;
                }
            }
        }
        else if (!MobilePhoneNumber.empty() && !appLink.empty())
        {
            // Reached only while a link is pending; once enrolment is complete, a new number is
            // ignored here.
            phone = MobilePhoneNumber;
            Enrol();
        }
        DisplayedPhoneNumber = appLink.empty() ? MaskedPhone(phone) : phone;
    }
    catch (const zx::zelkorsdk_exception_user_locked&)
    {
        // The first lock sets `locked` to 1 and returns true so that the caller stores it. If the
        // next attempt starts with that 1 and the client still reports the lock, it throws
        // instead.
        if (locked)
            throw ::Brix::Common::Module::CLocalizedException(
                "Perform: User is locked out from two factor authentication", kUserLockedOut);
        locked = 1;
        StateChanged = true;
        passed = false;
        ProvisionedMobileAppUrl = appLink;
        return true;
    }
    ProvisionedMobileAppUrl = appLink;
    return StateChanged;
}

void CServerSecurityModule::CTwoFactorAuthentication::Unlock()
{
    Translated(
        [&]
        {
            InitializeClient();
            zelkorsdk::User user = zelkorsdk::UserManager(m_client.get()).GetUser(login);
            // When the client reports no lock, `locked` is left as it is; Perform clears it at the
            // next accepted password.
            if (user.IsLocked())
            {
                user.Unlock();
                locked = 0;
                StateChanged = true;
            }
        });
}

void CServerSecurityModule::CTwoFactorAuthentication::Remove()
{
    Translated(
        [&]
        {
            InitializeClient();
            if (state.empty())
                return;
            // The service comes first: if Disable throws, `state` survives and the removal can be
            // tried again. Clearing afterwards also discards anything SaveUser stored during the
            // call.
            zelkorsdk::UserManager(m_client.get()).GetUser(login).Disable();
            state.clear();
            StateChanged = true;
        });
}

void SplitTwoFactorCredentials(const std::string& text, std::string& apiKey, std::string& apiSecret)
{
    // Starts with one empty part, so an empty text gives one part and is rejected. Adjacent
    // separators produce empty parts: "key;secret" gives two, but "key, secret" gives three and
    // throws. The outputs are untouched on failure.
    std::vector<std::string> parts(1);
    for (const char c : text)
    {
        if (c == ';' || c == ',' || c == ' ')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    if (parts.size() != 2)
        throw std::runtime_error(
            "GetTwoFactorCredentials: Retrieved credentials are not in supported format: " + text);
    apiKey = parts[0];
    apiSecret = parts[1];
}

void InstallServiceSecondFactor(CSecondFactorKinds& kinds, TwoFactorCredentialsSource credentials,
                                std::function<std::string()> serverIdentificator)
{
    kinds.Install(SecondFactorKind::Service,
                  [credentials = std::move(credentials),
                   serverIdentificator = std::move(serverIdentificator)](const SecondFactorInputs& inputs)
                  {
                      // The identificator is asked for each time an object is made, not at
                      // installation, so a value that becomes known later is still used.
                      return std::make_shared<CServerSecurityModule::CTwoFactorAuthentication>(
                          credentials, serverIdentificator ? serverIdentificator() : std::string(),
                          inputs.userName);
                  });
}

}  // namespace Brix::Security::Server
