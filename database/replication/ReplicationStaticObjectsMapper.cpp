/*
 * Connects the database with the replication cache: it fills the cache on a rebuild, keeps it
 * current as transactions commit, and answers queries from it. A rebuild reads the list of
 * changes, has the registered loaders fetch the matching data and applies the result as entries.
 * Afterwards RegisterChange notes each replicated change on its transaction work, and a callback
 * applies the notes after the commit. Queries take m_cacheLock shared, while rebuilding and
 * applying take it exclusively, since the cache has no lock of its own. The loaders are guarded by
 * a separate mutex.
 */
#include "database/replication/ReplicationStaticObjectsMapper.h"

#include <google/protobuf/empty.pb.h>
#include <spdlog/spdlog.h>

#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/make_shared.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <chrono>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>

#include "DataDefinition/StaticObject/staticobjectidentification_proto.pb.h"
#include "DataDefinition/StaticObject/staticobjectreplication_proto.pb.h"
#include "DataDefinition/StaticObject/staticobjectstatus_proto.pb.h"
#include "DataDefinition/StaticObject/staticobjecttype_proto.pb.h"
#include "database/automation/AutomationReplicationLoader.h"
#include "database/connection/OtlNocommitLobStream.h"
#include "database/dialect/SqlHelpers.h"
#include "database/groups/GroupsReplicationLoader.h"
#include "database/mappers/DatabaseRecord.h"
#include "database/mappers/types/MapperType.h"
#include "database/policies/PoliciesReplicationLoader.h"
#include "database/replication/AllocationAccount.h"
#include "database/replication/ReplicationNotFoundException.h"
#include "database/replication/ReplicationStaticObjectsCache.h"
#include "database/security/SecurityReplicationLoader.h"
#include "database/transactions/TransactionWork.h"
#include "database/users/UsersReplicationLoader.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "infrastructure/logging/StatusLogger.h"
#include "infrastructure/utilities/replication/TransactionRecord.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using Brix::Common::DataDefinition::StaticObject::StaticObjectType;
using Brix::Common::Library::AllocationManager::CAllocationAccount;
using Brix::Common::Replication::CReplicationStaticObjectChange;
using Brix::Database::Common::CStaticObjectChangeEntry;
using NotFound = Brix::Common::Database::CReplicationNotFoundException;

constexpr int kMaxLongSize = 32768;
// The key under which a transaction work keeps its callback. RegisterChange uses it both to look
// up and to add, which is what makes the changes of one work share one callback.
constexpr const char* kCallbackName = "CReplicationChangesCallback";

std::string TypeName(std::int32_t type)
{
    return Brix::Common::DataDefinition::StaticObject::StaticObjectType_IsValid(type)
               ? Brix::Common::DataDefinition::StaticObject::StaticObjectType_Name(
                     static_cast<StaticObjectType>(type))
               : std::string();
}

// Decides the path of a change: RegisterChange stores the answer as the entry's removed flag,
// which sends it to RemoveObject, while a rebuild skips such changes altogether.
bool IsRemoval(std::int32_t operation)
{
    return operation == 3 || operation == 10;
}

// Stands in where there is no data, because ApplyChanges dereferences the data pointer of an entry
// that is not a removal.
std::shared_ptr<const google::protobuf::Message> EmptyData()
{
    return std::make_shared<google::protobuf::Empty>();
}

}  // namespace

/// The loaders the stores registered.
struct CReplicationStaticObjectsMapper::Loaders
{
    // Each pointer is null until the matching SetLoader call, so users of this struct have to test
    // it before loading.
    std::shared_ptr<IAutomationReplicationLoader> automation;
    std::shared_ptr<IGroupsReplicationLoader> groups;
    std::shared_ptr<IPoliciesReplicationLoader> policies;
    std::shared_ptr<ISecurityReplicationLoader> security;
    std::shared_ptr<IUsersReplicationLoader> users;
};

