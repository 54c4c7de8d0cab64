/*
 * Gives tests direct access to the change log: it creates object ids, registers, reads and deletes
 * change rows, and writes a row with chosen values. The public operations on the database run
 * through RunFrame(), which opens a transaction, runs a step and commits, and may do all of that
 * again on a retry. A step must therefore rebuild its results from the start on each attempt.
 * GetObjectChangeEventsByUuids() works inside a transaction that its caller already holds. The
 * static functions at the end only build SQL text and need no connection.
 */
#include "database/mappers/staticobjects/StaticObjectChangesTestMapper.h"

#include <stdexcept>
#include <unordered_map>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/dialect/SqlHelpers.h"
#include "database/mappers/UuidTemporaryTable.h"
#include "database/queryobjects/ConditionContainer.h"
#include "database/queryobjects/ConditionTerminal.h"
#include "database/queryobjects/SelectStatement.h"
#include "database/transactions/TransactionRetry.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

constexpr int kMaxLongSize = 32768;
constexpr const char* kUuidTable = "UuidTemporary";
constexpr const char* kChangesTable = "tbl_static_object_changes";
constexpr const char* kIdsTable = "tbl_static_object_ids";

using Event = Brix::Common::Database::IStaticObjectChangesTestMapper::ObjectChangeEvent;
using EventQuery = QueryObjects::CSelectStatement<COtlNocommitLobStream, Event>;

/// Throws the operation's own text for an engine the mapper has no SQL for.
void CheckDatabaseType(DatabaseType databaseType, const char* unknownText)
{
    if (databaseType != DatabaseType::MySQL && databaseType != DatabaseType::MSSQL)
        throw std::runtime_error(unknownText);
}

/// The change rows of the uuids of the temporary table, read into `rows`.
void DescribeEventQuery(EventQuery& query, DatabaseType databaseType, std::vector<Event>& rows)
{
    using Rows = QueryObjects::BasicVectorCreator<Event>;
    // The row creator is built over the caller's vector, so that vector must outlive the query and
    // its Fetch().
    query.SetRowCreator(Rows::Make(rows));
    // The explicit type is the one read from the column, and the member pointer names the field it
    // is cast into.
    query.AddSelectToFunc<boost::uuids::uuid>(
        "A.object_uuid", Rows::GetMemberGetterAndCast<boost::uuids::uuid>(&Event::objectUuid));
    query.AddSelectToFunc<long long>("A.transaction_id",
                                     Rows::GetMemberGetterAndCast<long long>(&Event::transactionId));
    query.AddSelectToFunc<unsigned>("A.object_version",
                                    Rows::GetMemberGetterAndCast<unsigned>(&Event::objectVersion));
    query.AddSelectToFunc<int>("A.operation", Rows::GetMemberGetterAndCast<int>(&Event::operation));
    query.SetTable(kChangesTable, "A");
    auto condition = std::make_unique<QueryObjects::CConditionContainer>();
    condition->Add("", std::make_unique<QueryObjects::CConditionTerminal>("A.object_uuid=B.object_uuid"));
    // The temporary table has a different name on each engine. Both this join and the code that
    // fills the table start from kUuidTable, so they meet at the same one.
    query.AddJoin(1, std::move(condition), "B", GetDecoratedTempTableName(databaseType, kUuidTable));
}

/// Runs the statement once per uuid, in order.
void RunPerUuid(CTransactionWork& work, const std::string& sql,
                const Brix::Common::Database::IStaticObjectChangesTestMapper::Uuids& uuids)
{
    // With a buffer of one row, each uuid written fills the single placeholder and runs the
    // statement at once. An empty list runs nothing.
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), false, kMaxLongSize);
    for (const boost::uuids::uuid& uuid : uuids)
        stream << uuid;
    stream.close();
}

}  // namespace

