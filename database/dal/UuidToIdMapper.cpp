/*
 * Looks uuids up in an in-memory cache and asks the stored procedure for those it lacks. A lookup
 * takes the mutex and searches the index; a hit moves the entry to the recent end of the list, a
 * miss queries, adds the answer and trims the cache. GetId and GetIds query in a retried
 * transaction of their own, while GetIdOnConnection uses the caller's connection. The index and
 * the recency list point at the same pooled entries, so both must change together and under the
 * mutex.
 */
#include "database/dal/UuidToIdMapper.h"

#include <boost/uuid/uuid_io.hpp>
#include <new>
#include <stdexcept>
#include <vector>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/dal/UuidText.h"
#include "database/dialect/SqlHelpers.h"
#include "database/transactions/Transaction.h"
#include "database/transactions/TransactionRetry.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

constexpr int kFirstEntryBlock = 1000;

/// Reads the id of the uuid just written: the first column of the first row, 0 without a row.
/// Read as a 64-bit value, since engines describe a procedure's integer column in either width.
std::int32_t ReadId(COtlNocommitLobStream& stream)
{
    long long id = 0;
    if (!stream.eof())
        stream >> id;
    return static_cast<std::int32_t>(id);
}

/// "" names the all-zero uuid.
boost::uuids::uuid ParseUuid(const std::string& text)
{
    if (text.empty())
        return boost::uuids::uuid{};
    return ParseUuidText(text);
}

}  // namespace

CUuidToIdMapper::CUuidToIdMapper(DatabaseType type,
                                 std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
                                 std::int32_t capacity, const char* procedure)
    : m_type(type),
      m_pool(std::move(pool)),
      m_entries(sizeof(Entry), kFirstEntryBlock),
      m_capacity(capacity),
      m_procedure(procedure)
{
}

// The pool gives back its blocks without running destructors, so the entries still listed are
// destroyed by hand before the members go.
CUuidToIdMapper::~CUuidToIdMapper()
{
    for (Entry* entry : m_recency)
        entry->~Entry();
}

std::uint64_t CUuidToIdMapper::GetCacheSize()
{
    std::lock_guard lock(m_mutex);
    // An entry has one element in the index and one in the list, so unequal sizes mean the two
    // have come apart.
    if (m_index.size() != m_recency.size())
        throw std::runtime_error("Inconsistent state");
    return m_index.size();
}

std::int32_t CUuidToIdMapper::GetId(const std::string& text)
{
    // Parsing comes before the lock, so a malformed text throws without holding up other callers.
    const boost::uuids::uuid uuid = ParseUuid(text);
    // Held through the database call, so a concurrent call for the same uuid waits and can then be
    // answered from the cache. The private helpers do not lock, because std::mutex is not
    // recursive.
    std::lock_guard lock(m_mutex);
    if (const auto found = m_index.find(uuid); found != m_index.end())
    {
        TouchCacheEntry(*found->second);
        return found->second->id;
    }
    std::int32_t id = 0;
    InternalGetIdFromDb(uuid, id);
    AddToCache(uuid, id);
    TrimCache();
    return id;
}

std::int32_t CUuidToIdMapper::GetIdOnConnection(const boost::uuids::uuid& uuid, otl_connect& connection)
{
    std::lock_guard lock(m_mutex);
    if (const auto found = m_index.find(uuid); found != m_index.end())
    {
        TouchCacheEntry(*found->second);
        return found->second->id;
    }
    std::int32_t id = 0;
    QueryIdFromDb(uuid, connection, id);
    AddToCache(uuid, id);
    TrimCache();
    return id;
}