/// The changes one transaction work noted, applied to the cache once the
/// work has committed and dropped when it rolls back.
class CReplicationStaticObjectsMapper::CReplicationChangesCallback : public ITransactionCallback
{
public:
    // Keeps a reference, so the mapper must outlive each transaction work that carries this
    // callback.
    explicit CReplicationChangesCallback(CReplicationStaticObjectsMapper& mapper) : m_mapper(mapper) {}

    void BeforeCommit(CTransactionWork&) override {}
    // Runs after the commit, so queries do not see data of a transaction that might still be
    // rolled back.
    void AfterCommit() override { m_mapper.ApplyCommittedChanges(m_entries); }
    // Nothing to undo: the noted entries have not touched the cache and are destroyed together
    // with the callback.
    void AfterRollback() override {}

    void Add(CStaticObjectChangeEntry entry) { m_entries.push_back(std::move(entry)); }

private:
    CReplicationStaticObjectsMapper& m_mapper;
    Entries m_entries;
};

// The changes mapper is held as a plain pointer and is not owned here. The cache is not built in
// the constructor; until RebuildStaticObjectsCache has run, queries find nothing and
// RegisterChange ignores changes.
CReplicationStaticObjectsMapper::CReplicationStaticObjectsMapper(
    DatabaseType type, std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
    CStaticObjectChangesMapper* staticObjectChangesMapper, std::shared_ptr<spdlog::logger> logger,
    ConfigEngine configEngine)
    : m_databaseType(type),
      m_pool(std::move(pool)),
      m_staticObjectChangesMapper(staticObjectChangesMapper),
      m_logger(std::move(logger)),
      m_configEngine(std::move(configEngine)),
      m_loaders(std::make_unique<Loaders>())
{
    CAllocationAccount::Replication().SetName("Replication");
}

// Defined here because destroying m_loaders needs the complete Loaders type, which this source
// file alone defines.
CReplicationStaticObjectsMapper::~CReplicationStaticObjectsMapper() = default;

std::int32_t CReplicationStaticObjectsMapper::GetMapperType()
{
    return static_cast<std::int32_t>(Brix::Common::Database::MapperType::ReplicationStaticObjectsMapper);
}

// The member pointer selects the slot, so the SetLoader overloads share one locked assignment.
// Registering a second loader of the same kind replaces the first.
template <class Loader>
void CReplicationStaticObjectsMapper::StoreLoader(std::shared_ptr<Loader> Loaders::*member,
                                                  std::shared_ptr<Loader> loader)
{
    std::lock_guard lock(m_loadersMutex);
    (*m_loaders).*member = std::move(loader);
}

void CReplicationStaticObjectsMapper::SetLoader(std::shared_ptr<IAutomationReplicationLoader> loader)
{
    StoreLoader(&Loaders::automation, std::move(loader));
}

void CReplicationStaticObjectsMapper::SetLoader(std::shared_ptr<IGroupsReplicationLoader> loader)
{
    StoreLoader(&Loaders::groups, std::move(loader));
}

void CReplicationStaticObjectsMapper::SetLoader(std::shared_ptr<IPoliciesReplicationLoader> loader)
{
    StoreLoader(&Loaders::policies, std::move(loader));
}

void CReplicationStaticObjectsMapper::SetLoader(std::shared_ptr<ISecurityReplicationLoader> loader)
{
    StoreLoader(&Loaders::security, std::move(loader));
}

void CReplicationStaticObjectsMapper::SetLoader(std::shared_ptr<IUsersReplicationLoader> loader)
{
    StoreLoader(&Loaders::users, std::move(loader));
}

// Returns a copy so that the mutex is not held during slow database loads. The copied shared
// pointers also keep a loader alive if it is replaced while a rebuild is using it.
CReplicationStaticObjectsMapper::Loaders CReplicationStaticObjectsMapper::CopyLoaders() const
{
    std::lock_guard lock(m_loadersMutex);
    return *m_loaders;
}

