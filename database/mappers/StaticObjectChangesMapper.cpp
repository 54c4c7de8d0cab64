/*
 * Records changes of static objects, assigns object ids and reads the guard and version that the
 * database keeps for each object. Registering a change writes the log entry first, then reads the
 * resulting guard and version back into the caller's record, and finally tells the listeners, all
 * on the connection of the CTransactionWork passed in. Nothing here commits, so the outcome rests
 * with the owner of that work. Bulk variants pass their uuids through temporary tables, which a
 * procedure or a joined query then reads. Missing rows are mostly reported as exceptions.
 */
#include "database/mappers/StaticObjectChangesMapper.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <stdexcept>

#include "DataDefinition/StaticObject/staticobjecttype_proto.pb.h"
#include "database/connection/OtlNocommitLobStream.h"
#include "database/dialect/SqlHelpers.h"
#include "database/mappers/UuidTemporaryTable.h"
#include "database/queryobjects/ConditionContainer.h"
#include "database/queryobjects/ConditionTerminal.h"
#include "database/queryobjects/SelectStatement.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

constexpr int kMaxLongSize = 32768;
constexpr const char* kObjectCreationTable = "ObjectCreationTemporary";
constexpr const char* kUuidTable = "UuidTemporary";
// Shared by the single and the bulk guard read, so a missing guard gives the same message on both
// paths.
constexpr const char* kGuardMissing = "GetObjectGuard: Failed to get object guard and object version";

/// One row of the joined guard query.
struct ResultSet
{
    boost::uuids::uuid object_uuid{};
    long long transaction_id = 0;
    unsigned object_version = 0;
};

using GuardQuery = QueryObjects::CSelectStatement<COtlNocommitLobStream, ResultSet>;

/// The guard query over the temporary uuid table, reading into `rows`.
void DescribeGuardQuery(GuardQuery& query, DatabaseType databaseType, std::vector<ResultSet>& rows)
{
    using Rows = QueryObjects::BasicVectorCreator<ResultSet>;
    // The query appends each fetched row to the caller's vector, so that vector must outlive the
    // query.
    query.SetRowCreator(Rows::Make(rows));
    // The order of these calls fixes the order of the selected columns, and each one ties its
    // column to the ResultSet member that receives it.
    query.AddSelectToFunc<boost::uuids::uuid>(
        "A.object_uuid", Rows::GetMemberGetterAndCast<boost::uuids::uuid>(&ResultSet::object_uuid));
    query.AddSelectToFunc<long long>("A.transaction_id",
                                     Rows::GetMemberGetterAndCast<long long>(&ResultSet::transaction_id));
    query.AddSelectToFunc<unsigned>("A.object_version",
                                    Rows::GetMemberGetterAndCast<unsigned>(&ResultSet::object_version));
    query.SetTable("tbl_static_object_changes", "A");
    auto condition = std::make_unique<QueryObjects::CConditionContainer>();
    // Joining on the uuid limits the result to the objects listed in the temporary table. An
    // object without an entry in tbl_static_object_changes yields no row, which the caller notices
    // by counting.
    condition->Add("", std::make_unique<QueryObjects::CConditionTerminal>("A.object_uuid=B.object_uuid"));
    query.AddJoin(1, std::move(condition), "B", GetDecoratedTempTableName(databaseType, kUuidTable));
}

/// The current time in whole seconds, as the change log stores it.
boost::posix_time::ptime Now()
{
    // UTC keeps the logged times independent of the server's time zone and of daylight saving
    // changes.
    return boost::posix_time::second_clock::universal_time();
}

/// The 16 bytes of a uuid as the listeners receive them.
std::string Bytes(const boost::uuids::uuid& uuid)
{
    return std::string(uuid.begin(), uuid.end());
}

/// An integer column, read through 64 bits: engines describe a procedure's
/// integer columns in either width.
long long ReadInteger(COtlNocommitLobStream& stream)
{
    long long value = 0;
    stream >> value;
    return value;
}

}  // namespace

// Listeners are called in the order in which they were added, and one added twice is called twice.
// The pointer must not be null, as it is dereferenced without a check.
void CStaticObjectChangesMapper::AddListener(const std::shared_ptr<IStaticObjectChangeListener>& listener)
{
    m_listeners.push_back(listener);
}

std::string CStaticObjectChangesMapper::GetGuardsOfRecordsStatement(DatabaseType databaseType)
{
    // Serves only to complete the description of the query; nothing is fetched, so it stays empty.
    std::vector<ResultSet> rows;
    GuardQuery query;
    DescribeGuardQuery(query, databaseType, rows);
    return query.GetSql(databaseType);
}

