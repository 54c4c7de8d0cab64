#pragma once

#include "database/mappers/types/Mapper.h"
#include "database/security/AuthenticationEntities.h"
#include "database/security/StoredCredential.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

/// The rows of the entities' authenticators, at most one per entity and
/// authenticator type. Every operation runs on the connection of the
/// caller's transaction and commits nothing.
class ICredentialMapper : public Brix::Common::Database::IMapper
{
public:
    /// Stores each authenticator of the credential, replacing the value of
    /// the entity's authenticator of the same type.
    virtual void StoreCredential(const CStoredCredential& credential, otl_connect& connection) = 0;
    /// Removes every authenticator stored under the entity's uuid, whatever
    /// its entity type.
    virtual void RemoveCredential(const Brix::Common::Services::Authentication::EntityIdentification& entity,
                                  otl_connect& connection) = 0;
    /// Fills `credential` with the authenticators stored under the entity's
    /// uuid (of any entity type); true when there is one.
    virtual bool GetCredential(const Brix::Common::Services::Authentication::EntityIdentification& entity,
                               CStoredCredential& credential, otl_connect& connection) = 0;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
