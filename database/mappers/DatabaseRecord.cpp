/*
 * Turns storing, removing and loading a record into row access combined with the change log. Store
 * and Remove hand over to each other according to the removal mode, and a successful call ends in
 * LogChange after the row was written or deleted. Load goes the other way: the subclass reads the
 * row, then the changes mapper supplies the guard and version, and a later CheckGuard compares
 * against that guard. The transaction work passed through these steps supplies the connection, the
 * engine and the changes mapper.
 */
#include "database/mappers/DatabaseRecord.h"

#include <spdlog/spdlog.h>

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <stdexcept>

#include "DataDefinition/StaticObject/staticobjectidentification_proto.pb.h"
#include "DataDefinition/StaticObject/staticobjecttype_proto.pb.h"
#include "database/connection/OtlNocommitLobStream.h"
#include "database/dialect/SqlHelpers.h"
#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/transactions/TransactionWork.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "kernel/module/DatabaseException.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
using namespace ChangeOperation;

namespace
{

/// Removal mode of records whose removal deletes their row.
constexpr std::int32_t kDeletesRow = 1;
/// Uuids buffered by the delete statement before it runs.
constexpr int kDeleteBatchRows = 250;

const std::string& TypeName(std::int32_t objectType)
{
    return Brix::Common::DataDefinition::StaticObject::StaticObjectType_Name(objectType);
}

}  // namespace

CStaticObjectChangesMapper& CDatabaseRecord::ChangesMapperOf(CTransactionWork& work)
{
    CStaticObjectChangesMapper* mapper = work.GetStaticObjectChangesMapper();
    if (mapper == nullptr)
        throw std::runtime_error("CDatabaseRecord: the transaction work has no static object changes mapper");
    return *mapper;
}

boost::uuids::uuid GenerateRandomUuid()
{
    // Seeded afresh from the operating system's random source for every uuid.
    boost::uuids::random_generator generator;
    return generator();
}

// The base has no columns to read, so Load reports the object as not found for a type that does
// not override this.
bool CDatabaseRecord::LoadRow(CTransactionWork&, const boost::uuids::uuid&)
{
    return false;
}

void CDatabaseRecord::StoreRow(CTransactionWork&) {}

void CDatabaseRecord::DeleteRow(CTransactionWork& work)
{
    const auto statement = OpenDeleteStatement(work);
    *statement << uuid;
    // One uuid does not fill the 250-row buffer, so the delete runs at this close, before Remove
    // logs the change.
    statement->close();
}

void CDatabaseRecord::Store(CTransactionWork& work, const std::string& userUuid, std::int64_t providedGuard,
                            bool reportAsCreated)
{
    // For this removal mode Remove deletes the row itself and does not come back to Store, so the
    // two methods cannot call each other endlessly.
    if (removed && removalMode == kDeletesRow)
    {
        Remove(work, userUuid, providedGuard);
        return;
    }
    std::int32_t operation = kCreated;
    if (uuid.is_nil())
    {
        // The uuid has to come first because the object id is created for it. No guard is checked
        // on this path, as a new object has no earlier change to conflict with.
        AssignNewUuid();
        ChangesMapperOf(work).CreateObjectId(work, uuid, id);
    }
    else
    {
        CheckGuard(providedGuard);
        operation = reportAsCreated ? kCreated : kModified;
    }
    // The flag overrides both outcomes above, so a removal that arrives through Remove and a
    // direct Store of a flagged record are logged alike.
    if (removed)
        operation = kRemoved;
    StoreRow(work);
    LogChange(work, userUuid, operation);
}

void CDatabaseRecord::Remove(CTransactionWork& work, const std::string& userUuid, std::int64_t providedGuard)
{
    // Without this check a nil uuid would take Store's branch for new records when the row is
    // kept, and the removal would create an object.
    CheckUuidLoaded();
    removed = true;
    if (removalMode != kDeletesRow)
    {
        Store(work, userUuid, providedGuard, false);
        return;
    }
    CheckGuard(providedGuard);
    DeleteRow(work);
    LogChange(work, userUuid, kDeleted);
}

