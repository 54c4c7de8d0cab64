/*
 * Builds the refresh token statements for one database type, around a shared decorated table name.
 * The engines differ here only in how the cap query skips rows.
 */
#include "database/mappers/securitymanagement/RefreshTokenStatements.h"

#include "database/dialect/SqlHelpers.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

CRefreshTokenStatements GetRefreshTokenStatements(DatabaseType type)
{
    const std::string table = GetDecoratedTableName(type, "tbl_authentication_refresh_token_data");
    // Skips the nine latest expirations and returns the tenth. Bound as :p2 of the next statement,
    // that time removes the tenth and everything older: of 12 tokens with distinct times, 9 stay.
    // With nine or fewer there is no row.
    const std::string capQuery =
        "SELECT expiration_time FROM " + table +
        " WHERE user_uuid = :p1<raw[16]> ORDER BY expiration_time DESC " +
        (type == DatabaseType::MSSQL ? "OFFSET 9 ROWS FETCH FIRST 1 ROWS ONLY" : "LIMIT 9,1");
    // The texts fill the struct by position, so their order must follow its fields.
    return {
        capQuery,
        "DELETE FROM " + table + " WHERE user_uuid = :p1<raw[16]> AND expiration_time <= :p2<timestamp>",
        "INSERT INTO " + table +
            " (user_uuid, session_uuid, token_hash, creation_time, expiration_time, locale, connected_from, "
            "user_agent, two_factor_auth_performed)  VALUES (:p1<raw[16]>, :p2<raw[16]>, :p3<raw[32]>, "
            ":p4<timestamp>, :p5<timestamp>, :p6<char[32]>, :p7<char[1024]>, :p8<char[1024]>, :p9<int>)",
        "DELETE FROM " + table + " WHERE user_uuid=:p1<raw[16]> AND token_hash=:p2<raw[32]>",
        "DELETE FROM " + table + " WHERE expiration_time < :p1<timestamp>",
        "SELECT session_uuid, token_hash, creation_time, expiration_time, locale, connected_from, user_agent "
        "FROM " +
            table + " WHERE user_uuid=:p1<raw[16]>",
        "SELECT user_uuid, session_uuid, creation_time, expiration_time, locale, connected_from, user_agent, "
        "two_factor_auth_performed FROM " +
            table + " WHERE token_hash=:p1<raw[32]>"};
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
