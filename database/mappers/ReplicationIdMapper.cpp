/*
 * Keeps one replication id per agent in memory and writes the differences to a database table on
 * demand. The first operation loads the table into m_current (working values) and m_persisted
 * (keys known to be stored); later changes touch only memory and note the agent in m_dirty. Flush
 * compares these three to derive inserts, updates and deletes, and runs them in one transaction.
 * One mutex guards this state. Raising m_reload, as Invalidate and a failed flush do, makes the
 * next operation drop the memory state and read the table again.
 */
#include "database/mappers/ReplicationIdMapper.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/dialect/SqlHelpers.h"
#include "database/transactions/Transaction.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "infrastructure/logging/Stopwatch.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

constexpr std::int32_t kComputerType = 11;
constexpr int kMaxLongSize = 32768;
constexpr int kBatchRows = 50;

}  // namespace

CReplicationIdMapper::CReplicationIdMapper(std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
                                           std::int32_t databaseType)
    : m_pool(std::move(pool)), m_type(databaseType)
{
}

std::int32_t CReplicationIdMapper::GetMapperType()
{
    return static_cast<std::int32_t>(Brix::Common::Database::MapperType::ReplicationIdMapper);
}

// Type 1 takes the first text, type 0 the second, and another value throws with the caller's
// message. LazyLoad comes here before Flush does, so an unsupported type already fails on the
// first operation that needs the data.
std::string CReplicationIdMapper::Statement(const char* mssql, const char* mysql, const char* error) const
{
    if (m_type == 1)
        return mssql;
    if (m_type == 0)
        return mysql;
    throw std::runtime_error(error);
}

// The caller must hold m_mutex. Locking it here as well would deadlock, because std::mutex is not
// recursive.
void CReplicationIdMapper::LazyLoad()
{
    if (!m_reload)
        return;
    // A reload lets the table win: changes that were not flushed before it are dropped along with
    // their dirty marks.
    m_current.clear();
    m_persisted.clear();
    m_dirty.clear();
    CTransaction transaction(m_pool, "CReplicationIdMapper::LazyLoad");
    const std::string sql =
        Statement("SELECT agent_uuid, last_replication_id FROM dbo.tbl_replication_id_list",
                  "SELECT agent_uuid, last_replication_id FROM tbl_replication_id_list", "Unknown db type");
    COtlNocommitLobStream stream(1, sql.c_str(), transaction.GetConnection(), true, kMaxLongSize);
    while (!stream.eof())
    {
        std::string bytes;
        long long id = 0;
        stream >> bytes >> id;
        // Keys are the text that BinaryToUuid yields and are compared exactly, so callers must use
        // the same spelling to reach a loaded entry.
        const std::string uuid = BinaryToUuid(bytes);
        m_current[uuid] = id;
        m_persisted.insert(uuid);
    }
    // Lowered only after the last row. An exception halfway leaves the flag raised, and the next
    // call starts again from empty containers instead of using a partial load.
    m_reload = false;
}

void CReplicationIdMapper::SetReplicationId(const std::string& agentUuid, std::int64_t id)
{
    std::lock_guard lock(m_mutex);
    LazyLoad();
    m_current[agentUuid] = id;
    m_dirty.insert(agentUuid);
}

std::int64_t CReplicationIdMapper::GetReplicationId(const std::string& agentUuid)
{
    std::lock_guard lock(m_mutex);
    LazyLoad();
    const auto found = m_current.find(agentUuid);
    // A lookup through operator[] would add a missing agent with id 0, which the next Flush would
    // insert; find leaves the map alone and -1 reports the absence.
    return found == m_current.end() ? -1 : found->second;
}

void CReplicationIdMapper::RemoveReplicationId(const std::string& agentUuid)
{
    std::lock_guard lock(m_mutex);
    LazyLoad();
    // The key stays in m_persisted, which is how Flush later finds the row to delete. Erasing an
    // unknown agent does nothing.
    m_current.erase(agentUuid);
    m_dirty.insert(agentUuid);
}

void CReplicationIdMapper::Invalidate()
{
    std::lock_guard lock(m_mutex);
    m_reload = true;
}

