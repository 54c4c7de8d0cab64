#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "database/mappers/types/Mapper.h"
#include "database/security/AuthenticationEntities.h"
#include "database/security/Storage.h"
#include "database/security/StoredCredential.h"

namespace Brix::Common::Database
{

/// The shared passwords with which devices and other entities authenticate.
/// Values are stored scrambled and come back plain only through
/// GetAuthenticatorsByEntity; callers never log them. Each operation that
/// reads or writes runs in a transaction of its own, repeated after a
/// deadlock; any thread.
class ICredentialStorage : public IMapper, public IStorage
{
public:
    /// Puts the plain value of each of the entity's authenticators into
    /// `values` under its type; other entries are left as they were.
    virtual void GetAuthenticatorsByEntity(
        const Brix::Common::Services::Authentication::EntityIdentification& entity,
        std::map<std::int32_t, std::string>& values) = 0;
    /// A new shared password for the entity, plain in `credential` and
    /// scrambled in the returned form; stores nothing.
    virtual Brix::Database::Common::DAL::OdbcOtl::Server::Authentication::CStoredCredential
    GenerateCredentials(const Brix::Common::Services::Authentication::EntityIdentification& entity,
                        Brix::Common::Services::Authentication::Credential& credential) = 0;
    /// Stores the first authenticator of the credential, replacing the
    /// entity's value of that type; throws for a credential without one.
    virtual void UpsertCredentials(const Brix::Common::Services::Authentication::Credential& credential) = 0;
    /// Removes every authenticator stored under the entity's uuid.
    virtual void DeleteCredentials(
        const Brix::Common::Services::Authentication::EntityIdentification& entity) = 0;
};

}  // namespace Brix::Common::Database