// Answers from the cache alone, without going to the database. The shared lock is held until the
// data has been serialized, so the reply describes one version of the object.
void CReplicationStaticObjectsMapper::GetStaticObject(
    const std::string& hash,
    Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification& identification,
    Brix::Common::DataDefinition::StaticObject::StaticObjectStatus& status,
    Brix::Common::DataDefinition::StaticObject::StaticObjectReplication& replication, std::string& data)
{
    std::shared_lock lock(m_cacheLock);
    // A cache that has not been built looks to the caller like an unknown hash: the same exception
    // with the same hash.
    if (!m_cache)
        throw NotFound(NotFound::IdentityHash{hash});
    const auto object = m_cache->GetObjectByIdentityHash(hash);
    const auto record = object->GetTransactionRecordPtr();
    identification.mutable_uuid()->set_uuid(boost::uuids::to_string(record->GetObjectUuid()));
    // The transaction id serves as the version guard. The cache keeps it unsigned, hence the cast
    // to the signed message field.
    identification.set_versionguard(static_cast<std::int64_t>(record->GetTransactionId()));
    // Can be set without a test, because RemoveObject takes a deleted object out of the cache.
    status.set_is_removed(false);
    replication.CopyFrom(record->ToReplicationMessage());
    object->GetSerializedData(data);
}

boost::shared_ptr<CReplicationStaticObjectsMapper::RecordList>
CReplicationStaticObjectsMapper::GetAllObjects()
{
    std::shared_lock lock(m_cacheLock);
    // Having no cache gives an empty list, not an error. The list holds shared pointers, so the
    // caller may use the records after the lock is released.
    return m_cache ? m_cache->GetAllObjects() : boost::make_shared<RecordList>();
}

boost::shared_ptr<CReplicationStaticObjectsMapper::RecordList>
CReplicationStaticObjectsMapper::GetPeerObjects(const boost::uuids::uuid& computer)
{
    std::shared_lock lock(m_cacheLock);
    return m_cache ? m_cache->GetPeerObjects(computer) : boost::make_shared<RecordList>();
}

// Sets a flag that is handed to the cache during a rebuild; a cache that already exists is not
// affected. It therefore has to be called before RebuildStaticObjectsCache.
void CReplicationStaticObjectsMapper::ReplicateAllTypes()
{
    m_replicateAllTypes = true;
}

void CReplicationStaticObjectsMapper::RebuildStaticObjectsCache()
{
    m_logger->info("ReplicationStaticObjectsMapper: Rebuilding static objects cache");
    // Held exclusively until the new cache is filled, so queries and RegisterChange wait instead
    // of seeing a half-filled one. For the same reason the work below must not lead to
    // RegisterChange, which would wait for a lock that this thread already holds.
    std::unique_lock lock(m_cacheLock);
    auto& account = CAllocationAccount::Replication();
    // Releases the old cache before the new one is created, so that the memory of both is not
    // needed at the same time.
    m_cache.reset();
    m_cache = Brix::Database::Common::CReplicationStaticObjectsCache::Create(&account, m_configEngine);
    // Must precede the loading, because LoadStaticObjectsChanges asks this cache which types to
    // fetch.
    m_cache->SetReplicateAllTypes(m_replicateAllTypes);
    const auto started = std::chrono::steady_clock::now();
    Entries entries;
    {
        CTransactionWork work(m_databaseType, m_pool,
                              "CReplicationStaticObjectsMapper::RebuildStaticObjectsCache",
                              m_staticObjectChangesMapper, nullptr);
        entries = LoadStaticObjectsChanges(work);
        // Ends the transaction before the cache is filled; the entries are in memory by then and
        // the database is no longer needed.
        work.Commit();
    }
    // The cast truncates to whole seconds, so 2.9 seconds are logged as 2.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
    m_logger->info("ReplicationStaticObjectsMapper: Finished fetching of {} changed objects after {}s",
                   entries.size(), seconds);
    ApplyChanges(entries);
    WriteStatistics();
    m_logger->info("ReplicationStaticObjectsMapper: Finished static objects cache rebuilding");
}

