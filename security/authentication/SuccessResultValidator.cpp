/*
 * Checks an authentication success result against the session remembered under its state.
 * ValidateSuccessResult first tests the shape of the result and looks up the session, reporting
 * failures as INVALID_REQUEST. It then passes the token and the session's stored request to
 * CheckIdToken, whose failure texts are reported as INVALID_TOKEN. Within the token, algorithm and
 * type come first, then the signature, and only then the payload's contents, so a payload is
 * judged after its signature has matched.
 */
#include "security/authentication/SuccessResultValidator.h"

#include <utility>

#include <boost/date_time/posix_time/conversion.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "Services/Authentication/rpc_authentication.pb.h"
#include "infrastructure/utilities/crypto/PasswordHashRecord.h"
#include "infrastructure/utilities/request/UtcTimePoint.h"
#include "security/authentication/IdTokenSigningInput.h"

namespace Brix::Authentication::Server
{

namespace Auth = Brix::Common::Services::Authentication;
using ErrorType = Auth::RPCGetSessionTokenFailureResponse;

namespace
{

// Returns false so that a check can fill the response and leave in one return statement.
bool Fail(Auth::RPCGetSessionTokenResponse& response, ErrorType::GetSessionTokenErrorType type,
          const std::string& text)
{
    response.set_result_type(Auth::FAILURE);
    auto& failure = *response.mutable_failure_response();
    failure.set_error_type(type);
    failure.set_error_description(text);
    return false;
}

// Empty texts count as missing. The two times are tested for presence only; of them, just the
// expiry is compared with the clock later.
bool HasRequiredFields(const Auth::SignedToken& token)
{
    const auto& payload = token.payload();
    return token.has_payload() && !payload.issuer().empty() && !payload.subject().empty() &&
           !payload.audience().empty() && !payload.nonce().empty() && payload.has_issued_at() &&
           payload.has_expiration_time();
}

}  // namespace

CSuccessResultValidator::CSuccessResultValidator(boost::shared_ptr<SessionCache> sessions,
                                                 std::shared_ptr<IIdTokenVerifier> verifier, KeySource key,
                                                 Clock clock)
    : m_sessions(std::move(sessions)),
      m_verifier(std::move(verifier)),
      m_key(std::move(key)),
      m_clock(std::move(clock))
{
}

bool CSuccessResultValidator::ValidateSuccessResult(const Auth::AuthenticationResult& result,
                                                    Auth::RPCGetSessionTokenResponse& response) const
{
    if (!result.has_success_result())
        return Fail(response, ErrorType::INVALID_REQUEST,
                    "Authentication success result is expected, but is not set.");
    const auto& success = result.success_result();
    if (success.state().empty() || !success.has_id_token())
        return Fail(response, ErrorType::INVALID_REQUEST,
                    "Authentication success result is missing a required parameter.");
    // Null when the cache has no living entry for the state. With CSessionCache this read also
    // restarts the entry's one-hour period.
    const auto session = m_sessions->Get(success.state());
    if (session.isNull())
        return Fail(response, ErrorType::INVALID_REQUEST,
                    "State of the authentication success result is not recognized by te server.");

    // The request comes from the session and not from the caller's result, so the token is
    // compared with what was remembered when the exchange began.
    const std::string failure = CheckIdToken(success.id_token(), session->request);
    if (!failure.empty())
        return Fail(response, ErrorType::INVALID_TOKEN, failure);
    return true;
}

std::string CSuccessResultValidator::CheckIdToken(const Auth::SignedToken& token,
                                                  const Auth::AuthenticationRequest& request) const
{
    // An unset header reads as a default one with an empty algorithm, so it ends in the algorithm
    // error below.
    const auto& header = token.header();
    const auto& payload = token.payload();
    // A wrong algorithm is reported before a wrong type.
    if (header.algorithm() != "RS256")
        return "ID token sign algorithm not supported.";
    if (header.type() != "JWT")
        return "ID token type not supported.";

    // The signature is recomputed from the header and payload as received. The key is fetched anew
    // for each token, so a changed key applies from the next check on.
    const std::string expected = m_verifier->ComputeSignature(IdTokenSigningInput(header, payload), m_key());
    if (!Brix::Common::Library::ConstantTimeEquals(token.signature(), expected))
        return "Signature doesn't match.";

    // Tested before the comparisons so that an absent issuer, audience or nonce is reported as
    // missing and not as invalid.
    if (!HasRequiredFields(token))
        return "ID token is missing a required parameter.";
    if (payload.issuer() != kIssuer)
        return "ID token issuer is not valid.";
    if (payload.audience() != request.client_id())
        return "ID token audience is not valid.";
    // Ties the token to one exchange: a token issued for another request of the same client passes
    // the audience check but fails here when the nonces differ.
    if (payload.nonce() != request.nonce())
        return "ID token nonce is not valid.";
    if (!payload.has_claims())
        return "ID token is missing claims.";

    // Valid up to and including the second it expires in; no allowance for
    // clock skew.
    const auto expiry = Brix::Common::Request::ToPointInTime(payload.expiration_time());
    const auto now = boost::posix_time::from_time_t(std::chrono::system_clock::to_time_t(m_clock()));
    // With an expiry of 12:00:00, a current time of 12:00:00 passes because the comparison is
    // strict, and 12:00:01 fails.
    if (expiry < now)
        return "ID token has expired.";
    // The empty text means that every check passed.
    return {};
}

}  // namespace Brix::Authentication::Server