CStaticObjectChangesTestMapper::CStaticObjectChangesTestMapper(
    DatabaseType databaseType, std::shared_ptr<Brix::Database::Common::IConnectionPool> pool)
    : m_changes(std::make_unique<CStaticObjectChangesMapper>()),
      m_databaseType(databaseType),
      m_pool(std::move(pool))
{
}

CStaticObjectChangesTestMapper::~CStaticObjectChangesTestMapper() = default;

std::int32_t CStaticObjectChangesTestMapper::GetMapperType()
{
    return static_cast<std::int32_t>(Brix::Common::Database::MapperType::StaticObjectChangesTestMapper);
}

void CStaticObjectChangesTestMapper::RunFrame(const char* workName,
                                              const std::function<void(CTransactionWork&)>& step)
{
    // Each attempt constructs a new CTransactionWork, so nothing of a failed transaction is
    // carried over, except what the step wrote into variables outside itself.
    ExecuteWithTransactionRetry(m_databaseType,
                                [&]
                                {
                                    // The work gets a plain pointer to the change mapper that this
                                    // object owns; the steps reach it again through
                                    // ChangesMapperOf(work).
                                    CTransactionWork work(m_databaseType, m_pool, workName, m_changes.get(),
                                                          nullptr);
                                    step(work);
                                    // Reached only when the step returns normally. An exception
                                    // skips the commit and goes to the retry wrapper.
                                    work.Commit();
                                });
}

std::vector<CStaticObjectChangesTestMapper::GeneratedObjectId> CStaticObjectChangesTestMapper::GenerateUuids(
    std::uint64_t count)
{
    std::vector<GeneratedObjectId> result;
    RunFrame(kGenerateWorkName,
             [&](CTransactionWork& work)
             {
                 // Node-based, so the references that the id requests hold
                 // stay valid while the map grows.
                 std::unordered_map<boost::uuids::uuid, std::int32_t, boost::hash<boost::uuids::uuid>> ids;
                 // Maps each uuid to a reference to its id in the map above, so that
                 // CreateObjectIds() writes the ids straight into it.
                 ObjectIdTargets requests;
                 for (std::uint64_t i = 0; i < count; ++i)
                 {
                     // The id starts as 0 and is filled in below. A uuid drawn twice is requested
                     // once, and the result would then be shorter than count.
                     const auto [entry, added] = ids.emplace(GenerateRandomUuid(), 0);
                     if (added)
                         requests.emplace(entry->first, std::ref(entry->second));
                 }
                 CDatabaseRecord::ChangesMapperOf(work).CreateObjectIds(work, requests);
                 // The vector lives outside the step, so a retry would otherwise append to the ids
                 // of the failed attempt.
                 result.clear();
                 result.reserve(ids.size());
                 // The order is that of the hash map, not the order in which the uuids were drawn.
                 for (const auto& [uuid, id] : ids)
                     result.push_back({uuid, id});
             });
    return result;
}

void CStaticObjectChangesTestMapper::RegisterObjectChanges(std::vector<ObjectRecord>& records)
{
    RunFrame(kWorkName,
             [&](CTransactionWork& work)
             {
                 // Built inside the step, so a retry starts with a new list over the caller's
                 // records.
                 std::vector<StaticObjectChange> changes;
                 changes.reserve(records.size());
                 for (ObjectRecord& record : records)
                     changes.emplace_back(record.guard, record.operation, record);
                 // The changes are registered for the user last given to SetUserUuid(), which
                 // therefore has to be called first.
                 CDatabaseRecord::ChangesMapperOf(work).RegisterChanges(work, m_userUuid, changes);
             });
}

