#pragma once

#include <string>

#include "database/mappers/authentication/AuthenticationRecord.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

/// One row of tbl_authentication_collision_token through its
/// usp_authentication_collision_token_ routines: a device's collision token,
/// stored as it was made.
class CCollisionTokenRecord
{
public:
    /// Inserts the device's row or replaces its token.
    void Store(otl_connect& connection, DatabaseType type) const;
    /// Reads the token of `device` into the record; with several rows the
    /// last one wins. False, and the record unchanged, when there is none.
    bool Load(otl_connect& connection, DatabaseType type, const std::string& device);
    static void Remove(otl_connect& connection, DatabaseType type, const std::string& device);

    std::string deviceUuid;
    std::string collisionToken;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
