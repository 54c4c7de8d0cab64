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
    /// The routines of the table with the bind lists of their calls.
    static constexpr ProcedureCall kStoreCall{"usp_authentication_collision_token_store",
                                              ":p1<raw[16]>, :p2<raw>"};
    static constexpr ProcedureCall kLoadCall{"usp_authentication_collision_token_get_by_device_uuid",
                                             ":p1<raw[16]>"};
    static constexpr ProcedureCall kRemoveCall{"usp_authentication_collision_token_remove_by_device_uuid",
                                               ":p1<raw[16]>"};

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