void CDatabaseRecord::AssignNewUuid()
{
    uuid = GenerateRandomUuid();
    if (id >= 0)
        throw std::runtime_error("Store: Database record was not properly loaded - id is loaded");
}

void CDatabaseRecord::CheckUuidLoaded() const
{
    if (uuid.is_nil())
        throw std::runtime_error("Store: Database record was not properly loaded - UUID is not loaded");
}

void CDatabaseRecord::CheckGuard(std::int64_t providedGuard) const
{
    // A missing guard is an error even when the caller passes -1, so an existing record must have
    // been loaded or stored before it is written.
    if (guard < 0)
        throw std::runtime_error("Store: Database record was not properly loaded - guard is missing");
    // With a guard of 12 in the record, a provided 11 throws because the caller read an older
    // state, 12 passes, and -1 skips the comparison.
    if (providedGuard >= 0 && providedGuard < guard)
        throw Brix::Common::Database::CVersionConflictException(
            "Store: Guard conflict on object (" + TypeName(objectType) + ") with uuid " +
            boost::uuids::to_string(uuid) + " and guard " + std::to_string(guard) +
            " against provided guard " + std::to_string(providedGuard));
}

bool CDatabaseRecord::Load(CTransactionWork& work, const boost::uuids::uuid& objectUuid, bool includeRemoved)
{
    // This is only logged; the load continues and can still return a row.
    if (removalMode == kDeletesRow && includeRemoved)
        Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
            Brix::Common::TraceLog::LoggerScope::Database)
            ->error(
                "CDatabaseRecord::Load: attempting to load removed object for table that shouldn't have "
                "any. Object type = [{}], object uuid = [{}].",
                TypeName(objectType), boost::uuids::to_string(objectUuid));
    if (!LoadRow(work, objectUuid))
        return false;
    std::uint32_t version = 0;
    // Asked for only once the row is found, so a miss leaves the guard and version fields as they
    // were.
    ChangesMapperOf(work).GetObjectGuardAndObjectVersion(work, objectUuid, guard, version);
    objectVersion = static_cast<std::int32_t>(version);
    return !removed || includeRemoved;
}

bool CDatabaseRecord::Load(CTransactionWork& work, const std::string& objectUuid, bool includeRemoved)
{
    boost::uuids::uuid parsed{};
    try
    {
        // Only the parse is inside the try, so a runtime_error from the load itself reaches the
        // caller instead of looking like a missing object.
        parsed = ParseUuid(objectUuid);
    }
    catch (const std::runtime_error&)
    {
        return false;
    }
    return Load(work, parsed, includeRemoved);
}

void CDatabaseRecord::LogChange(CTransactionWork& work, const std::string& userUuid, std::int32_t operation)
{
    ChangesMapperOf(work).RegisterChange(work, objectType, GetObjectSubtype(), uuid, userUuid, operation,
                                         *this);
}

std::string CDatabaseRecord::GetDeleteStatement(DatabaseType databaseType) const
{
    // Table and column names cannot be bound as parameters, so they are quoted into the text; the
    // uuid is bound as its 16 raw bytes.
    if (databaseType == DatabaseType::MSSQL)
        return "DELETE FROM dbo.[" + tableName + "] WHERE [" + uuidColumnName + "] = :object_uuid<raw[16]>";
    return "DELETE FROM `" + tableName + "` WHERE `" + uuidColumnName + "` = :object_uuid<raw[16]>";
}

std::unique_ptr<COtlNocommitLobStream> CDatabaseRecord::OpenDeleteStatement(CTransactionWork& work) const
{
    const std::string sql = GetDeleteStatement(work.GetDatabaseType());
    return std::make_unique<COtlNocommitLobStream>(kDeleteBatchRows, sql.c_str(), work.GetConnection(), false,
                                                   16);
}

void CDatabaseRecord::WriteUuidTo(
    Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification& identification) const
{
    identification.mutable_uuid()->set_uuid(boost::uuids::to_string(uuid));
    identification.set_versionguard(guard);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