// Collects the entries for a rebuild in three steps: read the changes into a map by UUID, let the
// loaders deliver the frequent kinds in batches, then fetch the remaining objects one by one. The
// caller must hold m_cacheLock and have created m_cache. The entries may be in any order, because
// the cache resolves dependencies when it is queried, not on insertion.
CReplicationStaticObjectsMapper::Entries CReplicationStaticObjectsMapper::LoadStaticObjectsChanges(
    CTransactionWork& work)
{
    std::map<boost::uuids::uuid, std::shared_ptr<const CReplicationStaticObjectChange>> changes;
    {
        const std::string sql = GetProcedureCallSql(
            work.GetDatabaseType(), "usp_static_object_changes_get_all_greater", ":transaction_id<bigint>");
        COtlNocommitLobStream stream(1000, sql.c_str(), work.GetConnection(), true, kMaxLongSize);
        // Starts from transaction 0; the long long literal matches the bigint parameter.
        stream << 0LL;
        while (!stream.eof())
        {
            auto change = ReadChangeRow(stream);
            // If a UUID comes up in several rows, the last one wins. The key is read before the
            // move takes effect, as std::move is just a cast and the assignment operator does the
            // moving. The enclosing block closes the stream before the loaders use the same work.
            changes[change->object_uuid] = std::move(change);
        }
    }
    Entries entries;
    entries.reserve(changes.size());
    m_logger->info("ReplicationStaticObjectsMapper: Fetching {} changed objects data to static objects cache",
                   changes.size());

    const Loaders loaders = CopyLoaders();
    Brix::Common::DataDefinition::StaticObject::StaticObjectStatus status;
    // Passed to the batch loaders and called with each object they read. It joins the object to
    // its change by UUID, since the entry needs the transaction from the change and the content
    // from the loader.
    const ReplicationObjectCallback onLoadedObject =
        [&](const boost::uuids::uuid& uuid,
            const Brix::Common::DataDefinition::StaticObject::StaticObjectStatus& state,
            const std::shared_ptr<const google::protobuf::Message>& data)
    {
        const auto found = changes.find(uuid);
        // An object without a change row has no transaction to be cached under, and a removed one
        // does not belong in a fresh cache.
        if (found == changes.end() || state.is_removed())
            return;
        entries.push_back({found->second, data ? data : EmptyData(), false});
    };
    // A kind is loaded if the cache wants it and a loader exists. A missing loader is logged and
    // passed over, so the rebuild still completes with the kinds that are available.
    const auto batch = [&](const char* kinds, bool wanted, bool loaderPresent, const auto& load)
    {
        if (!wanted)
            return;
        if (!loaderPresent)
        {
            m_logger->info(
                "ReplicationStaticObjectsMapper: No loader of {} objects is registered; none are fetched",
                kinds);
            return;
        }
        m_logger->info("ReplicationStaticObjectsMapper: Fetching all {} objects", kinds);
        load();
        m_logger->info("ReplicationStaticObjectsMapper: Finnished batch loading of {} objects", kinds);
    };
    const auto& cache = *m_cache;
    // One call delivers both static and dynamic groups, so wanting either is enough.
    batch("GROUP",
          cache.IsReplicatedType(StaticObjectType::STATIC_GROUP) ||
              cache.IsReplicatedType(StaticObjectType::DYNAMIC_GROUP),
          loaders.groups != nullptr,
          [&] { loaders.groups->LoadAllGroupsForReplication(onLoadedObject, work, status); });
    // Computers come from the groups loader too. They are always wanted, because their parent
    // group is needed for the hierarchy.
    batch("COMPUTER", cache.IsReplicatedType(StaticObjectType::COMPUTER), loaders.groups != nullptr,
          [&] { loaders.groups->LoadAllComputersForReplication(onLoadedObject, work, status); });
    batch(
        "CLIENT_TASK_TO_COMPUTER_RELATION, CLIENT_TASK_TO_DYNAMIC_GROUP_RELATION and "
        "CLIENT_TASK_TO_STATIC_GROUP_RELATION",
        cache.IsReplicatedType(StaticObjectType::CLIENT_TASK_TO_STATIC_GROUP_RELATION) ||
            cache.IsReplicatedType(StaticObjectType::CLIENT_TASK_TO_DYNAMIC_GROUP_RELATION) ||
            cache.IsReplicatedType(StaticObjectType::CLIENT_TASK_TO_COMPUTER_RELATION),
        loaders.automation != nullptr,
        [&] { loaders.automation->LoadAllClientTriggersForReplication(onLoadedObject, work, status); });
    batch("STAFF_USER", cache.IsReplicatedType(StaticObjectType::STAFF_USER), loaders.users != nullptr,
          [&] { loaders.users->LoadAllStaffUsersForReplication(onLoadedObject, work, status); });
    batch("STAFF_USER_COMPUTER_RELATION",
          cache.IsReplicatedType(StaticObjectType::STAFF_USER_COMPUTER_RELATION), loaders.users != nullptr,
          [&] { loaders.users->LoadAllStaffUserRelationsForReplication(onLoadedObject, work, status); });

    for (const auto& [uuid, change] : changes)
    {
        const std::int32_t type = change->object_type;
        // The new cache has nothing that could be removed, and data of types it would refuse is
        // not worth reading.
        if (IsRemoval(change->operation) || !cache.IsReplicatedType(type))
            continue;
        switch (type)
        {
            // These are the kinds that the batches above deliver, and the two lists must agree. A
            // batch type missing here would be loaded a second time, and a type listed here
            // without a batch would not be loaded at all.
            case StaticObjectType::STATIC_GROUP:
            case StaticObjectType::COMPUTER:
            case StaticObjectType::CLIENT_TASK_TO_STATIC_GROUP_RELATION:
            case StaticObjectType::CLIENT_TASK_TO_DYNAMIC_GROUP_RELATION:
            case StaticObjectType::CLIENT_TASK_TO_COMPUTER_RELATION:
            case StaticObjectType::DYNAMIC_GROUP:
            case StaticObjectType::STAFF_USER:
            case StaticObjectType::STAFF_USER_COMPUTER_RELATION:
                continue;
            default:
                break;
        }
        try
        {
            // The result is stored without a null test and is dereferenced in ApplyChanges, so a
            // loader has to throw when it finds no record.
            entries.push_back({change, LoadSingleObject(loaders, work, *change), false});
        }
        catch (const NotFound& error)
        {
            m_logger->error(
                "ReplicationStaticObjectsMapper: found entry of static object change for absent database "
                "record [{}] "
                "of type [{}] - treating it as nonexistent. Error text = [{}]",
                boost::uuids::to_string(uuid), TypeName(type), error.what());
        }
        catch (const std::exception& error)
        {
            m_logger->error(
                "ReplicationStaticObjectsMapper: Error while loading database record [{}] of type [{}]. "
                "Error text = "
                "[{}]",
                boost::uuids::to_string(uuid), TypeName(type), error.what());
            // Any other failure ends the rebuild, since carrying on could leave out objects that
            // do exist in the database.
            throw;
        }
    }
    return entries;
}

