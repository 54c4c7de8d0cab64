#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/mappers/authentication/AuthenticationRecord.h"
#include "database/odbc/OtlTypes.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

/// One row of tbl_authentication_session_token through its
/// usp_authentication_session_token_ routines. `uuid` is the token's uuid
/// (session_token_uuid), `id` its session_token_id.
class CSessionTokenRecord : public CAuthenticationRecord
{
public:
    /// The bind list of the writes: token uuid, value, issued at, expiration
    /// date, revoked flag, entity uuid and type.
    static constexpr const char* kWriteBinds =
        ":p1<raw[16]>, :p2<raw>, :p3<timestamp>, :p4<timestamp>, :p5<int>, :p6<raw[16]>, :p7<int>";
    /// The routines of the table with the bind lists of their calls.
    static constexpr ProcedureCall kStoreCall{"usp_authentication_session_token_store", kWriteBinds};
    static constexpr ProcedureCall kUpdateCall{"usp_authentication_session_token_update", kWriteBinds};
    static constexpr ProcedureCall kLoadCall{"usp_authentication_session_token_get_by_uuid", ":p1<raw[16]>"};
    static constexpr ProcedureCall kRemoveCall{"usp_authentication_session_token_remove_by_uuid",
                                               ":p1<raw[16]>"};
    static constexpr ProcedureCall kLoadByValueCall{"usp_authentication_session_token_get_by_value",
                                                    ":p1<raw>"};
    static constexpr ProcedureCall kGetByEntityCall{"usp_authentication_session_token_get_by_entity",
                                                    ":p1<raw[16]>, :p2<int>"};
    static constexpr ProcedureCall kGetFirstCall{"usp_authentication_session_token_get_first_tokens",
                                                 ":p1<int>"};
    static constexpr ProcedureCall kRemoveExpiredCall{
        "usp_authentication_session_token_remove_by_expiration_date", ":p1<timestamp>"};

    void Store(otl_connect& connection, DatabaseType type) override;
    void Update(otl_connect& connection, DatabaseType type) override;
    /// By the token's uuid; the routine takes no load type.
    bool Load(otl_connect& connection, DatabaseType type, const std::string& uuid,
              RecordLoadType loadType) override;
    void Remove(otl_connect& connection, DatabaseType type, const std::string& uuid) override;

    /// Reads the first token whose stored value equals `value`.
    bool LoadByValue(otl_connect& connection, DatabaseType type, const std::string& value);
    /// Appends the tokens of the entity (same uuid and type), in result order.
    static void GetByEntity(otl_connect& connection, DatabaseType type, const std::string& entityUuid,
                            std::int32_t entityType, std::vector<CSessionTokenRecord>& records);
    /// Appends at most `limit` tokens (none for 0), in no set order.
    static void GetFirst(otl_connect& connection, DatabaseType type, std::int32_t limit,
                         std::vector<CSessionTokenRecord>& records);
    /// Deletes every token whose expiration date is earlier than `time`.
    static void RemoveExpiredBefore(otl_connect& connection, DatabaseType type, const otl_datetime& time);

    /// The stored value (the register stores the digest of the token's value).
    std::string tokenValue;
    bool isRevoked = false;
    otl_datetime issuedAt;
    otl_datetime expirationDate;
    std::string entityUuid;
    /// The EntityType of the entity.
    std::int32_t entityType = 0;

private:
    void Write(otl_connect& connection, DatabaseType type, const ProcedureCall& routine) const;
    /// The row's columns in routine order: id, uuid, issued at, expiration
    /// date, revoked flag, entity uuid and type, value (the long value last).
    void ReadRow(COtlNocommitLobStream& stream);
    static void ReadAll(COtlNocommitLobStream& stream, std::vector<CSessionTokenRecord>& records);
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
