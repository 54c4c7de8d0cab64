#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Services/Authentication/entity.pb.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

/// One authenticator of an entity as it is stored: its type
/// (Authenticator.AuthenticatorType) and its scrambled value.
struct CStoredAuthenticator
{
    std::int32_t type = 0;
    std::string value;
    /// Set on the authenticators of an upsert; nothing reads it.
    bool upserted = false;
};

/// The credential of an entity in the form that the credential storage and
/// mapper exchange: the values stay scrambled.
struct CStoredCredential
{
    Brix::Common::Services::Authentication::EntityIdentification entity;
    std::vector<CStoredAuthenticator> authenticators;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
