/*
 * Looks up uuids by id, resolves uuids to ids, lists the computers of groups and keeps the
 * validator's key-value pairs. A uuid lookup picks its entry from a fixed table of kinds, builds a
 * SELECT from it and reads at most one row inside Run. The key-value flags and numbers are stored
 * as text and share ReadKey, WriteKey and SetKeyValue; SetKeyValue alone joins a transaction the
 * caller already holds. Group listings go straight to the hierarchy lookups and start no database
 * operation here. Bodies given to Run may be attempted again, so they collect results in locals.
 */
#include "database/mappers/automation/AutomationMapperGeneric.h"

#include <boost/lexical_cast.hpp>
#include <stdexcept>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/dialect/SqlHelpers.h"
#include "database/hierarchy/HierarchyMap.h"
#include "database/mappers/KeyValuePairs.h"
#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/mappers/automation/RecordColumns.h"
#include "database/queryobjects/ConditionContainer.h"
#include "database/queryobjects/ConditionTerminal.h"
#include "database/queryobjects/SelectStatement.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

/// Where the uuid of an object of one kind is found by its id.
struct ObjectKindTable
{
    CAutomationMapperGeneric::ObjectKind kind;
    const char* table;
    const char* alias;
    const char* uuidColumn;
    const char* idColumn;
};

// One entry per kind; a new ObjectKind needs a row here, or TableOf refuses it. The names are
// pasted into the SQL as they stand, so they must stay fixed identifiers.
constexpr ObjectKindTable kObjectKinds[] = {
    {CAutomationMapperGeneric::ObjectKind::StaticObject, "tbl_static_object_ids", "SOI", "object_uuid",
     "object_id"},
    {CAutomationMapperGeneric::ObjectKind::ServerTask, "tbl_automation_server_tasks", "ST", "task_uuid",
     "task_id"},
    {CAutomationMapperGeneric::ObjectKind::ClientTask, "tbl_automation_client_tasks", "CT", "task_uuid",
     "task_id"},
    {CAutomationMapperGeneric::ObjectKind::ClientTriggerGroup, "tbl_automation_client_trigger_groups", "TG",
     "trigger_group_uuid", "trigger_group_id"},
    {CAutomationMapperGeneric::ObjectKind::ServerTrigger, "tbl_automation_server_triggers", "STR",
     "trigger_uuid", "trigger_id"},
};

// The returned reference points into the static table, so it stays valid after the call and may be
// captured by a body that runs more than once.
const ObjectKindTable& TableOf(CAutomationMapperGeneric::ObjectKind kind)
{
    for (const ObjectKindTable& entry : kObjectKinds)
        if (entry.kind == kind)
            return entry;
    // Reached for a number cast to ObjectKind that has no entry, for example 41; the message then
    // ends in "41.".
    throw std::runtime_error("CAutomationMapperGeneric: GetUuidById: Unknown object kind " +
                             std::to_string(static_cast<std::int32_t>(kind)) + ".");
}

using UuidSelect = QueryObjects::CSelectStatement<COtlNocommitLobStream, std::string>;

/// The SELECT of the uuid column of the kind's table by its id column.
void BuildUuidSelect(const ObjectKindTable& entry, UuidSelect& select)
{
    select.SetTable(entry.table, entry.alias);
    select.AddColumn<std::string>(entry.uuidColumn,
                                  [](std::string* row, const std::string& value) { *row = value; });
    // For ServerTask the condition reads "ST.task_id = :object_id<int>". The id is a bound int and
    // not part of the text, so the statement is the same for every id of a kind.
    auto condition = std::make_unique<QueryObjects::CConditionContainer>();
    condition->Add("AND", std::make_unique<QueryObjects::CConditionTerminal>(
                              std::string(entry.alias) + "." + entry.idColumn + " = :object_id<int>"));
    select.SetCondition(std::move(condition));
}

}  // namespace

// Shares ownership of the pool and of the hierarchy. The changes mapper and the hierarchy lookups
// are plain pointers that are not released here, so both must outlive this mapper.
CAutomationMapperGeneric::CAutomationMapperGeneric(
    DatabaseType databaseType, std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
    std::shared_ptr<CHierarchyMap> hierarchy, CStaticObjectChangesMapper* changesMapper,
    CHierarchyMap* hierarchyLookups)
    : m_connection{databaseType, std::move(pool), changesMapper},
      m_hierarchy(std::move(hierarchy)),
      m_hierarchyLookups(hierarchyLookups)
{
}

CAutomationMapperGeneric::~CAutomationMapperGeneric()
{
    // Gives up this mapper's share of the hierarchy before its share of the pool, the same order
    // in which the members would be destroyed.
    m_hierarchy.reset();
    m_connection.pool.reset();
}

std::string CAutomationMapperGeneric::GetUuidById(std::int32_t objectId)
{
    return GetUuidById(ObjectKind::StaticObject, objectId);
}

// Uses the same builder as GetUuidById, so the text matches what that lookup executes. No row
// creator is set, because no row is read.
std::string CAutomationMapperGeneric::UuidByIdStatement(ObjectKind kind, DatabaseType databaseType)
{
    UuidSelect select;
    BuildUuidSelect(TableOf(kind), select);
    return select.GetSql(databaseType);
}

