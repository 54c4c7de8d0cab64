#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "database/mappers/DatabaseRecord.h"
#include "database/mappers/PendingNotification.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// One record of a batch with the guard its caller read (-1: no check).
struct RecordBatchEntry
{
    CDatabaseRecord* record;
    std::int64_t providedGuard;
};

/// Stores the records of one type as one batch in the work: every record is
/// checked first (a new one, with a nil uuid, gets a random uuid; an existing
/// one is checked against its guard; the records to delete must have a
/// uuid), then the new records get their object ids in one call, the rows to
/// delete go through one delete statement, every other record writes its row,
/// and all changes are registered in one batch (10 deleted, 3 removed, 1
/// created, 2 modified). Afterwards every record holds the uuid, id, guard
/// and version of its change. Failures pass to the caller, whose work rolls
/// back. `writeRows`, when given, writes the rows of `toStore` in place of
/// each record's own StoreRow, once their uuids and ids are set.
void StoreRecordBatch(CTransactionWork& work, const std::string& userUuid,
                      const std::vector<RecordBatchEntry>& toDelete,
                      const std::vector<RecordBatchEntry>& toStore,
                      const std::function<void()>& writeRows = {});

/// Record types with a static WriteAll(work, records) write many rows per
/// round trip; their batches write through it.
template <class TRecord>
concept WritesManyRows = requires(CTransactionWork& work,
                                  const std::vector<std::shared_ptr<TRecord>>& records)
{
    TRecord::WriteAll(work, records);
};

/// The batch of the records of one type that a mapper call collects: copies
/// of the records with their guards, in the order added; a removed record
/// of removal mode 1 goes to the rows to delete, any other to the rows to
/// store.
template <class TRecord>
class RecordBatch : public IRecordBatch
{
public:
    void Add(const TRecord& record, std::int64_t providedGuard)
    {
        auto& list = record.removed && record.removalMode == 1 ? m_toDelete : m_toStore;
        list.emplace_back(record, providedGuard);
    }

    void Store(CTransactionWork& work, const std::string& userUuid) override
    {
        if constexpr (WritesManyRows<TRecord>)
            StoreRecordBatch(work, userUuid, Entries(m_toDelete), Entries(m_toStore),
                             [&] { TRecord::WriteAll(work, Shared(m_toStore)); });
        else
            StoreRecordBatch(work, userUuid, Entries(m_toDelete), Entries(m_toStore));
    }

    /// The records as stored (or deleted), in the order added.
    const std::vector<std::pair<TRecord, std::int64_t>>& GetRecordsToStore() const { return m_toStore; }
    const std::vector<std::pair<TRecord, std::int64_t>>& GetRecordsToDelete() const { return m_toDelete; }

private:
    static std::vector<RecordBatchEntry> Entries(std::vector<std::pair<TRecord, std::int64_t>>& list)
    {
        std::vector<RecordBatchEntry> entries;
        entries.reserve(list.size());
        for (auto& [record, guard] : list)
            entries.push_back({&record, guard});
        return entries;
    }
    /// Pointers to the batch's own copies, owning nothing.
    static std::vector<std::shared_ptr<TRecord>> Shared(std::vector<std::pair<TRecord, std::int64_t>>& list)
    {
        std::vector<std::shared_ptr<TRecord>> records;
        records.reserve(list.size());
        for (auto& entry : list)
            records.emplace_back(std::shared_ptr<TRecord>(), &entry.first);
        return records;
    }

    std::vector<std::pair<TRecord, std::int64_t>> m_toStore;
    std::vector<std::pair<TRecord, std::int64_t>> m_toDelete;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