std::shared_ptr<const google::protobuf::Message> CReplicationStaticObjectsMapper::LoadSingleObject(
    const Loaders& loaders, CTransactionWork& work, const CReplicationStaticObjectChange& change)
{
    const std::int32_t type = change.object_type;
    // A kind whose store has registered no loader has no record to read.
    const auto require = [&](const auto& loader) -> const auto&
    {
        if (!loader)
            throw NotFound(boost::uuids::to_string(change.object_uuid),
                           "no loader of " + TypeName(type) + " objects is registered");
        return loader;
    };
    switch (type)
    {
        case StaticObjectType::SECURITY_USER:
            return require(loaders.security)->LoadSecurityUserReplicationData(work, change);
        case StaticObjectType::SECURITY_GROUP:
            return require(loaders.security)->LoadSecurityGroupReplicationData(work, change);
        case StaticObjectType::SECURITY_USER_TO_SECURITY_GROUP_RELATION:
            return require(loaders.security)->LoadSecurityGroupToUserReplicationData(work, change);
        case StaticObjectType::COMPETENCE:
            return require(loaders.security)->LoadCompetenceReplicationData(work, change);
        case StaticObjectType::COMPETENCE_TO_SECURITY_GROUP_RELATION:
            return require(loaders.security)->LoadCompetenceToSecurityGroupReplicationData(work, change);
        case StaticObjectType::CERTIFICATE_AUTHORITY_CERTIFICATE:
            return require(loaders.security)->LoadCertificationAuthorityReplicationData(work, change);
        case StaticObjectType::PEER_CERTIFICATE:
            return require(loaders.security)->LoadPeerCertificateReplicationData(work, change);
        case StaticObjectType::REVOKED_CERTIFICATE:
            return require(loaders.security)->LoadRevokedCertificateReplicationData(work, change);
        case StaticObjectType::CLIENT_TASK:
            return require(loaders.automation)->LoadClientTaskReplicationData(work, change);
        case StaticObjectType::DYNAMIC_GROUP_TEMPLATE:
            return require(loaders.groups)->LoadDynamicGroupTemplateReplicationData(work, change);
        case StaticObjectType::POLICY:
            return require(loaders.policies)->LoadPolicyReplicationData(work, change);
        // One loader method serves the five relation kinds, so it is given the type to tell them
        // apart.
        case StaticObjectType::POLICY_TO_STATIC_GROUP_RELATION:
        case StaticObjectType::POLICY_TO_DYNAMIC_GROUP_RELATION:
        case StaticObjectType::POLICY_TO_COMPUTER_RELATION:
        case StaticObjectType::POLICY_TO_STAFF_USER_RELATION:
        case StaticObjectType::POLICY_TO_STAFF_USER_GROUP_RELATION:
            return require(loaders.policies)->LoadPolicyRelationReplicationData(work, change, type);
        case StaticObjectType::STAFF_GROUP:
            return require(loaders.users)->LoadStaffGroupReplicationData(work, change);
        default:
            // A type that no loader handles is still cached, with an empty message as its content.
            return EmptyData();
    }
}