std::vector<CStaticObjectChangesTestMapper::ObjectRecord>
CStaticObjectChangesTestMapper::GetObjectRecordsByUuids(const Uuids& uuids)
{
    std::vector<ObjectRecord> records;
    RunFrame(kWorkName,
             [&](CTransactionWork& work)
             {
                 // Drops what an earlier attempt may have collected.
                 records.clear();
                 // The query sets no order, so callers should match the records by uuid and not by
                 // their position in the argument.
                 for (const ObjectChangeEvent& event : GetObjectChangeEventsByUuids(work, uuids))
                 {
                     ObjectRecord& record = records.emplace_back();
                     record.uuid = event.objectUuid;
                     // The transaction id of the last change is what callers know as the guard.
                     record.guard = event.transactionId;
                     record.objectVersion = static_cast<std::int32_t>(event.objectVersion);
                     record.operation = event.operation;
                 }
             });
    return records;
}

void CStaticObjectChangesTestMapper::LoadObjectGuardsAndVersions(std::vector<ObjectRecord>& records)
{
    RunFrame(kWorkName,
             [&](CTransactionWork& work)
             {
                 // The pointers lead into the caller's vector, so the guards and versions arrive
                 // in the records passed in. The vector must not grow while the list is in use.
                 std::vector<CDatabaseRecord*> list;
                 list.reserve(records.size());
                 for (ObjectRecord& record : records)
                     list.push_back(&record);
                 CDatabaseRecord::ChangesMapperOf(work).GetObjectGuardAndObjectVersionForRecords(work, list);
             });
}

void CStaticObjectChangesTestMapper::SetUserUuid(const std::string& userUuid)
{
    m_userUuid = userUuid;
}

void CStaticObjectChangesTestMapper::DeleteObjects(const Uuids& uuids)
{
    RunFrame(kWorkName,
             [&](CTransactionWork& work)
             {
                 // The id rows first, then the change rows, each a pass over
                 // every uuid.
                 RunPerUuid(work, GetDeleteObjectStatement(work.GetDatabaseType(), kIdsTable), uuids);
                 // Both passes share one transaction, so an object's id row and change row
                 // disappear together or not at all. A uuid without a row is no error; its delete
                 // matches nothing.
                 RunPerUuid(work, GetDeleteObjectStatement(work.GetDatabaseType(), kChangesTable), uuids);
             });
}

std::vector<CStaticObjectChangesTestMapper::ObjectChangeEvent>
CStaticObjectChangesTestMapper::GetObjectChangeEventsByUuids(CTransactionWork& work, const Uuids& uuids)
{
    // Checked before the temporary table is created, so an unsupported engine fails without
    // leaving anything in the session.
    CheckDatabaseType(work.GetDatabaseType(), "Unknwon db type");
    // Creating drops a table that an earlier failed call left in the session.
    CUuidTemporaryTable table(work, kUuidTable);
    table.Create();
    {
        // Rows are sent in batches of kTemporaryTableBatchRows, and the block ends the insert
        // stream before the select uses the same connection.
        auto insert = table.OpenInsert(CStaticObjectChangesMapper::kTemporaryTableBatchRows);
        for (const boost::uuids::uuid& uuid : uuids)
            *insert << uuid;
        // Sends the last batch, which is usually not full. Without it the join could miss the
        // uuids still in the buffer.
        insert->close();
    }
    // Declared outside the block because the query and its stream must be gone before the table is
    // dropped, while the rows are still to be returned.
    std::vector<ObjectChangeEvent> events;
    {
        EventQuery query;
        DescribeEventQuery(query, work.GetDatabaseType(), events);
        const std::string sql = query.GetSql(work.GetDatabaseType());
        COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), true, kMaxLongSize);
        // Fills events through the row creator set in DescribeEventQuery().
        query.Fetch(stream);
    }
    // An exception above skips this drop; the next Create() then removes the table that was left.
    table.Drop();
    return events;
}