std::string CAutomationMapperGeneric::GetUuidById(ObjectKind kind, std::int32_t objectId)
{
    const ObjectKindTable& entry = TableOf(kind);
    return Run(
        [&](CTransactionWork& work)
        {
            // Declared inside the body, so each attempt starts with an empty list and front()
            // below cannot return a row of an earlier attempt.
            std::vector<std::string> rows;
            UuidSelect select;
            BuildUuidSelect(entry, select);
            select.SetRowCreator(QueryObjects::BasicVectorCreator<std::string>::Make(rows));
            const std::string sql = select.GetSql(work.GetDatabaseType());
            COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), true,
                                         kAutomationLoadPieceSize);
            stream << objectId;
            std::string uuid;
            // Without a row the text stays empty, which is how the caller learns that the id is
            // unknown. The column holds the uuid in binary form, hence the conversion to text.
            if (!stream.eof())
            {
                select.ReadRow(stream);
                uuid = BinaryToUuid(rows.front());
            }
            stream.close();
            return uuid;
        });
}

void CAutomationMapperGeneric::GetGroupComputerIds(const std::string& group, bool recursive,
                                                   std::vector<std::int32_t>& computers)
{
    GetGroupComputerIdsForUser(kSystemUser, group, recursive, computers);
}

void CAutomationMapperGeneric::GetGroupComputerIdsForUser(const std::string& user, const std::string& group,
                                                          bool recursive,
                                                          std::vector<std::int32_t>& computers)
{
    m_hierarchyLookups->GetComputersByParent(user, group, recursive, computers);
}

void CAutomationMapperGeneric::GetObjectIdsByUuids(const std::vector<Uuid>& uuids,
                                                   std::vector<std::int32_t>& ids)
{
    // The ids are gathered in a list local to the attempt and appended to the output only after
    // Run returns, so a failed operation leaves the caller's list as it was. There is one id per
    // uuid in input order, repeated uuids included.
    const std::vector<std::int32_t> found = Run(
        [&](CTransactionWork& work)
        {
            std::vector<std::int32_t> attempt;
            for (const Uuid& uuid : uuids)
            {
                const boost::uuids::uuid bytes = ParseUuid(uuid.uuid());
                std::int32_t id = 0;
                m_connection.changesMapper->CreateObjectId(work, bytes, id);
                attempt.push_back(id);
            }
            return attempt;
        });
    ids.insert(ids.end(), found.begin(), found.end());
}

void CAutomationMapperGeneric::SetKeyValue(CTransactionWork& work, const std::string& key,
                                           const std::string& value)
{
    UpsertKeyValue(work.GetConnection(), work.GetDatabaseType(), key, value);
}

std::string CAutomationMapperGeneric::ReadKey(const std::string& key)
{
    return Run([&](CTransactionWork& work)
               { return ReadKeyValue(work.GetConnection(), work.GetDatabaseType(), key); });
}

// Runs in an operation of its own. Code that already holds a work should call SetKeyValue instead,
// so that the value commits together with its other changes.
void CAutomationMapperGeneric::WriteKey(const std::string& key, const std::string& value)
{
    Run([&](CTransactionWork& work) { SetKeyValue(work, key, value); });
}

void CAutomationMapperGeneric::SetKeyValueNumber(const std::string& key, std::int64_t value)
{
    WriteKey(key, boost::lexical_cast<std::string>(value));
}

std::int64_t CAutomationMapperGeneric::GetKeyValueNumber(const std::string& key)
{
    // The conversion runs inside the attempt: a stored text that is no
    // number ends the operation before its (reading) transaction commits.
    return Run(
        [&](CTransactionWork& work) -> std::int64_t
        {
            const std::string value = ReadKeyValue(work.GetConnection(), work.GetDatabaseType(), key);
            // A key without text yields -1, which cannot be told apart from a stored "-1". The
            // text "42" gives 42, while "4x" makes lexical_cast throw.
            return value.empty() ? -1 : boost::lexical_cast<std::int64_t>(value);
        });
}

bool CAutomationMapperGeneric::IsValidatorMetadataReady()
{
    // Only the exact text "1" means ready, so a key that was never written counts as not ready.
    return ReadKey(kMetadataReadyKey) == "1";
}

void CAutomationMapperGeneric::SetValidatorMetadataReady(bool ready)
{
    WriteKey(kMetadataReadyKey, ready ? "1" : "0");
}

bool CAutomationMapperGeneric::IsTaskValidationRequired()
{
    // The sense is inverted: validation is required as long as the key has no text, so it is also
    // required before anything was stored. Any non-empty text switches it off, even "true".
    return ReadKey(kTaskValidationRequiredKey).empty();
}

void CAutomationMapperGeneric::SetTaskValidationRequired(bool required)
{
    WriteKey(kTaskValidationRequiredKey, required ? "" : "false");
}

void CAutomationMapperGeneric::RegisterChange(CTransactionWork&, std::int32_t, std::int32_t,
                                              const std::string&, const std::string&, std::int32_t,
                                              std::int64_t, std::int64_t, const CDatabaseRecord&)
{
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