// Notes a change made inside a running transaction without touching the cache. It has to be called
// before the commit, with the transaction row already written, because that row supplies the
// transaction id that the cache compares later.
void CReplicationStaticObjectsMapper::RegisterChange(
    CTransactionWork& work, std::int32_t objectType, std::int32_t /*objectSubtype*/,
    const std::string& objectUuid, const std::string& /*userUuid*/, std::int32_t operation,
    std::int64_t previousVersionGuard, std::int64_t newVersionGuard, const CDatabaseRecord& record)
{
    // The string holds the UUID as raw bytes, not as printed text. The minimum keeps the copy
    // within the 16 bytes of the target; a shorter input leaves the rest zero from the
    // initialization.
    boost::uuids::uuid uuid{};
    std::memcpy(uuid.data, objectUuid.data(), std::min(objectUuid.size(), sizeof uuid.data));
    {
        // The shared lock covers just the type check and is released before the database is read,
        // so a slow statement does not hold up a rebuild or another commit.
        std::shared_lock lock(m_cacheLock);
        // Without a cache there is nothing to keep current; a later rebuild reads the change from
        // the database.
        if (!m_cache)
            return;
        if (!m_cache->IsReplicatedType(objectType))
        {
            m_logger->debug(
                "ReplicationStaticObjectsMapper: Detected change of non-replicated static object {} [{}->{}] "
                "of type {}",
                boost::uuids::to_string(uuid), previousVersionGuard, newVersionGuard, TypeName(objectType));
            return;
        }
    }
    m_logger->info(
        "ReplicationStaticObjectsMapper: Detected change of replicated static object {} [{}->{}] of type {}: "
        "waiting "
        "for post-commit notification",
        boost::uuids::to_string(uuid), previousVersionGuard, newVersionGuard, TypeName(objectType));
    const bool removed = IsRemoval(operation);
    std::shared_ptr<const google::protobuf::Message> data;
    // A removal carries no content, so the record is not asked for any. The next step fills a null
    // pointer for both cases.
    if (!removed)
        data = record.GetObjectData();
    if (!data)
        data = EmptyData();

    std::shared_ptr<const CReplicationStaticObjectChange> change;
    {
        // Reads on the connection of the work itself, which sees its own rows before they are
        // committed.
        const std::string sql = GetProcedureCallSql(
            work.GetDatabaseType(), "usp_static_object_changes_get_by_uuid", ":_object_uuid<raw[16]>");
        COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), true, kMaxLongSize);
        stream << uuid;
        while (!stream.eof())
            change = ReadChangeRow(stream);
    }
    // Without the row there is no transaction id to order the change by, so the caller gets an
    // exception instead of a cache that silently misses the change.
    if (!change)
        throw std::runtime_error(
            "CReplicationStaticObjectsMapper::RegisterChange: missing transaction record");

    // The first change of a work creates the callback and later ones join it. A work with three
    // changes thus ends in one AfterCommit call with three entries, in the order they were
    // registered.
    auto callback = work.GetTransactionCallback<CReplicationChangesCallback>(kCallbackName);
    if (!callback)
    {
        callback = std::make_shared<CReplicationChangesCallback>(*this);
        work.AddTransactionCallback(callback, kCallbackName);
    }
    callback->Add({change, data, removed});
}

