/*
 * Writes a batch of records in fixed phases: check and classify, create ids, delete rows, write
 * rows, register changes. The first two loops build the change list and the map of new ids, which
 * the later phases use. Deletions come before stores throughout, in the change list as in the
 * statements.
 */
#include "database/mappers/RecordBatch.h"

#include "database/connection/OtlNocommitLobStream.h"
#include "database/mappers/StaticObjectChangesMapper.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
using namespace ChangeOperation;

void StoreRecordBatch(CTransactionWork& work, const std::string& userUuid,
                      const std::vector<RecordBatchEntry>& toDelete,
                      const std::vector<RecordBatchEntry>& toStore, const std::function<void()>& writeRows)
{
    std::vector<StaticObjectChange> changes;
    changes.reserve(toDelete.size() + toStore.size());
    for (const auto& [record, providedGuard] : toDelete)
    {
        record->CheckUuidLoaded();
        record->CheckGuard(providedGuard);
        changes.emplace_back(record->guard, kDeleted, *record);
    }
    ObjectIdTargets newIds;
    for (const auto& [record, providedGuard] : toStore)
    {
        std::int32_t operation = kModified;
        if (record->uuid.is_nil())
        {
            record->AssignNewUuid();
            // Maps the fresh uuid to a reference to the record's own id, so the id created below
            // lands in the record; the uuid must therefore be assigned first.
            newIds.emplace(record->uuid, std::ref(record->id));
            operation = kCreated;
        }
        else
            record->CheckGuard(providedGuard);
        // Overrides either earlier choice: a new record already marked removed still gets a uuid
        // and an id, but is registered as removed, not created.
        if (record->removed)
            operation = kRemoved;
        changes.emplace_back(record->guard, operation, *record);
    }

    CStaticObjectChangesMapper& changesMapper = CDatabaseRecord::ChangesMapperOf(work);
    changesMapper.CreateObjectIds(work, newIds);
    // Besides saving a statement, this guards front(), which is undefined on an empty vector.
    if (!toDelete.empty())
    {
        // Records of one type share their table: one statement deletes them all.
        const auto statement = toDelete.front().record->OpenDeleteStatement(work);
        for (const auto& entry : toDelete)
            *statement << entry.record->uuid;
        statement->close();
    }
    if (writeRows)
        writeRows();
    else
        for (const auto& entry : toStore)
            entry.record->StoreRow(work);
    changesMapper.RegisterChanges(work, userUuid, changes);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
