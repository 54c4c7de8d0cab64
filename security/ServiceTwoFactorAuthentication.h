#pragma once
// The second factor by the two-factor service: the service enrols the user's
// mobile app by a link sent in a text message, and the two-factor client
// checks the app's one-time passwords. The client's record of the user is the
// object's `state`, so the object is also the client's user storage.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "security/SecondFactor.h"
#include "security/ServerSecurityModule.h"
#include "security/twofactor/UserStorage.h"

namespace zelkorsdk
{
class Settings;
}

namespace Brix::Security::Server
{

/// Fills the service's API key and API secret.
using TwoFactorCredentialsSource = std::function<void(std::string& apiKey, std::string& apiSecret)>;

/// One user's service second factor for one request. The store fills
/// `login`, `phone`, `locked`, `appLink` and `state` before a call and copies
/// back what changed. The service's API credentials are fetched once per
/// process from the credentials source and dropped when the service rejects
/// them.
class CServerSecurityModule::CTwoFactorAuthentication : public ISecondFactor, public zelkorsdk::IUserStorage
{
public:
    /// `appLink` while the user has still to give a phone number; only in
    /// the answer, never stored.
    static constexpr const char* kProvisioningNeeded = "provisioning-needed";

    /// `name` is the user name the app shows the token under, with the
    /// server's identificator.
    CTwoFactorAuthentication(TwoFactorCredentialsSource credentials, const std::string& serverIdentificator,
                             const std::string& name);
    ~CTwoFactorAuthentication() override;

    /// Enrols a user without enrolment (when a phone number is given),
    /// resends or renews the enrolment text, takes a new phone number for a
    /// pending enrolment, or checks `Otp`; sets `passed` only for an accepted
    /// password. The first lock the client reports is stored; later attempts
    /// throw CLocalizedException 0x100000801. The client's errors become
    /// CUserAuthenticationException (6: rejected credentials, 7: locked,
    /// 10: any other).
    bool Authenticate(bool& passed) override;
    /// Lifts a lock the client holds.
    void Unlock() override;
    /// Withdraws the enrolment at the service and empties `state`.
    void Remove() override;
    std::int32_t GetType() const override { return static_cast<std::int32_t>(SecondFactorKind::Service); }

    std::string LoadUser(std::string userId) override;
    void SaveUser(std::string userId, std::string record) override;

    const std::string& ApplicationName() const { return m_applicationName; }

    /// Empties the process-wide cache of the service's API credentials.
    static void ClearCredentialCache();

    /// Set by every operation that changed a stored member.
    bool StateChanged = false;

private:
    void InitializeClient();
    bool Perform(bool& passed);
    void Enrol();
    std::string NewEnrolmentLink();
    void DeprovisionIgnoringMissingUser();
    template <typename Operation>
    auto Translated(Operation operation);

    TwoFactorCredentialsSource m_credentials;
    std::string m_applicationName;
    std::unique_ptr<zelkorsdk::Settings> m_client;
};

/// Splits a credential text at every ';', ',' and ' ' into API key and API
/// secret; throws std::runtime_error "GetTwoFactorCredentials: Retrieved
/// credentials are not in supported format: <text>" unless it makes exactly
/// two parts.
void SplitTwoFactorCredentials(const std::string& text, std::string& apiKey, std::string& apiSecret);

/// Installs the service kind on the module's second factor kinds.
void InstallServiceSecondFactor(CSecondFactorKinds& kinds, TwoFactorCredentialsSource credentials,
                                std::function<std::string()> serverIdentificator);

}  // namespace Brix::Security::Server