void CStaticObjectChangesMapper::RegisterChange(CTransactionWork& work, std::int32_t objectType,
                                                std::int32_t objectSubtype,
                                                const boost::uuids::uuid& objectUuid,
                                                const std::string& userUuid, std::int32_t operation,
                                                CDatabaseRecord& record)
{
    {
        const std::string sql = kRegisterCall.Sql(work.GetDatabaseType());
        COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), false, kMaxLongSize);
        stream << objectUuid << objectType << UuidToBinary(userUuid) << Now() << operation;
        // The log entry has to reach the database before the guard is read back below, otherwise
        // the read would return the state before this change.
        stream.close();
    }
    // Saved first because the next call overwrites record.guard through its reference. With a
    // guard of 40 before the change and 57 after it, listeners get 40 as the previous and 57 as
    // the new guard.
    const std::int64_t previousGuard = record.guard;
    std::uint32_t version = 0;
    GetObjectGuardAndObjectVersion(work, objectUuid, record.guard, version);
    record.objectVersion = static_cast<std::int32_t>(version);
    const std::string uuidBytes = Bytes(objectUuid);
    // An exception from a listener passes straight to the caller and the remaining listeners are
    // not called. The record already carries its new guard and version by then.
    for (const auto& listener : m_listeners)
        listener->RegisterChange(work, objectType, objectSubtype, uuidBytes, userUuid, operation,
                                 previousGuard, record.guard, record);
}

// Does the same as RegisterChange for a whole list with fewer round trips. Type and uuid come from
// each record, and the previous guard comes from the entry, since the record's own guard is
// overwritten on the way. An empty list still runs through all steps and reaches the listeners as
// an empty list.
void CStaticObjectChangesMapper::RegisterChanges(CTransactionWork& work, const std::string& userUuid,
                                                 const std::vector<StaticObjectChange>& changes)
{
    {
        const std::string sql = kRegisterCall.Sql(work.GetDatabaseType());
        const std::string user = UuidToBinary(userUuid);
        COtlNocommitLobStream stream(kRegistrationBatchRows, sql.c_str(), work.GetConnection(), false,
                                     kMaxLongSize);
        for (const StaticObjectChange& change : changes)
        {
            const CDatabaseRecord& record = change.record;
            stream << record.uuid << record.objectType << user << Now() << change.operation;
        }
        // Sends the rows of the last, partly filled batch, so that the guard query below finds
        // every change of the list.
        stream.close();
    }
    std::vector<CDatabaseRecord*> records;
    records.reserve(changes.size());
    for (const StaticObjectChange& change : changes)
        records.push_back(&change.record.get());
    // Must precede the listeners: the default IStaticObjectChangeListener::RegisterChanges takes
    // the new guard from the record.
    GetObjectGuardAndObjectVersionForRecords(work, records);
    for (const auto& listener : m_listeners)
        listener->RegisterChanges(work, userUuid, changes);
}

std::int64_t CStaticObjectChangesMapper::GetLastTransactionId(CTransactionWork& work)
{
    const std::string sql = kLastTransactionIdCall.Sql(work.GetDatabaseType());
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), true, kMaxLongSize);
    if (stream.eof())
        throw std::runtime_error("Failed to get last transaction id");
    return ReadInteger(stream);
}

void CStaticObjectChangesMapper::CreateObjectId(CTransactionWork& work, const boost::uuids::uuid& objectUuid,
                                                std::int32_t& objectId)
{
    const std::string sql = kObjectIdCall.Sql(work.GetDatabaseType());
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), true, kMaxLongSize);
    stream << objectUuid;
    // The uuid has to be written first, because the call can only run, and report whether it has a
    // row, once its parameter is bound. On failure objectId keeps its value.
    if (stream.eof())
        throw std::runtime_error("CreateObjectId: Failed to generate object id");
    objectId = static_cast<std::int32_t>(ReadInteger(stream));
}

void CStaticObjectChangesMapper::CreateObjectIds(CTransactionWork& work, const ObjectIdTargets& objectIds)
{
    // Returns before the temporary table is created, so an empty request costs no database work.
    if (objectIds.empty())
        return;
    // The table stays in the session: the next call drops and re-creates it.
    CUuidTemporaryTable table(work, kObjectCreationTable);
    table.Create();
    {
        auto insert = table.OpenInsert(kTemporaryTableBatchRows);
        for (const auto& [uuid, target] : objectIds)
            *insert << uuid;
        // The procedure called next takes no uuids from here and works on the table's rows, so
        // these must all have been sent.
        insert->close();
    }
    const std::string sql = kObjectIdsCall.Sql(work.GetDatabaseType());
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), true, kMaxLongSize);
    std::size_t rows = 0;
    bool unknown = false;
    while (!stream.eof())
    {
        ++rows;
        boost::uuids::uuid uuid{};
        stream >> uuid;
        try
        {
            // The id is read before the uuid is looked up. If at() threw first, the id would stay
            // unread and the next round would take it for a uuid.
            const long long id = ReadInteger(stream);
            objectIds.at(uuid).get() = static_cast<std::int32_t>(id);
        }
        catch (const std::exception&)
        {
            // Only noted, so that the loop reads the result to its end before the error is raised.
            unknown = true;
        }
    }
    // Checked first: with two targets, three returned rows give this error even if one uuid was
    // unknown, while two rows with one unknown uuid give the error below. Targets matched before
    // that have already been assigned.
    if (rows > objectIds.size())
        throw std::runtime_error("CreateObjectIds: Dangling DBStream output");
    if (unknown)
        throw std::runtime_error("CreateObjectIds: Unknown uuid in output");
}

