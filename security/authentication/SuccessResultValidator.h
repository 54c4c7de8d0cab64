#pragma once
// Decides whether the authentication success result that an agent hands to
// GetSessionToken belongs to an authentication this module started and
// carries an ID token that the module's identity verifier issued for exactly
// that authentication. The checks run in a fixed order; the first that fails
// answers the call.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>

#include "security/authentication/AuthenticationSessionData.h"
#include "security/authentication/interfaces/IIdTokenVerifier.h"
#include "security/authentication/interfaces/ISessionCache.h"

namespace Brix::Common::Services::Authentication
{
class RPCGetSessionTokenResponse;
}  // namespace Brix::Common::Services::Authentication

namespace Brix::Authentication::Server
{

class CSuccessResultValidator
{
public:
    using SessionCache = ISessionCache<std::string, CAuthenticationSessionData>;
    /// A copy of the current ID-token key (the signing secret).
    using KeySource = std::function<std::string()>;
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    static constexpr const char* kIssuer = "IdentityVerifier";

    /// The sessions are the agent authentication service's, keyed by state.
    CSuccessResultValidator(boost::shared_ptr<SessionCache> sessions,
                            std::shared_ptr<IIdTokenVerifier> verifier, KeySource key,
                            Clock clock = &std::chrono::system_clock::now);

    /// True when the result is valid; the response is then untouched.
    /// Otherwise the response becomes FAILURE with a failure branch naming
    /// the error type and the text of the first failed check, and false is
    /// returned. Throws what the JSON writer, the Base64 encoder, the
    /// signature and the date conversion (an expiry that is no calendar
    /// date) throw. The session is only read: the caller removes it.
    bool ValidateSuccessResult(
        const Brix::Common::Services::Authentication::AuthenticationResult& result,
        Brix::Common::Services::Authentication::RPCGetSessionTokenResponse& response) const;

private:
    // The text of the first failed check of the token, or empty.
    std::string CheckIdToken(
        const Brix::Common::Services::Authentication::SignedToken& token,
        const Brix::Common::Services::Authentication::AuthenticationRequest& request) const;

    boost::shared_ptr<SessionCache> m_sessions;
    std::shared_ptr<IIdTokenVerifier> m_verifier;
    KeySource m_key;
    Clock m_clock;
};

}  // namespace Brix::Authentication::Server
