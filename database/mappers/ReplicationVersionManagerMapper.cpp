/*
 * Reads and writes the server's replication identity and its log filter through stored procedures,
 * each call in a transaction that ExecuteWithTransactionRetry may run again. The local UUID, the
 * realm UUID and the filter are cached after the first successful read, each under its own mutex,
 * while the last transaction id is read anew on each call. The values build on each other: the
 * filter is looked up by realm, and the realm falls back to the local UUID. Lambdas passed to the
 * retry helper must therefore tolerate being run more than once.
 */
#include "database/mappers/ReplicationVersionManagerMapper.h"

#include <stdexcept>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/dialect/SqlHelpers.h"
#include "database/transactions/Transaction.h"
#include "database/transactions/TransactionRetry.h"
#include "infrastructure/utilities/replication/LogFilter.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using Brix::Common::Replication::CLogFilter;
constexpr int kMaxLongSize = 32768;

// Prepares the filter's hash and message once, before anyone shares it.
void Prepare(const CLogFilter& filter)
{
    filter.GetHash();
    filter.ExportFilter();
}

}  // namespace

CReplicationVersionManagerMapper::CReplicationVersionManagerMapper(
    DatabaseType type, std::shared_ptr<Brix::Database::Common::IConnectionPool> pool)
    : m_type(type), m_pool(std::move(pool))
{
}

std::int32_t CReplicationVersionManagerMapper::GetMapperType()
{
    return static_cast<std::int32_t>(Brix::Common::Database::MapperType::ReplicationVersionManagerMapper);
}

// The lock is held during the database read, so concurrent first callers wait for one read instead
// of each starting their own. An empty m_localUuid means that nothing has been read yet.
std::string CReplicationVersionManagerMapper::GetLocalUuid()
{
    std::lock_guard lock(m_localMutex);
    if (!m_localUuid.empty())
        return m_localUuid;
    ExecuteWithTransactionRetry(
        m_type,
        [&]
        {
            CTransaction transaction(m_pool, "CReplicationVersionManagerMapper::GetLocalUuid");
            const std::string sql = GetProcedureCallSql(m_type, "usp_replication_local_peer_uuid_get", "");
            std::string bytes;
            {
                // The inner block ends the stream's life before Commit, so the result set is no
                // longer open when the transaction ends. The other reads here follow the same
                // pattern.
                COtlNocommitLobStream stream(1, sql.c_str(), transaction.GetConnection(), true, kMaxLongSize);
                if (stream.eof())
                    throw std::runtime_error(
                        "GetLocalUuid: there is no local server uuid available in database");
                stream >> bytes;
            }
            transaction.Commit();
            // Assigned after the commit, so a failed attempt leaves the cache empty and a later
            // call reads again.
            m_localUuid = BinaryToUuid(bytes);
        });
    return m_localUuid;
}

void CReplicationVersionManagerMapper::SetLocalUuid(const std::string& uuid)
{
    std::lock_guard lock(m_localMutex);
    ExecuteWithTransactionRetry(
        m_type,
        [&]
        {
            CTransaction transaction(m_pool, "CReplicationVersionManagerMapper::SetLocalUuid");
            const std::string sql = GetProcedureCallSql(m_type, "usp_replication_local_peer_uuid_set",
                                                        ":_local_peer_uuid<raw[16]>");
            {
                COtlNocommitLobStream stream(1, sql.c_str(), transaction.GetConnection(), false,
                                             kMaxLongSize);
                stream << UuidToBinary(uuid);
            }
            transaction.Commit();
        });
    // Reached only when the transaction went through; if it throws, the cache keeps the previous
    // UUID and still agrees with the table.
    m_localUuid = uuid;
}

std::string CReplicationVersionManagerMapper::GetRealmUuid()
{
    std::lock_guard lock(m_realmMutex);
    if (!m_realmUuid.empty())
        return m_realmUuid;
    ExecuteWithTransactionRetry(
        m_type,
        [&]
        {
            CTransaction transaction(m_pool, "CReplicationVersionManagerMapper::GetRealmUuid");
            const std::string sql = GetProcedureCallSql(m_type, "usp_replication_realm_uuid_get", "");
            std::string realm;
            {
                COtlNocommitLobStream stream(1, sql.c_str(), transaction.GetConnection(), true, kMaxLongSize);
                if (!stream.eof())
                    stream >> realm;
            }
            // Covers both a missing row and an empty value. GetLocalUuid takes m_localMutex while
            // m_realmMutex is held and, unless its value is cached, opens a second transaction
            // from the pool while this one is still open.
            if (realm.empty())
                realm = GetLocalUuid();
            transaction.Commit();
            m_realmUuid = realm;
        });
    return m_realmUuid;
}

