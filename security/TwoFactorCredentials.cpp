// The two-factor service's API credentials: stored through the security data
// mapper, confirmed or replaced by the answer to the credentials request,
// sent in the system user's name.
#include <chrono>
#include <stdexcept>

#include "database/security/SecurityManagementMapper.h"
#include "kernel/module/security/SystemUser.h"
#include "kernel/module/security/UserContext.h"
#include "messages/catalogue/Security.h"
#include "security/ServerSecurityModule.h"
#include "security/ServiceTwoFactorAuthentication.h"

namespace Brix::Security::Server
{
namespace
{
namespace Msg = Brix::Common::Message;
constexpr unsigned kCredentialsTimeout = 65;

// Makes the system user the calling thread's user for its own lifetime.
class CSystemUserScope
{
public:
    // The previous context is taken in the initialiser, before the body replaces it; the
    // destructor needs it to restore the thread.
    CSystemUserScope() : m_previous(Brix::Common::Security::CUserContext::GetCurrent())
    {
        Brix::Common::Security::CUserContext::SetCurrent(
            std::make_shared<Brix::Common::Security::CUserContext>(
                std::make_shared<Brix::Common::Security::CSystemUser>()));
    }
    // Runs during stack unwinding as well, so a request that throws does not leave the thread
    // acting as the system user.
    ~CSystemUserScope() { Brix::Common::Security::CUserContext::SetCurrent(m_previous); }
    // A copy would restore the context a second time, possibly after another one had been set.
    CSystemUserScope(const CSystemUserScope&) = delete;
    CSystemUserScope& operator=(const CSystemUserScope&) = delete;

private:
    Brix::Common::Security::CUserContextPtr m_previous;
};
}  // namespace

// Reads the stored credentials, asks whether they are still current and, if the answer names
// another credential id, stores and returns the new pair.
void CServerSecurityModule::GetTwoFactorCredentials(std::string& apiKey, std::string& apiSecret)
{
    std::string credentialId;
    m_securityMapper->ReadTwoFactorCredentials(credentialId, apiKey, apiSecret);

    auto request = std::make_shared<Msg::Security::CGetZelkorApiCredentialsRequest>();
    request->SetCredentialId(credentialId);
    request->SetReadOnly();
    std::shared_ptr<Msg::Security::CGetZelkorApiCredentialsResponse> response;
    {
        // The block limits the system user to the request itself; the mapper calls before and
        // after run as the caller's user.
        CSystemUserScope systemUser;
        response = std::dynamic_pointer_cast<Msg::Security::CGetZelkorApiCredentialsResponse>(
            SendRequest(request, kCredentialsTimeout));
    }
    // The cast gives null for a missing response as well as for one of another type.
    if (!response)
        throw std::runtime_error("GetTwoFactorCredentials: Unexpected response to the credentials request");
    // The same id confirms the stored pair, which the output arguments already hold.
    if (response->GetCredentialId() == credentialId)
        return;
    std::string key;
    std::string secret;
    SplitTwoFactorCredentials(response->GetCredentials(), key, secret);
    // Stored before the outputs are assigned, so if storing throws, the caller's strings still
    // hold the pair that was read.
    m_securityMapper->StoreTwoFactorCredentials(response->GetCredentialId(), key, secret);
    apiKey = key;
    apiSecret = secret;
}

}  // namespace Brix::Security::Server
