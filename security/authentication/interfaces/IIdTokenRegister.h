#pragma once
// Issues the signed ID tokens that an agent receives once it has proved its
// identity, and keeps the server-wide token secret (created on first use,
// kept in the database). Filed by the authentication module's storage
// factory beside the other authentication storages.
#include <string>

#include "database/security/Storage.h"

namespace Brix::Common::Services::Authentication
{
class EntityClaims;
class SignedToken;
}  // namespace Brix::Common::Services::Authentication

namespace Brix::Authentication::Server
{

class IIdTokenRegister : public Brix::Common::Database::IStorage
{
public:
    /// Fills `token`'s header, payload (a fresh identifier, the given issuer,
    /// audience and nonce, the device of `claims` as subject, issued now,
    /// valid for one day) and signature. Claims of another entity type than
    /// a device throw std::runtime_error "Unsupported entity type.";
    /// database, encoding and signing failures pass unchanged.
    virtual void IssueIdToken(const std::string& issuer, const std::string& audience,
                              const std::string& nonce,
                              const Brix::Common::Services::Authentication::EntityClaims& claims,
                              Brix::Common::Services::Authentication::SignedToken& token) = 0;

    /// A copy of the token secret (32 letters and digits); the first call
    /// reads it from the database or, when there is none, creates and stores
    /// it. Call it once before tokens are issued from several threads.
    virtual std::string GetTokenSecret() = 0;
};

}  // namespace Brix::Authentication::Server