void CStaticObjectChangesTestMapper::CalculateObjectChangeHash(
    const boost::uuids::uuid& objectUuid, std::int64_t transactionId, std::int64_t issuerTransactionId,
    std::int64_t createdTransactionId, const boost::posix_time::ptime& transactionTimestamp,
    const boost::posix_time::ptime& createdTimestamp, const boost::uuids::uuid& userUuid,
    const boost::uuids::uuid& issuerUuid, std::int32_t objectType, std::int32_t objectVersion)
{
    // Replaces the object's change row with one made from the arguments. No hash is calculated
    // here; the values are stored as given, so a test can fix each of them, timestamps included.
    RunFrame(kChangeHashWorkName,
             [&](CTransactionWork& work)
             {
                 // The old row goes first, in the same transaction, so the object has just the new
                 // row afterwards.
                 RunPerUuid(work, GetDeleteChangeRowsStatement(work.GetDatabaseType()), {objectUuid});
                 const std::string sql = GetInsertChangeRowStatement(work.GetDatabaseType());
                 COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), false, kMaxLongSize);
                 // The values must follow the placeholders of GetInsertChangeRowStatement() one by
                 // one, since the stream binds them by position. The casts give the stream long
                 // long for its bigint placeholders, whatever type std::int64_t is on the
                 // platform. The operation is not a parameter: the row is always written as a
                 // creation.
                 stream << static_cast<long long>(transactionId) << objectUuid << objectVersion << userUuid
                        << issuerUuid << static_cast<long long>(issuerTransactionId)
                        << static_cast<long long>(createdTransactionId) << transactionTimestamp
                        << createdTimestamp << objectType << ChangeOperation::kCreated;
                 stream.close();
             });
}

std::string CStaticObjectChangesTestMapper::GetChangeEventsStatement(DatabaseType databaseType)
{
    CheckDatabaseType(databaseType, "Unknwon db type");
    // Stays empty. The description of the query needs a vector to point at, but nothing is fetched
    // here.
    std::vector<ObjectChangeEvent> rows;
    EventQuery query;
    DescribeEventQuery(query, databaseType, rows);
    return query.GetSql(databaseType);
}

std::string CStaticObjectChangesTestMapper::GetDeleteObjectStatement(DatabaseType databaseType,
                                                                     const std::string& table)
{
    CheckDatabaseType(databaseType, "Unknown db type");
    // For tbl_static_object_ids this gives "DELETE FROM dbo.tbl_static_object_ids WHERE ..." on
    // MSSQL and the same without "dbo." on MySQL. The raw[16] placeholder takes the uuid as its 16
    // bytes, not as text.
    return (databaseType == DatabaseType::MSSQL ? "DELETE FROM dbo." : "DELETE FROM ") + table +
           " WHERE object_uuid=:object_uuid<raw[16]>;";
}

std::string CStaticObjectChangesTestMapper::GetDeleteChangeRowsStatement(DatabaseType databaseType)
{
    // Unlike GetDeleteObjectStatement(), this leaves the engine's form of the table name to
    // GetDecoratedTableName() and makes no check of its own.
    return "delete from " + GetDecoratedTableName(databaseType, kChangesTable) +
           " where object_uuid = :object_uuid<raw[16]>";
}

std::string CStaticObjectChangesTestMapper::GetInsertChangeRowStatement(DatabaseType databaseType)
{
    // There are eleven columns and eleven placeholders in the same order. A new column has to be
    // added to both lists and to the values written in CalculateObjectChangeHash().
    return "insert into " + GetDecoratedTableName(databaseType, kChangesTable) +
           "  (transaction_id, object_uuid, object_version, user_uuid, issuer_uuid, "
           "issuer_transaction_id, created_transaction_id, transaction_timestamp, created_timestamp, "
           "object_type, "
           "operation)  values (:transaction_id<bigint>, :object_uuid<raw[16]>, :object_version<int>, "
           ":user_uuid<raw[16]>, :issuer_uuid<raw[16]>, :issuer_transaction_id<bigint>, "
           ":created_transaction_id<bigint>, :transaction_timestamp<timestamp>, "
           ":created_timestamp<timestamp>, "
           ":object_type<int>, :operation<int>) ";
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