CReplicationIdMapper::FlushResult CReplicationIdMapper::Flush()
{
    const auto logger = Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
        Brix::Common::TraceLog::LoggerScope::Replication);
    std::lock_guard lock(m_mutex);
    // Runs outside the try block, so a failed load reaches the caller, whereas a failed write ends
    // in the handler below.
    LazyLoad();
    std::set<std::string> current;
    for (const auto& entry : m_current)
        current.insert(current.end(), entry.first);
    // Example: with A and B stored, setting A, adding C and removing B gives deleted {B}, inserted
    // {C}, kept {A} and updated {A}. An agent removed and set again before the flush is still in
    // both key sets and becomes an UPDATE. The algorithms need sorted input in the same order,
    // which the sets provide.
    std::set<std::string> deleted, inserted, kept, updated;
    std::set_difference(m_persisted.begin(), m_persisted.end(), current.begin(), current.end(),
                        std::inserter(deleted, deleted.end()));
    std::set_difference(current.begin(), current.end(), m_persisted.begin(), m_persisted.end(),
                        std::inserter(inserted, inserted.end()));
    std::set_intersection(m_persisted.begin(), m_persisted.end(), current.begin(), current.end(),
                          std::inserter(kept, kept.end()));
    std::set_intersection(kept.begin(), kept.end(), m_dirty.begin(), m_dirty.end(),
                          std::inserter(updated, updated.end()));
    if (deleted.empty() && inserted.empty() && updated.empty())
    {
        // Marks can remain with nothing to write, for instance after an agent was added and
        // removed again between two flushes.
        m_dirty.clear();
        return {};
    }
    try
    {
        FlushResult result;
        CTransaction transaction(m_pool, "CReplicationIdMapper::Flush");
        if (!inserted.empty())
        {
            Brix::Common::TraceLog::CStopwatch stopwatch;
            const std::string sql = Statement(
                "INSERT INTO dbo.tbl_replication_id_list (agent_uuid, last_replication_id) VALUES "
                "(:p1<raw[16]>, :p2<bigint>);",
                "INSERT INTO tbl_replication_id_list (agent_uuid, last_replication_id) VALUES "
                "(:p1<raw[16]>, :p2<bigint>);",
                "Unknown database type");
            COtlNocommitLobStream stream(kBatchRows, sql.c_str(), transaction.GetConnection(), false,
                                         kMaxLongSize);
            for (const auto& uuid : inserted)
            {
                const std::int64_t id = m_current.at(uuid);
                result.inserted.emplace_back(uuid, id);
                stream << UuidToBinary(uuid) << static_cast<long long>(id);
            }
            // Sends the rows of a batch that is not full, so that a failure surfaces before the
            // commit and the logged time covers them.
            stream.flush();
            logger->info("CReplicationIdMapper::Flush(): Inserted '{}' ids. Took {}ms", inserted.size(),
                         stopwatch.ElapsedMilliseconds());
        }
        if (!updated.empty())
        {
            Brix::Common::TraceLog::CStopwatch stopwatch;
            const std::string sql = Statement(
                "UPDATE dbo.tbl_replication_id_list SET last_replication_id=:p1<bigint> WHERE "
                "agent_uuid=:p2<raw[16]>",
                "UPDATE tbl_replication_id_list SET last_replication_id=:p1<bigint> WHERE "
                "agent_uuid=:p2<raw[16]>",
                "Unknown database type");
            COtlNocommitLobStream stream(kBatchRows, sql.c_str(), transaction.GetConnection(), false,
                                         kMaxLongSize);
            for (const auto& uuid : updated)
            {
                const std::int64_t id = m_current.at(uuid);
                result.updated.emplace_back(uuid, id);
                // The id goes first here, since values are bound in the order in which the
                // placeholders appear in the statement.
                stream << static_cast<long long>(id) << UuidToBinary(uuid);
            }
            stream.flush();
            logger->info("CReplicationIdMapper::Flush(): Updated '{}' ids. Took {}ms", updated.size(),
                         stopwatch.ElapsedMilliseconds());
        }
        if (!deleted.empty())
        {
            Brix::Common::TraceLog::CStopwatch stopwatch;
            const std::string sql = Statement(
                "DELETE FROM dbo.tbl_replication_id_list WHERE agent_uuid=:p1<raw[16]>",
                "DELETE FROM tbl_replication_id_list WHERE agent_uuid=:p1<raw[16]>", "Unknown database type");
            COtlNocommitLobStream stream(kBatchRows, sql.c_str(), transaction.GetConnection(), false,
                                         kMaxLongSize);
            for (const auto& uuid : deleted)
            {
                result.deleted.push_back(uuid);
                stream << UuidToBinary(uuid);
            }
            stream.flush();
            logger->info("CReplicationIdMapper::Flush(): Deleted '{}' ids. Took {}ms", deleted.size(),
                         stopwatch.ElapsedMilliseconds());
        }
        // The memory state is brought in line only after the commit succeeded; doing it earlier
        // would mark rows as stored that a failed commit never kept.
        transaction.Commit();
        m_dirty.clear();
        m_persisted = std::move(current);
        return result;
    }
    catch (const std::exception&)
    {
        // The table keeps what it had; the next operation reloads it.
        m_reload = true;
        return {};
    }
}

void CReplicationIdMapper::RegisterChange(CTransactionWork&, std::int32_t objectType, std::int32_t,
                                          const std::string& objectUuid, const std::string&,
                                          std::int32_t operation, std::int64_t, std::int64_t,
                                          const CDatabaseRecord&)
{
    if (objectType != kComputerType || (operation != 3 && operation != 10))
        return;
    // The listener receives 16 raw bytes while the map is keyed by text, hence the conversion.
    // Only memory changes here; the row goes with the next Flush, in that call's own transaction.
    RemoveReplicationId(BinaryToUuid(objectUuid));
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