void CStaticObjectChangesMapper::GetObjectGuard(CTransactionWork& work, const boost::uuids::uuid& objectUuid,
                                                std::int64_t& guard)
{
    // The procedure returns guard and version together; the version is read and dropped.
    std::uint32_t version = 0;
    GetObjectGuardAndObjectVersion(work, objectUuid, guard, version);
}

void CStaticObjectChangesMapper::GetObjectGuardAndObjectVersion(CTransactionWork& work,
                                                                const boost::uuids::uuid& objectUuid,
                                                                std::int64_t& guard, std::uint32_t& version)
{
    const std::string sql = kGuardCall.Sql(work.GetDatabaseType());
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), true, kMaxLongSize);
    stream << objectUuid;
    if (stream.eof())
        throw std::runtime_error(kGuardMissing);
    // The columns arrive as transaction id, then version. Both go into locals first, so a failed
    // read leaves the caller's values untouched.
    const long long transactionId = ReadInteger(stream);
    const long long objectVersion = ReadInteger(stream);
    guard = transactionId;
    version = static_cast<std::uint32_t>(objectVersion);
}

void CStaticObjectChangesMapper::GetObjectGuardAndObjectVersionForRecords(
    CTransactionWork& work, const std::vector<CDatabaseRecord*>& records)
{
    std::unordered_map<boost::uuids::uuid, CDatabaseRecord*, boost::hash<boost::uuids::uuid>> byUuid;
    // Each uuid may appear only once in the list: emplace keeps the first record for a uuid, so a
    // second one would never receive its guard.
    for (CDatabaseRecord* record : records)
        byUuid.emplace(record->uuid, record);

    CUuidTemporaryTable table(work, kUuidTable);
    table.Create();
    {
        auto insert = table.OpenInsert(kTemporaryTableBatchRows);
        for (const CDatabaseRecord* record : records)
            *insert << record->uuid;
        insert->close();
    }
    std::vector<ResultSet> rows;
    {
        GuardQuery query;
        DescribeGuardQuery(query, work.GetDatabaseType(), rows);
        const std::string sql = query.GetSql(work.GetDatabaseType());
        COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), true, kMaxLongSize);
        // The rows are copied into the vector here, so the stream can close at the end of this
        // block, before the table it reads is dropped.
        query.Fetch(stream);
    }
    // Dropped before the count is checked, so that a missing guard does not leave the table behind
    // in the session.
    table.Drop();
    // Three records but two joined rows mean that one object has no change entry. The check comes
    // before the first assignment, so no record is altered in that case.
    if (rows.size() != records.size())
        throw std::runtime_error(kGuardMissing);
    for (const ResultSet& row : rows)
    {
        // The query sets no row order, so each row finds its record by uuid and not by position.
        CDatabaseRecord& record = *byUuid.at(row.object_uuid);
        record.guard = row.transaction_id;
        record.objectVersion = static_cast<std::int32_t>(row.object_version);
    }
}

void CStaticObjectChangesMapper::GetAllByType(CTransactionWork& work, std::int32_t objectType,
                                              std::map<boost::uuids::uuid, ObjectGuardAndVersion>& objects)
{
    const std::string sql = kAllByTypeCall.Sql(work.GetDatabaseType());
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), true, kMaxLongSize);
    stream << objectType;
    while (!stream.eof())
    {
        boost::uuids::uuid uuid{};
        stream >> uuid;
        // Adds to the map without clearing it: entries of other uuids stay, and an entry for the
        // same uuid is overwritten.
        ObjectGuardAndVersion& entry = objects[uuid];
        entry.guard = ReadInteger(stream);
        entry.version = static_cast<std::uint32_t>(ReadInteger(stream));
    }
}

bool CStaticObjectChangesMapper::GetObjectType(CTransactionWork& work, const std::string& objectUuid,
                                               std::int32_t& objectType, std::int32_t& operation)
{
    // -1 in both variables marks that no row was read. If several rows arrive, the last one
    // counts.
    long long type = -1;
    long long lastOperation = -1;
    {
        const std::string sql = kObjectTypeCall.Sql(work.GetDatabaseType());
        COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), true, kMaxLongSize);
        stream << UuidToBinary(objectUuid);
        while (!stream.eof())
        {
            type = ReadInteger(stream);
            lastOperation = ReadInteger(stream);
        }
    }
    // An unknown object is an ordinary outcome here: the result is false and both output arguments
    // stay as they were.
    if (type == -1 && lastOperation == -1)
        return false;
    // The range is tested before the cast because narrowing could turn a wrong value into a valid
    // one: 4294967307 is 2^32 + 11 and would typically become 11.
    if (type < INT32_MIN || type > INT32_MAX ||
        !Brix::Common::DataDefinition::StaticObject::StaticObjectType_IsValid(static_cast<int>(type)))
        throw std::runtime_error("GetObjectType: Type of object with UUID=" + objectUuid + " is invalid.");
    objectType = static_cast<std::int32_t>(type);
    operation = static_cast<std::int32_t>(lastOperation);
    return true;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