std::map<std::string, int> CUuidToIdMapper::GetIds(const std::set<std::string>& texts)
{
    std::map<std::string, int> result;
    std::lock_guard lock(m_mutex);
    std::vector<boost::uuids::uuid> misses;
    for (const std::string& text : texts)
    {
        // A malformed text throws here, before the procedure has run for any of the misses.
        const boost::uuids::uuid uuid = ParseUuid(text);
        if (const auto found = m_index.find(uuid); found != m_index.end())
        {
            TouchCacheEntry(*found->second);
            result[text] = found->second->id;
        }
        else
            misses.push_back(uuid);
    }
    if (misses.empty())
        return result;

    std::vector<std::int32_t> ids;
    ExecuteWithTransactionRetry(m_type,
                                [&]
                                {
                                    // A retry runs the whole lambda again. Ids left from a failed
                                    // attempt would shift the answers, which are matched to the
                                    // misses by index.
                                    ids.clear();
                                    CTransaction transaction(m_pool, "CUuidToIdMapper::GetIds");
                                    {
                                        // The inner scope ends the stream before the transaction
                                        // commits on the same connection.
                                        const std::string call = CallSql();
                                        COtlNocommitLobStream stream(
                                            1, call.c_str(), transaction.GetConnection(), true, 32768);
                                        for (const auto& uuid : misses)
                                        {
                                            // One stream serves all the misses, and the answer to
                                            // each uuid is read before the next one is written.
                                            stream << uuid;
                                            ids.push_back(ReadId(stream));
                                        }
                                    }
                                    transaction.Commit();
                                });
    for (std::size_t i = 0; i < misses.size(); ++i)
        result[boost::uuids::to_string(misses[i])] = ids[i];
    // The cache learns the answers only once they are committed.
    for (std::size_t i = 0; i < misses.size(); ++i)
    {
        AddToCache(misses[i], ids[i]);
        TrimCache();
    }
    return result;
}

void CUuidToIdMapper::InternalGetIdFromDb(const boost::uuids::uuid& uuid, std::int32_t& id)
{
    ExecuteWithTransactionRetry(m_type,
                                [&]
                                {
                                    CTransaction transaction(m_pool, "CUuidToIdMapper::InternalGetIdFromDb");
                                    QueryIdFromDb(uuid, transaction.GetConnection(), id);
                                    // The procedure may have given the uuid its id just now.
                                    transaction.Commit();
                                });
}

void CUuidToIdMapper::QueryIdFromDb(const boost::uuids::uuid& uuid, otl_connect& connection, std::int32_t& id)
{
    const std::string call = CallSql();
    // The procedure answers with a result set: implicit-select mode reads it.
    COtlNocommitLobStream stream(1, call.c_str(), connection, true, 32768);
    stream << uuid;
    id = ReadId(stream);
}

std::string CUuidToIdMapper::CallSql() const
{
    return GetProcedureCallSql(m_type, m_procedure, ":uuid<raw[16]>");
}

void CUuidToIdMapper::AddToCache(const boost::uuids::uuid& uuid, std::int32_t id)
{
    // One GetIds call can miss the same uuid twice, for example in upper and lower case. Updating
    // the entry keeps a single list node per uuid.
    if (const auto found = m_index.find(uuid); found != m_index.end())
    {
        found->second->id = id;
        TouchCacheEntry(*found->second);
        return;
    }
    void* memory = m_entries.malloc();
    if (memory == nullptr)
        throw std::bad_alloc();
    Entry* entry = new (memory) Entry{uuid, id, {}};
    try
    {
        // The iterator exists only after the insertion, so the entry starts with an empty position
        // and gets the real one here.
        entry->position = m_recency.insert(m_recency.end(), entry);
        try
        {
            m_index.emplace(uuid, entry);
        }
        catch (...)
        {
            // The list node goes first, because the outer handler frees the entry it points to.
            m_recency.erase(entry->position);
            throw;
        }
    }
    catch (...)
    {
        ReleaseEntry(entry);
        throw;
    }
}

void CUuidToIdMapper::TrimCache()
{
    // With capacity 2 and A, B, C in order of use, A is dropped. Capacity 0 drops the entry just
    // added, and callers still answer from their local id.
    while (static_cast<std::int64_t>(m_recency.size()) > static_cast<std::int64_t>(m_capacity))
    {
        Entry* oldest = m_recency.front();
        m_recency.pop_front();
        // The key is read from the entry itself, so this must come before the release.
        m_index.erase(oldest->uuid);
        ReleaseEntry(oldest);
    }
}

// Splicing relinks the node without invalidating iterators, so the stored position stays usable.
void CUuidToIdMapper::TouchCacheEntry(Entry& entry)
{
    m_recency.splice(m_recency.end(), m_recency, entry.position);
}

// Ends the object's lifetime before its chunk returns to the pool, which handles raw memory only.
// Both containers must have let go of the entry by then.
void CUuidToIdMapper::ReleaseEntry(Entry* entry)
{
    entry->~Entry();
    m_entries.free(entry);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