// Applies the changes of one work under a single exclusive lock, so a query sees either none or
// all of those applied. Two works may arrive here in the reverse order of their transactions: if
// 301 was applied to a UUID first, the cache refuses 300 for it.
void CReplicationStaticObjectsMapper::ApplyCommittedChanges(const Entries& entries)
{
    m_logger->info("ReplicationStaticObjectsMapper: Received post-commit notification of {} changes",
                   entries.size());
    std::unique_lock lock(m_cacheLock);
    // Only a rebuild that failed to make its cache leaves none; the next
    // rebuild reads these changes from the database.
    if (!m_cache)
        return;
    ApplyChanges(entries);
    WriteStatistics();
}

// Shared by the rebuild and the commit path. Both hold m_cacheLock exclusively and have made sure
// that m_cache exists; this method checks neither.
void CReplicationStaticObjectsMapper::ApplyChanges(const Entries& entries)
{
    for (const auto& entry : entries)
    {
        if (entry.removed)
            m_cache->RemoveObject(entry);
        else
            m_cache->AddOrUpdateObject(entry, *entry.data);
    }
}

// Expects the caller to hold m_cacheLock and m_cache to exist. It reports twice: a readable
// summary to the status logger and a line with the type names to the mapper's own log.
void CReplicationStaticObjectsMapper::WriteStatistics()
{
    const auto counts = m_cache->GetTypeCounts();
    // Adds up several types for one line of the summary. A type that has not been cached is absent
    // from the map and adds nothing: with 51 at 4 and 53 at 2 and no entry for 52, the triggers
    // line shows 6.
    const auto count = [&](std::initializer_list<std::int32_t> types)
    {
        std::int64_t sum = 0;
        for (const auto type : types)
            if (const auto found = counts.find(type); found != counts.end())
                sum += found->second;
        return sum;
    };
    // Runs over the types present in the map, including those without a line below, so the total
    // can exceed the sum of the lines.
    std::int64_t total = 0;
    for (const auto& [type, number] : counts)
        total += number;
    // Divides the bytes counted on the replication account by 1024 * 1024, so 3145728 bytes are
    // shown as 3.00MB.
    const double megabytes =
        static_cast<double>(CAllocationAccount::Replication().GetAllocatedBytes()) / 1048576.0;
    std::string text = fmt::format(
        "Cached static objects statistics:\nTotal number of cached objects is {} and memory usage is "
        "{:.2f}MB",
        total, megabytes);
    // The literals here are object type numbers, the keys of the count map. They are not tied to
    // the enum, so a renumbered type would have to be changed here as well.
    text += fmt::format("\nStatic groups count is {}", count({10}));
    text += fmt::format("\nClient tasks count is {}", count({50}));
    text += fmt::format("\nClient triggers count is {}", count({51, 52, 53}));
    text += fmt::format("\nPolicies count is {}", count({80}));
    text += fmt::format("\nPolicy relations count is {}", count({81, 82, 83, 84, 85}));
    text += fmt::format("\nUsers count is {}", count({110}));
    text += fmt::format("\nUsers relations count is {}", count({112}));
    text += fmt::format("\nStaff group count is {}", count({111}));
    text += fmt::format("\nDynamic groups count is {}", count({70}));
    text += fmt::format("\nDynamic group templates count is {}", count({71}));
    Brix::Common::TraceLog::LoggersModuleState::GetStatusLogger()->AddStatusLog(text, "Static objects");

    std::string line;
    for (const auto& [type, number] : counts)
        line += TypeName(type) + ": " + std::to_string(number);
    m_logger->info("ReplicationStaticObjectsMapper: Cached objects: {}", line);
}