std::int64_t CReplicationVersionManagerMapper::GetLastTransactionID()
{
    // Declared outside the lambda so that the value outlives the transaction; a repeated attempt
    // simply overwrites it. No lock is needed because no member is changed.
    long long id = 0;
    ExecuteWithTransactionRetry(
        m_type,
        [&]
        {
            CTransaction transaction(m_pool, "CReplicationVersionManagerMapper::GetLastTransactionID");
            const std::string sql =
                GetProcedureCallSql(m_type, "usp_replication_last_transaction_id_get", "");
            {
                COtlNocommitLobStream stream(1, sql.c_str(), transaction.GetConnection(), true, kMaxLongSize);
                if (stream.eof())
                    throw std::runtime_error(
                        "GetLastTransactionID: there is no last transaction ID entry available");
                stream >> id;
            }
            transaction.Commit();
        });
    return id;
}

// The source argument is ignored: the realm UUID alone selects the rows. m_filterMutex stays
// locked while GetRealmUuid takes its own lock, so code holding the realm lock must never ask for
// the filter.
std::shared_ptr<CLogFilter> CReplicationVersionManagerMapper::GetLogFilter(const std::string&)
{
    std::lock_guard lock(m_filterMutex);
    if (m_filter)
        return m_filter;
    const std::string realm = GetRealmUuid();
    std::shared_ptr<CLogFilter> filter;
    ExecuteWithTransactionRetry(
        m_type,
        [&]
        {
            CTransaction transaction(m_pool, "CReplicationVersionManagerMapper::GetLogFilter");
            // Created inside the lambda so that a repeated attempt starts from an empty filter and
            // does not keep entries read by a failed one.
            filter = std::make_shared<CLogFilter>(realm);
            const std::string sql =
                GetProcedureCallSql(m_type, "usp_replication_log_filter_get", ":p1<raw[16]>");
            {
                COtlNocommitLobStream stream(1, sql.c_str(), transaction.GetConnection(), true, kMaxLongSize);
                stream << UuidToBinary(realm);
                while (!stream.eof())
                {
                    int type = 0, severity = 0, important = 0;
                    stream >> type >> severity >> important;
                    // Only the value 1 counts as important; another number is stored as not
                    // important.
                    filter->Set(static_cast<CLogFilter::LogType>(type),
                                static_cast<CLogFilter::LogSeverity>(severity), important == 1);
                }
            }
            transaction.Commit();
        });
    if (filter->Size() == 0)
        filter = std::make_shared<Brix::Common::Replication::CLogFilterDefault>(realm);
    // Must come before the pointer is published, because afterwards several threads may hold the
    // same object without a lock.
    Prepare(*filter);
    m_filter = filter;
    return m_filter;
}

void CReplicationVersionManagerMapper::SetLogFilter(const std::string&, const CLogFilter& filter)
{
    const std::string realm = GetRealmUuid();
    ExecuteWithTransactionRetry(
        m_type,
        [&]
        {
            // Clearing and refilling share one transaction, so a failure in between brings the old
            // rows back instead of leaving a partial filter.
            CTransaction transaction(m_pool, "CReplicationVersionManagerMapper::SetLogFilter");
            {
                const std::string clear = GetProcedureCallSql(m_type, "usp_replication_log_filter_clear", "");
                COtlNocommitLobStream stream(1, clear.c_str(), transaction.GetConnection(), false,
                                             kMaxLongSize);
            }
            const std::string set = GetProcedureCallSql(
                m_type, "usp_replication_log_filter_set",
                ":peer_uuid<raw[16]>,:log_type<int>,:log_severity<int>,:log_is_important<int>");
            // This stream is still open at Commit, unlike those in an inner block. Its array size
            // of 1 lets each row go out once its fourth value is written; a larger one could leave
            // rows waiting.
            COtlNocommitLobStream stream(1, set.c_str(), transaction.GetConnection(), false, kMaxLongSize);
            const std::string binary = UuidToBinary(realm);
            for (const auto& [key, important] : filter)
                stream << binary << key.first << key.second << (important ? 1 : 0);
            transaction.Commit();
        });
    // The caller keeps its own filter, so the cache gets a copy carrying the realm as its source.
    // Preparation follows SetSource, the last change to the copy.
    auto copy = std::make_shared<CLogFilter>(filter);
    copy->SetSource(realm);
    Prepare(*copy);
    // Locked only now, after GetRealmUuid has released its mutex, which keeps the lock order
    // intact. Callers that already hold the former filter keep it alive through their shared
    // pointer.
    std::lock_guard lock(m_filterMutex);
    m_filter = copy;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
