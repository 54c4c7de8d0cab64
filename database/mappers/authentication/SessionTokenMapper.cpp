/*
 * Moves session tokens between the SessionToken message and database rows, with a
 * CSessionTokenRecord as the go-between. Writes turn the message into a record and let the record
 * call its routine; reads let the record fill itself and turn the result back into a message. The
 * overloads without a connection fetch the current one from the transaction manager and pass it to
 * their twin, so the work itself is written once. The database type is asked for at the call and
 * handed to the record along with the connection. Token values pass through unchanged, so a caller
 * that keeps digests must look up and remove by digest too.
 */
#include "database/mappers/authentication/SessionTokenMapper.h"

#include "Services/Authentication/session_token.pb.h"
#include "database/mappers/authentication/RecordTimes.h"
#include "database/mappers/authentication/SessionTokenRecord.h"
#include "database/transactions/TransactionManagerOtl.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

namespace
{

void AppendAll(const std::vector<CSessionTokenRecord>& records,
               std::vector<ISessionTokenMapper::SessionToken>& tokens)
{
    // Room is added on top of what the caller's vector already holds, because tokens are appended
    // and earlier entries stay.
    tokens.reserve(tokens.size() + records.size());
    for (const auto& record : records)
        tokens.push_back(CSessionTokenMapper::FromRecord(record));
}

}  // namespace

CSessionTokenMapper::CSessionTokenMapper(std::shared_ptr<ITransactionManagerOtl> transactionManager)
    : m_transactionManager(std::move(transactionManager))
{
}

CSessionTokenRecord CSessionTokenMapper::ToRecord(const SessionToken& token)
{
    CSessionTokenRecord record;
    // Without a uuid in the message, the record keeps the uuid it was constructed with.
    if (token.has_uuid())
        record.uuid = token.uuid().uuid();
    record.tokenValue = token.token_value();
    // An absent time keeps the record's 1900-01-01 default.
    if (token.has_issued_at())
        record.issuedAt = ToOtlDateTime(token.issued_at());
    if (token.has_expiration_date())
        record.expirationDate = ToOtlDateTime(token.expiration_date());
    record.isRevoked = token.is_revoked();
    record.entityUuid = token.entity_id().uuid().uuid();
    // The entity type travels as a plain integer; FromRecord casts the same number back to the
    // enum.
    record.entityType = static_cast<std::int32_t>(token.entity_id().type());
    return record;
}

CSessionTokenMapper::SessionToken CSessionTokenMapper::FromRecord(const CSessionTokenRecord& record)
{
    SessionToken token;
    // The uuid and both times are set unconditionally, so a message read from the database has
    // these fields present even where the stored message lacked them.
    token.mutable_uuid()->set_uuid(record.uuid);
    token.set_token_value(record.tokenValue);
    *token.mutable_issued_at() = ToUtcTime(record.issuedAt);
    *token.mutable_expiration_date() = ToUtcTime(record.expirationDate);
    token.set_is_revoked(record.isRevoked);
    token.mutable_entity_id()->set_type(
        static_cast<Brix::Common::Services::Authentication::EntityType>(record.entityType));
    token.mutable_entity_id()->mutable_uuid()->set_uuid(record.entityUuid);
    return token;
}

otl_connect& CSessionTokenMapper::CurrentConnection()
{
    return *m_transactionManager->GetCurrentConnection("");
}

void CSessionTokenMapper::Store(const SessionToken& token)
{
    auto record = ToRecord(token);
    // Insert needs a string to write to; it ends with this call, so nothing of it reaches the
    // caller.
    std::string inserted;
    record.Insert(CurrentConnection(), m_transactionManager->GetDatabaseType(), inserted);
}

void CSessionTokenMapper::RemoveByValue(const std::string& value)
{
    RemoveByValue(value, CurrentConnection());
}

void CSessionTokenMapper::RemoveByValue(const std::string& value, otl_connect& connection)
{
    const auto type = m_transactionManager->GetDatabaseType();
    // The remove routine takes a uuid, so the row is first looked up by value. A value without a
    // row is silently accepted, and one call removes at most one row.
    CSessionTokenRecord found;
    if (found.LoadByValue(connection, type, value))
        found.Remove(connection, type, found.uuid);
}

void CSessionTokenMapper::RemoveByExpirationDate(const UTCTime& date)
{
    CSessionTokenRecord::RemoveExpiredBefore(CurrentConnection(), m_transactionManager->GetDatabaseType(),
                                             ToOtlDateTime(date));
}

bool CSessionTokenMapper::GetByValue(const std::string& value, SessionToken& token)
{
    return GetByValue(value, token, CurrentConnection());
}

bool CSessionTokenMapper::GetByValue(const std::string& value, SessionToken& token, otl_connect& connection)
{
    CSessionTokenRecord record;
    // On a miss the caller's token is left untouched, so only the return value tells whether it
    // was filled.
    if (!record.LoadByValue(connection, m_transactionManager->GetDatabaseType(), value))
        return false;
    token = FromRecord(record);
    return true;
}

void CSessionTokenMapper::GetByEntity(const EntityIdentification& entity, std::vector<SessionToken>& tokens)
{
    GetByEntity(entity, tokens, CurrentConnection());
}

void CSessionTokenMapper::GetByEntity(const EntityIdentification& entity, std::vector<SessionToken>& tokens,
                                      otl_connect& connection)
{
    // Rows are collected in a local vector first, so the caller's list grows only after the whole
    // result has been read.
    std::vector<CSessionTokenRecord> records;
    CSessionTokenRecord::GetByEntity(connection, m_transactionManager->GetDatabaseType(),
                                     entity.uuid().uuid(), static_cast<std::int32_t>(entity.type()), records);
    AppendAll(records, tokens);
}

void CSessionTokenMapper::GetFirstTokens(std::int32_t count, std::vector<SessionToken>& tokens)
{
    std::vector<CSessionTokenRecord> records;
    CSessionTokenRecord::GetFirst(CurrentConnection(), m_transactionManager->GetDatabaseType(), count,
                                  records);
    AppendAll(records, tokens);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
