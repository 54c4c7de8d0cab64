#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace Brix::Database::Common::DAL::OdbcOtl
{

class CTransactionWork;

namespace Server
{
template <class TRecord>
class RecordBatch;
}

/// The records of one kind that a store mapper collects during one call and
/// writes at its end.
class IRecordBatch
{
public:
    /// Writes the batched records through the work's connection and registers
    /// the changed objects in the same work.
    virtual void Store(CTransactionWork& work, const std::string& userUuid) = 0;
    virtual ~IRecordBatch() = default;
};

/// The batches of one mapper call, one per object type, stored together by
/// Send while the work is still open. Destruction does not store: batches
/// that Send never reached are dropped with their records. Belongs to the
/// thread of one mapper call.
class CPendingNotification
{
public:
    CPendingNotification(CTransactionWork& owner, std::string userUuid)
        : m_owner(&owner), m_userUuid(std::move(userUuid))
    {
    }
    CPendingNotification(const CPendingNotification&) = delete;
    CPendingNotification& operator=(const CPendingNotification&) = delete;

    /// The batch of the key, inserted from the factory when the key has none yet.
    template <class Factory>
    IRecordBatch& GetOrAddBatch(std::int32_t key, Factory&& factory)
    {
        auto found = m_batches.find(key);
        if (found == m_batches.end())
            found = m_batches.emplace(key, std::unique_ptr<IRecordBatch>(factory())).first;
        return *found->second;
    }

    /// Queues a copy of the record with the guard its caller read (-1: no
    /// check) in the batch of its object type, a `Batch` (by default the
    /// record batch of RecordBatch.h, which the caller includes). A batch of
    /// another class under the type throws std::bad_cast.
    template <class Record, class Batch = Server::RecordBatch<Record>>
    void Add(const Record& record, std::int64_t providedGuard)
    {
        auto& batch = GetOrAddBatch(record.objectType, [] { return new Batch(); });
        dynamic_cast<Batch&>(batch).Add(record, providedGuard);
    }

    /// Stores every batch; a failing batch ends it, the rest stays unwritten.
    void Send()
    {
        m_sent = true;
        for (auto& [key, batch] : m_batches)
            batch->Store(*m_owner, m_userUuid);
    }

    bool IsSent() const { return m_sent; }
    std::size_t BatchCount() const { return m_batches.size(); }

private:
    CTransactionWork* m_owner;
    std::string m_userUuid;
    std::unordered_map<std::int32_t, std::unique_ptr<IRecordBatch>> m_batches;
    bool m_sent = false;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl
