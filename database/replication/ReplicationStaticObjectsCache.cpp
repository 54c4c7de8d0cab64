/*
 * Turns object changes into an in-memory index that tells which records a given computer needs. A
 * change becomes a cache object in AddOrUpdateObject, passes the transaction and type checks in
 * InsertObject, and is then filed under its assignment target, under a group's own UUID or among
 * the objects meant for all computers. DropObject undoes that filing, so the two must be changed
 * together. GetPeerObjects reads it back: it collects a set of target UUIDs for the computer,
 * gathers what is filed under them with its dependencies, and appends the common objects. A change
 * older than what is known is logged and skipped, not thrown.
 */
#include "database/replication/ReplicationStaticObjectsCache.h"

#include <google/protobuf/message.h>
#include <spdlog/spdlog.h>

#include <boost/make_shared.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <stdexcept>
#include <vector>

#include "DataDefinition/Replication/replicationstaticobject_groupeval.pb.h"
#include "DataDefinition/Replication/replicationstaticobject_policies.pb.h"
#include "DataDefinition/Replication/replicationstaticobject_staff.pb.h"
#include "DataDefinition/Replication/replicationstaticobject_staticgroups.pb.h"
#include "DataDefinition/StaticObject/staticobjecttype_proto.pb.h"
#include "database/dialect/SqlHelpers.h"
#include "database/replication/ReplicationCacheObject.h"
#include "database/replication/ReplicationCacheObjectGroup.h"
#include "database/replication/ReplicationCacheObjectPolicyRelation.h"
#include "database/replication/ReplicationCacheObjectStaffUserRelation.h"
#include "database/replication/ReplicationCacheObjectTrigger.h"
#include "database/replication/ReplicationNotFoundException.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "infrastructure/utilities/replication/StaticObjectFilter.h"
#include "infrastructure/utilities/replication/TransactionRecord.h"
#include "kernel/interfaces/ConfigEngineModuleResource.h"

namespace Brix::Database::Common
{

namespace
{

namespace Replication = Brix::Common::DataDefinition::Replication;
using Brix::Common::DataDefinition::StaticObject::StaticObjectType;
using Brix::Common::Replication::CStaticObjectFilter;
using Brix::Common::Replication::CTransactionRecord;
using Brix::Common::TraceLog::LoggerScope;
using Brix::Common::TraceLog::LoggersModuleState;

std::shared_ptr<spdlog::logger> Logger()
{
    return LoggersModuleState::GetLoggerForScope(LoggerScope::Replication);
}

// These types are filed in m_targets under the UUID that GetTargetUuid returns, not under their
// own. InsertObject and DropObject both branch on this answer. A relation type missing from the
// list would fall through to the IsBroadcast test and would not be filed under its target.
bool IsAssignment(std::int32_t type)
{
    switch (type)
    {
        case StaticObjectType::CLIENT_TASK_TO_STATIC_GROUP_RELATION:
        case StaticObjectType::CLIENT_TASK_TO_DYNAMIC_GROUP_RELATION:
        case StaticObjectType::CLIENT_TASK_TO_COMPUTER_RELATION:
        case StaticObjectType::POLICY_TO_STATIC_GROUP_RELATION:
        case StaticObjectType::POLICY_TO_DYNAMIC_GROUP_RELATION:
        case StaticObjectType::POLICY_TO_COMPUTER_RELATION:
        case StaticObjectType::POLICY_TO_STAFF_USER_RELATION:
        case StaticObjectType::POLICY_TO_STAFF_USER_GROUP_RELATION:
        case StaticObjectType::STAFF_USER_COMPUTER_RELATION:
            return true;
        default:
            return false;
    }
}

// Groups are filed under their own UUID and take part in the parent links. A computer or a staff
// user gives false here although AddOrUpdateObject wraps both in CReplicationCacheObjectGroup, so
// neither gets an entry in m_groupParents.
bool IsGroup(std::int32_t type)
{
    return type == StaticObjectType::STATIC_GROUP || type == StaticObjectType::DYNAMIC_GROUP ||
           type == StaticObjectType::STAFF_GROUP;
}

// Objects of registered types that are not bound to an assignment reach
// every computer.
bool IsBroadcast(std::int32_t type)
{
    // DropObject asks the filter again, so its answer for a type must stay the same while objects
    // of that type are cached; otherwise an entry would be left behind in m_broadcast.
    // Unregistered types that are cached anyway give false.
    const auto& filter = CStaticObjectFilter::Instance();
    return filter.IsRegistered(type) && !filter.IsAllowed(type);
}

// A number outside the enum gives an empty string, so callers can put the result into an error
// text without checking the type first.
std::string TypeName(std::int32_t type)
{
    return Brix::Common::DataDefinition::StaticObject::StaticObjectType_IsValid(type)
               ? Brix::Common::DataDefinition::StaticObject::StaticObjectType_Name(
                     static_cast<StaticObjectType>(type))
               : std::string();
}

}  // namespace

// Returns a reference into the object's transaction record. The UUID must not change while the
// object is in an index, because the container would then look for it in the wrong bucket.
const boost::uuids::uuid& CReplicationStaticObjectsCache::UuidKey::operator()(const ObjectPtr& object) const
{
    return object->GetTransactionRecord().GetObjectUuid();
}

// The key is a view of the object's hash bytes, not a copy, so those bytes must stay in place and
// unchanged for as long as the object is indexed.
std::string_view CReplicationStaticObjectsCache::HashKey::operator()(const ObjectPtr& object) const
{
    const auto& hash = object->GetHash();
    return std::string_view(hash.data(), hash.size());
}

boost::shared_ptr<CReplicationStaticObjectsCache> CReplicationStaticObjectsCache::Create(
    Account* account, const ConfigEngine& configEngine)
{
    // The constructor hands the account to the containers, which count what they allocate later;
    // the size of the cache object itself has to be added by hand in the next step.
    auto cache = boost::make_shared<CReplicationStaticObjectsCache>(account, configEngine);
    cache->RegisterSize(sizeof(CReplicationStaticObjectsCache));
    return cache;
}

// The account is kept as a plain pointer and is also held by the container allocators, so it must
// outlive the cache. m_account is needed again later, when AddToTarget builds new sets and
// GetPeerObjects builds its working set.
CReplicationStaticObjectsCache::CReplicationStaticObjectsCache(Account* account, ConfigEngine configEngine)
    : CAllocatorRegisterer(account),
      m_account(account),
      m_objects(ObjectIndex::ctor_args_list(), Allocator<ObjectPtr>(account)),
      m_deletions(0, UuidHash(), std::equal_to<boost::uuids::uuid>(),
                  Allocator<std::pair<const boost::uuids::uuid, std::int64_t>>(account)),
      m_broadcast(ObjectIndex::ctor_args_list(), Allocator<ObjectPtr>(account)),
      m_targets(0, UuidHash(), std::equal_to<boost::uuids::uuid>(),
                Allocator<std::pair<const boost::uuids::uuid, ObjectSet>>(account)),
      m_groupParents(0, UuidHash(), std::equal_to<boost::uuids::uuid>(),
                     Allocator<std::pair<const boost::uuids::uuid, boost::uuids::uuid>>(account)),
      m_dynamicGroups(0, UuidHash(), std::equal_to<boost::uuids::uuid>(),
                      Allocator<std::pair<const boost::uuids::uuid, boost::uuids::uuid>>(account)),
      m_typeCounts(std::less<std::int32_t>(),
                   Allocator<std::pair<const std::int32_t, std::int64_t>>(account)),
      m_computers(0, UuidHash(), std::equal_to<boost::uuids::uuid>(),
                  Allocator<std::pair<const boost::uuids::uuid, ComputerHierarchy>>(account)),
      m_configEngine(std::move(configEngine))
{
}

bool CReplicationStaticObjectsCache::IsReplicatedType(std::int32_t type) const
{
    if (m_replicateAllTypes)
        return true;
    // These four types are cached even when the filter does not know them, since groups and
    // computers supply the links that GetPeerTargets walks. Being cached does not mean being sent:
    // GetPeerObjects tests IsRegistered before it lists such an object.
    if (type == StaticObjectType::STATIC_GROUP || type == StaticObjectType::COMPUTER ||
        type == StaticObjectType::DYNAMIC_GROUP || type == StaticObjectType::STAFF_USER_COMPUTER_RELATION)
        return true;
    return CStaticObjectFilter::Instance().IsRegistered(type);
}

void CReplicationStaticObjectsCache::AddOrUpdateObject(const CStaticObjectChangeEntry& entry,
                                                       const google::protobuf::Message& data)
{
    const std::int32_t type = entry.change->object_type;
    // The message class is checked before the record is made or anything else happens.
    if (type == StaticObjectType::COMPUTER)
        static_cast<void>(dynamic_cast<const Replication::ReplicationComputerData&>(data));
    if (type == StaticObjectType::POLICY)
        static_cast<void>(dynamic_cast<const Replication::ReplicationPolicyData&>(data));

    const auto record = std::make_shared<CTransactionRecord>(entry.change);
    switch (type)
    {
        case StaticObjectType::STATIC_GROUP:
            InsertObject(MakeReplicationCacheObject<
                         CReplicationCacheObjectGroup<Replication::ReplicationStaticGroupData>>(
                m_account, record, data));
            break;
        case StaticObjectType::COMPUTER:
        {
            // The static_cast is sound because the dynamic_cast at the top of the method has
            // already thrown for any other message class.
            const auto& computer = static_cast<const Replication::ReplicationComputerData&>(data);
            const auto parent = DAL::OdbcOtl::ParseUuid(computer.parent_group().uuid());
            // The hierarchy is updated before the object is inserted, with the same transaction
            // id. The checks refuse only strictly newer knowledge, so a computer recorded here
            // with transaction 40 does not block its own object: 40 > 40 is false.
            UpdateComputerHierarchy(entry.change->object_uuid, parent,
                                    static_cast<std::int64_t>(entry.change->transaction_id));
            // InsertObject would accept a computer in any case, because IsReplicatedType is true
            // for COMPUTER. This test is what keeps computers out of m_objects when they serve the
            // hierarchy alone.
            if (m_replicateAllTypes || CStaticObjectFilter::Instance().IsRegistered(type))
                InsertObject(MakeReplicationCacheObject<
                             CReplicationCacheObjectGroup<Replication::ReplicationComputerData>>(
                    m_account, record, data));
            break;
        }
        case StaticObjectType::CLIENT_TASK_TO_STATIC_GROUP_RELATION:
        case StaticObjectType::CLIENT_TASK_TO_DYNAMIC_GROUP_RELATION:
        case StaticObjectType::CLIENT_TASK_TO_COMPUTER_RELATION:
            InsertObject(MakeReplicationCacheObject<CReplicationCacheObjectTrigger>(m_account, record, data));
            break;
        case StaticObjectType::DYNAMIC_GROUP:
            InsertObject(MakeReplicationCacheObject<
                         CReplicationCacheObjectGroup<Replication::ReplicationDynamicGroupData>>(
                m_account, record, data));
            break;
        case StaticObjectType::POLICY:
        {
            // The cache keeps the policy in the form the engine prepares for deployment.
            Replication::ReplicationPolicyData prepared(
                static_cast<const Replication::ReplicationPolicyData&>(data));
            const std::string deployed =
                m_configEngine->ProcessPolicyForDeploy(prepared.policy_data().data());
            prepared.mutable_policy_data()->set_data(deployed);
            InsertObject(
                MakeReplicationCacheObject<CReplicationCacheObjectGeneric>(m_account, record, prepared));
            break;
        }
        case StaticObjectType::POLICY_TO_STATIC_GROUP_RELATION:
        case StaticObjectType::POLICY_TO_DYNAMIC_GROUP_RELATION:
        case StaticObjectType::POLICY_TO_COMPUTER_RELATION:
        case StaticObjectType::POLICY_TO_STAFF_USER_RELATION:
        case StaticObjectType::POLICY_TO_STAFF_USER_GROUP_RELATION:
            InsertObject(
                MakeReplicationCacheObject<CReplicationCacheObjectPolicyRelation>(m_account, record, data));
            break;
        case StaticObjectType::STAFF_USER:
            InsertObject(MakeReplicationCacheObject<
                         CReplicationCacheObjectGroup<Replication::ReplicationStaffUserData>>(m_account,
                                                                                              record, data));
            break;
        case StaticObjectType::STAFF_GROUP:
            InsertObject(MakeReplicationCacheObject<
                         CReplicationCacheObjectGroup<Replication::ReplicationStaffGroupData>>(m_account,
                                                                                               record, data));
            break;
        case StaticObjectType::STAFF_USER_COMPUTER_RELATION:
            InsertObject(MakeReplicationCacheObject<CReplicationCacheObjectStaffUserRelation>(m_account,
                                                                                              record, data));
            break;
        // Types without special links need no class of their own. A type that is not replicated
        // also arrives here and is turned away later by InsertObject.
        default:
            InsertObject(MakeReplicationCacheObject<CReplicationCacheObjectGeneric>(m_account, record, data));
            break;
    }
}

void CReplicationStaticObjectsCache::RemoveObject(const CStaticObjectChangeEntry& entry)
{
    const auto& uuid = entry.change->object_uuid;
    const auto transactionId = static_cast<std::int64_t>(entry.change->transaction_id);
    // Uses the same check as an insertion, so a removal that arrives late cannot delete a newer
    // version.
    if (!IsTransactionAcceptable(uuid, transactionId))
        return;
    // For anything but a computer this finds nothing and does no harm. For a computer it must go,
    // or GetPeerTargets would still find its parent group.
    m_computers.erase(uuid);
    DropObject(uuid);
    // Must come after DropObject, which erases the deletion mark of the UUID it drops. The mark is
    // set even if the UUID was not cached: after a removal with transaction 200, a late change
    // with transaction 190 is refused instead of bringing the object back.
    m_deletions[uuid] = transactionId;
}

// Replaces the version of a UUID in one sequence: check the transaction, check the type, drop the
// old version, insert, count, then file by kind. Both checks stand before DropObject so that a
// refused change leaves the cache as it was.
void CReplicationStaticObjectsCache::InsertObject(const ObjectPtr& object)
{
    const auto& uuid = object->GetTransactionRecord().GetObjectUuid();
    const std::int32_t type = object->GetObjectType();
    if (!IsTransactionAcceptable(
            uuid, static_cast<std::int64_t>(object->GetTransactionRecord().GetTransactionId())))
        return;
    if (!IsReplicatedType(type))
        return;
    // The index is unique by UUID and would refuse the new version while the old one is present.
    // Dropping first also removes the old target and parent links, which may differ from the new
    // ones.
    DropObject(uuid);
    // Another UUID with the same identity hash keeps its place.
    if (!m_objects.insert(object).second)
        return;
    ++m_typeCounts[type];

    boost::uuids::uuid target{};
    if (IsAssignment(type))
    {
        // An assignment that reports no target stays in m_objects and can be found by hash, but is
        // not filed for any computer.
        if (object->GetTargetUuid(target))
            AddToTarget(target, object);
    }
    else if (IsGroup(type))
    {
        if (!object->GetTargetUuid(target))
            return;
        // Links the group upwards, from child to parent; GetPeerTargets follows these links from
        // the computer's own group.
        m_groupParents[uuid] = target;
        // Links in the other direction, from the parent to the dynamic group below it. It is a
        // multimap because one parent can have several dynamic groups.
        if (type == StaticObjectType::DYNAMIC_GROUP)
            m_dynamicGroups.emplace(target, uuid);
        // Filing the group under itself means that a computer whose target set holds this group
        // also gets the group's own record.
        AddToTarget(uuid, object);
    }
    else if (IsBroadcast(type))
    {
        m_broadcast.insert(object);
    }
}

// The mirror of InsertObject, taking its branches in the same order. The links are found again
// from the stored object, not from the new version, so an assignment moved from one target to
// another is taken off the old one.
void CReplicationStaticObjectsCache::DropObject(const boost::uuids::uuid& uuid)
{
    const auto found = m_objects.find(uuid);
    if (found == m_objects.end())
        return;
    // Copies the pointer so that the object outlives its removal from m_objects; its type and
    // target are still needed to undo the links.
    const ObjectPtr object = *found;
    const std::int32_t type = object->GetObjectType();
    // The count may reach zero, but its entry stays in the map, so the type is still reported with
    // the number 0.
    --m_typeCounts[type];
    m_objects.erase(found);
    // An older deletion mark is no longer needed for a UUID that had been cached again.
    // RemoveObject writes its new mark after this call.
    m_deletions.erase(uuid);

    boost::uuids::uuid target{};
    if (IsAssignment(type))
    {
        if (object->GetTargetUuid(target))
            RemoveFromTarget(target, object);
    }
    else if (IsGroup(type))
    {
        m_groupParents.erase(uuid);
        RemoveFromTarget(uuid, object);
        if (object->GetTargetUuid(target))
        {
            // All dynamic groups below the same parent share this key, so the range is searched
            // for the one pair that names this group. Erasing by key would cut off its siblings
            // too.
            auto [first, last] = m_dynamicGroups.equal_range(target);
            for (; first != last; ++first)
            {
                if (first->second == uuid)
                {
                    m_dynamicGroups.erase(first);
                    // Leaving at once is required: the erased iterator must not be incremented,
                    // and the group has a single pair to remove.
                    break;
                }
            }
        }
    }
    else if (IsBroadcast(type))
    {
        m_broadcast.erase(uuid);
    }
}

void CReplicationStaticObjectsCache::AddToTarget(const boost::uuids::uuid& target, const ObjectPtr& object)
{
    auto found = m_targets.find(target);
    // The set is constructed explicitly to give it an allocator bound to the account, so that its
    // nodes are counted like the rest of the cache.
    if (found == m_targets.end())
        found =
            m_targets
                .emplace(target, ObjectSet(boost::owner_less<ObjectPtr>(), Allocator<ObjectPtr>(m_account)))
                .first;
    found->second.insert(object);
}

void CReplicationStaticObjectsCache::RemoveFromTarget(const boost::uuids::uuid& target,
                                                      const ObjectPtr& object)
{
    const auto found = m_targets.find(target);
    if (found == m_targets.end())
        return;
    // The set orders pointers by ownership, so the object passed in must share its control block
    // with the one that was added. DropObject ensures this by taking it from m_objects.
    found->second.erase(object);
    // Removes a set once it is empty, so that the map does not grow with targets that no longer
    // have anything assigned.
    if (found->second.empty())
        m_targets.erase(found);
}

// Compares the change with three sources: the deletion mark, the computer hierarchy and the cached
// object. Each refuses only a strictly newer transaction. With a deletion at 120, a change at 119
// is refused and one at 120 passes, which allows the same change to be applied again.
bool CReplicationStaticObjectsCache::IsTransactionAcceptable(const boost::uuids::uuid& uuid,
                                                             std::int64_t transactionId) const
{
    if (const auto deletion = m_deletions.find(uuid);
        deletion != m_deletions.end() && deletion->second > transactionId)
    {
        Logger()->error(
            "CReplicationStaticObjectsCache: for object [{}] found deletion with transaction [{}] that is "
            "newer that "
            "current transaction [{}]",
            boost::uuids::to_string(uuid), deletion->second, transactionId);
        return false;
    }
    // Needed besides the object check below, because a computer of an unregistered type is present
    // in m_computers but not in m_objects.
    if (const auto computer = m_computers.find(uuid);
        computer != m_computers.end() && computer->second.transactionId > transactionId)
    {
        Logger()->error(
            "CReplicationStaticObjectsCache: for object [{}] found computer hierarchy with transaction [{}] "
            "that is "
            "newer that current transaction [{}]",
            boost::uuids::to_string(uuid), computer->second.transactionId, transactionId);
        return false;
    }
    if (const auto present = m_objects.find(uuid); present != m_objects.end())
    {
        const auto presentId =
            static_cast<std::int64_t>((*present)->GetTransactionRecord().GetTransactionId());
        if (presentId > transactionId)
        {
            Logger()->error(
                "CReplicationStaticObjectsCache: for object [{}] found present transaction [{}] that is "
                "newer that "
                "current transaction [{}]",
                boost::uuids::to_string(uuid), presentId, transactionId);
            return false;
        }
    }
    return true;
}

void CReplicationStaticObjectsCache::UpdateComputerHierarchy(const boost::uuids::uuid& computer,
                                                             const boost::uuids::uuid& parent,
                                                             std::int64_t transactionId)
{
    // Checks for itself because it runs before InsertObject; otherwise a late change could put a
    // computer back under its former group.
    if (IsTransactionAcceptable(computer, transactionId))
        m_computers[computer] = ComputerHierarchy{computer, parent, transactionId};
}

// Fills the set of UUIDs whose filed objects concern the computer. It first climbs from the
// computer's group through m_groupParents, then descends from what it has found through
// m_dynamicGroups. The result may contain UUIDs with nothing filed under them; GetPeerObjects
// skips those.
void CReplicationStaticObjectsCache::GetPeerTargets(const boost::uuids::uuid& computer,
                                                    UuidSet& targets) const
{
    targets.clear();
    targets.insert(computer);
    const auto found = m_computers.find(computer);
    if (found == m_computers.end())
    {
        Logger()->warn("GetPeerTargets: computer not found: {}", boost::uuids::to_string(computer));
        // An unknown computer is no error: the set holds its own UUID, so it still receives direct
        // assignments and the objects meant for all computers.
        return;
    }
    boost::uuids::uuid group = found->second.parent;
    targets.insert(group);
    for (auto parent = m_groupParents.find(group); parent != m_groupParents.end();
         parent = m_groupParents.find(group))
    {
        targets.insert(group);
        group = parent->second;
        // A damaged hierarchy that leads back to a visited group ends the walk.
        if (targets.count(group) != 0 && m_groupParents.count(group) != 0)
        {
            Logger()->error("GetPeerTargets: group hierarchy of computer {} has a cycle at group {}",
                            boost::uuids::to_string(computer), boost::uuids::to_string(group));
            break;
        }
    }

    // Works on a copy because inserting into the hash set while iterating over it could invalidate
    // the iterators.
    std::vector<boost::uuids::uuid> pending(targets.begin(), targets.end());
    while (!pending.empty())
    {
        const boost::uuids::uuid uuid = pending.back();
        pending.pop_back();
        auto [first, last] = m_dynamicGroups.equal_range(uuid);
        for (; first != last; ++first)
        {
            // A group is queued only when it is new to the set, so each is expanded once and the
            // loop ends even if links repeat. With D1 below S and D2 below D1, S brings in D1 and
            // D1 brings in D2. Whether the computer is a member of a dynamic group is not tested
            // here.
            if (targets.insert(first->second).second)
                pending.push_back(first->second);
        }
    }
}

boost::shared_ptr<CReplicationStaticObjectsCache::RecordList> CReplicationStaticObjectsCache::GetPeerObjects(
    const boost::uuids::uuid& computer) const
{
    auto result = boost::make_shared<RecordList>();
    UuidSet targets(0, UuidHash(), std::equal_to<boost::uuids::uuid>(),
                    Allocator<boost::uuids::uuid>(m_account));
    GetPeerTargets(computer, targets);
    const auto& filter = CStaticObjectFilter::Instance();
    // Raw pointers suffice because m_objects keeps the dependencies alive during the query. The
    // set prevents a policy shared by three assignments from being listed three times.
    std::set<const IReplicationCacheObject*> added;
    for (const auto& target : targets)
    {
        const auto entry = m_targets.find(target);
        if (entry == m_targets.end())
            continue;
        for (const auto& object : entry->second)
        {
            // An unregistered object is left out of the result, yet its dependencies are still
            // followed below.
            if (filter.IsRegistered(object->GetObjectType()))
                result->push_back(object->GetTransactionRecordPtr());
            // Goes one level deep: the dependencies of a dependency are not looked up.
            for (const auto& dependency : object->GetDependencies())
            {
                const auto found = m_objects.find(dependency);
                if (found == m_objects.end())
                {
                    // Fails the whole query instead of returning an incomplete list. Insertion
                    // does not check dependencies, so this is where a missing one shows up.
                    throw std::runtime_error(
                        "CReplicationStaticObjectsCache: Object '" +
                        boost::uuids::to_string(object->GetTransactionRecord().GetObjectUuid()) + "' (" +
                        TypeName(object->GetObjectType()) + ")  is missing dependent object '" +
                        boost::uuids::to_string(dependency) + "'");
                }
                if (filter.IsRegistered((*found)->GetObjectType()) && added.insert(found->get()).second)
                    result->push_back((*found)->GetTransactionRecordPtr());
            }
        }
    }
    // No filter test is needed, because IsBroadcast has already required a registered type at
    // insertion.
    for (const auto& object : m_broadcast)
        result->push_back(object->GetTransactionRecordPtr());
    return result;
}

CReplicationStaticObjectsCache::ObjectPtr CReplicationStaticObjectsCache::GetObjectByIdentityHash(
    const std::string& hash) const
{
    // Index 1 is the one keyed by identity hash. The lookup takes a view, so the argument must
    // hold the same raw bytes that GetHash yields.
    const auto& byHash = m_objects.get<1>();
    const auto found = byHash.find(std::string_view(hash));
    if (found == byHash.end())
        throw Brix::Common::Database::CReplicationNotFoundException(
            Brix::Common::Database::CReplicationNotFoundException::IdentityHash{hash});
    return *found;
}

boost::shared_ptr<CReplicationStaticObjectsCache::RecordList> CReplicationStaticObjectsCache::GetAllObjects()
    const
{
    auto result = boost::make_shared<RecordList>();
    // Lists the cached objects without asking the filter, so unregistered types kept for the
    // hierarchy are included. The order is that of a hash index and must not be relied on.
    for (const auto& object : m_objects)
        result->push_back(object->GetTransactionRecordPtr());
    return result;
}

}  // namespace Brix::Database::Common