// Reads one row by position, so the extractions must follow the column order. Both stored
// procedures used in this mapper are read through it and have to return the same columns.
std::shared_ptr<CReplicationStaticObjectChange> CReplicationStaticObjectsMapper::ReadChangeRow(
    COtlNocommitLobStream& stream)
{
    auto change = std::make_shared<CReplicationStaticObjectChange>();
    // Numbers go through local variables of the types the stream extracts and are then converted
    // to the field types of the change, such as the unsigned transaction id.
    long long transactionId = 0;
    int objectVersion = 0;
    long long issuerTransactionId = 0;
    long long createdTransactionId = 0;
    int objectType = 0;
    int operation = 0;
    stream >> change->object_uuid >> transactionId >> objectVersion >> change->user_uuid >>
        change->issuer_uuid >> issuerTransactionId >> createdTransactionId;
    // The two timestamps lie between the numeric columns and are read in their turn; moving these
    // calls would shift the columns after them.
    change->transaction_timestamp = ReadTimestamp(stream);
    change->created_timestamp = ReadTimestamp(stream);
    stream >> objectType >> operation;
    change->transaction_id = static_cast<std::uint64_t>(transactionId);
    change->object_version = objectVersion;
    change->issuer_transaction_id = issuerTransactionId;
    change->created_transaction_id = createdTransactionId;
    change->object_type = objectType;
    change->operation = operation;
    return change;
}

boost::posix_time::ptime CReplicationStaticObjectsMapper::ReadTimestamp(COtlNocommitLobStream& stream)
{
    otl_datetime value;
    stream >> value;
    // The null state belongs to the value just extracted, so the test must directly follow the
    // read. A null column becomes 1900-01-01 00:00:00, a date that boost accepts.
    if (stream.is_null())
        value = otl_datetime(1900, 1, 1, 0, 0, 0);
    // Hours, minutes and seconds are added to the date and a fraction is dropped, so 12:30:45.678
    // becomes 12:30:45. No time zone is applied.
    return boost::posix_time::ptime(boost::gregorian::date(static_cast<unsigned short>(value.year),
                                                           static_cast<unsigned short>(value.month),
                                                           static_cast<unsigned short>(value.day)),
                                    boost::posix_time::hours(value.hour) +
                                        boost::posix_time::minutes(value.minute) +
                                        boost::posix_time::seconds(value.second));
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
