/*
 * Brings the staff groups and users below a root group in line with a tree of source items. The
 * public entry point checks the handling codes, then runs the whole pass inside one operation
 * frame, with a new synchronization object for each attempt. The pass goes through the source
 * level by level, matching groups by name under their parent and users by SID, and notes the names
 * it has seen. Those notes then decide what the removal step takes away, so removal can start only
 * after the last level. Newly created users are appended to the caller's list, which is cut back
 * when an attempt fails.
 */
#include <google/protobuf/util/message_differencer.h>

#include <boost/uuid/uuid_io.hpp>
#include <deque>
#include <set>
#include <stdexcept>
#include <utility>

#include "DataDefinition/Task/Server/staffthirdpartyresourcesynchronization_proto.pb.h"
#include "DataDefinition/Users/collisionhandling_proto.pb.h"
#include "DataDefinition/Users/useroperationresult_proto.pb.h"
#include "database/dialect/SqlHelpers.h"
#include "database/hierarchy/CaseInsensitiveLess.h"
#include "database/mappers/RecordBatch.h"
#include "database/mappers/usergroups/UserGroupsManagementMapper.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using Mapper = CUserGroupsManagementMapper;
using Modifier = CStaffUserGroupHierarchy::CUniqueModifier;
using Item = Brix::Common::Database::IUserGroupsManagementMapper::CSynchronizationItem;
using ItemPtr = std::shared_ptr<Item>;
using UserItem = Brix::Common::Database::IUserGroupsManagementMapper::CSynchronizationItemUser;
using GroupItem = Brix::Common::Database::IUserGroupsManagementMapper::CSynchronizationItemGroup;
using Extinction = Brix::Common::DataDefinition::Task::Server::StaffThirdPartyResourceSynchronization;
namespace Users = Brix::Common::DataDefinition::Users;

/// Items of one level of the source with the uuid text of the group that is
/// to hold each.
using Level = std::vector<std::pair<ItemPtr, std::string>>;
/// Parent group uuid text → the names the source lists below it, ignoring case.
using SeenNames = std::map<std::string, std::set<std::string, CCaseInsensitiveLess>>;

bool IsCollisionHandling(std::int32_t code)
{
    return code == Users::SKIP || code == Users::OVERWRITE;
}

bool IsExtinctionHandling(std::int32_t code)
{
    return code == Extinction::REMOVE || code == Extinction::SKIP;
}

/// The index with equal SIDs in the order of their users' uuid texts, so
/// that the user matched first among several of one SID does not depend on
/// the order of the hierarchy's hash maps.
Modifier::SidIndex InUuidOrder(const Modifier::SidIndex& filled)
{
    Modifier::SidIndex index;
    for (const auto& entry : filled.get<Modifier::ByUuid>())
        index.insert(entry);
    return index;
}

// A parent that is missing from the map had nothing listed below it, so any name under it counts
// as not seen. A source group without children therefore makes all users stored in the matching
// group candidates for removal.
bool Seen(const SeenNames& seen, const std::string& parent, const std::string& name)
{
    const auto names = seen.find(parent);
    return names != seen.end() && names->second.count(name) != 0;
}

/// A stored staff user that already holds what the source says of it.
bool IsUnchanged(const CStaffUser& stored, const CStaffUser& source)
{
    // Names are compared exactly here, unlike the lookups by name that ignore case: a change from
    // "anna" to "Anna" is a difference and gets written. A different parent also counts, which is
    // how a user moved in the source is noticed. The uuid, id and guard are left out because the
    // source object does not have them yet.
    return stored.SID == source.SID && stored.name == source.name &&
           stored.description == source.description && stored.parentUuid == source.parentUuid &&
           google::protobuf::util::MessageDifferencer::Equals(stored.data, source.data);
}

/// One run of the synchronization inside one attempt of the operation frame:
/// mirrors the items below the root group, level by level, then removes
/// what the source no longer lists when asked to. All of its state is local
/// to the attempt.
class CTreeSynchronization
{
public:
    // The strings, the modifier, the work and the output list are kept as references, so the
    // object must not outlive the attempt that created it. The two extinction codes are reduced to
    // flags, since the rest of the run only asks whether to remove.
    CTreeSynchronization(Modifier& modifier, CTransactionWork& work, const std::string& actingUser,
                         const std::string& rootGroup, std::int32_t collisionHandling,
                         std::int32_t userExtinctionHandling, std::int32_t groupExtinctionHandling,
                         Mapper::CreatedUsers& created)
        : m_modifier(modifier),
          m_work(work),
          m_actingUser(actingUser),
          m_rootGroup(rootGroup),
          m_collisionHandling(collisionHandling),
          m_removeUsers(userExtinctionHandling == Extinction::REMOVE),
          m_removeGroups(groupExtinctionHandling == Extinction::REMOVE),
          m_created(created)
    {
    }

    void Run(const Mapper::SynchronizationItems& items, bool restricted)
    {
        // The acting user's right is checked on the root before any index is built or anything is
        // written.
        m_modifier.AuthorizeUser(m_actingUser, m_rootGroup, true, true);

        Level level;
        for (const auto& item : items)
            level.emplace_back(item, m_rootGroup);
        // The index decides which stored users a SID can match. In a restricted run it is built
        // from the root's subtree, so a user with the same SID elsewhere is not matched and the
        // source user goes on to CreateUser. Otherwise the index is filled without naming a group,
        // and a match that sits under another parent can be moved to the place the source gives
        // it.
        if (restricted)
            m_sids = InUuidOrder(m_modifier.BuildSidIndexForSubtree(m_rootGroup));
        else
        {
            Modifier::SidIndex filled;
            m_modifier.FillSidIndex(filled);
            m_sids = InUuidOrder(filled);
        }
        m_modifier.BuildChildNameMaps(m_groupNames, m_userNames);

        // Going level by level ensures that a parent group has its uuid before its children are
        // handled. With root R, group A in R and user u in A, the first round handles A and queues
        // u with A's uuid, the second handles u, and the third finds the level empty.
        while (!level.empty())
        {
            Level next;
            for (const auto& [item, parent] : level)
            {
                // The casts are unchecked, so IsGroup has to agree with the real type of the item.
                if (item->IsGroup())
                    MirrorGroup(static_cast<const GroupItem&>(*item), parent, next);
                else
                    MirrorUser(static_cast<const UserItem&>(*item), parent);
            }
            level = std::move(next);
        }

        // The seen names are complete only now; removing earlier would take away entries that a
        // later level still lists.
        if (m_removeUsers || m_removeGroups)
            RemoveExtinct();
    }

private:
    void MirrorGroup(const GroupItem& item, const std::string& parent, Level& next)
    {
        const std::string& name = item.staticObjectData.name();
        // Noted before the lookup, so that reused and newly created groups alike are kept by the
        // removal step.
        m_seenGroups[parent].insert(name);

        // A group of that name (ignoring case) is reused as it stands; the
        // map is not updated during the pass, so two source groups of one
        // name are both created.
        CStaffUserGroupHierarchy::GroupPtr group;
        if (const auto existing = FindChild(m_groupNames, parent, name))
            group = m_modifier.CopyUserGroup(*existing);
        // The group is null when no name matched and also when the copy came back empty; both
        // cases lead to creation.
        if (!group)
        {
            group = std::make_shared<CStaffUserGroup>();
            group->name = name;
            group->description = item.staticObjectData.description();
            group->data = item.userGroupData;
            group->parentUuid = ParseUuid(parent);
            m_modifier.CreateGroup(m_work, m_actingUser, group, true);
        }

        // For a new group the uuid is read only after CreateGroup, because the children are queued
        // under it.
        const std::string uuid = boost::uuids::to_string(group->uuid);
        for (const auto& child : item.children)
            next.emplace_back(child, uuid);
    }

    void MirrorUser(const UserItem& item, const std::string& parent)
    {
        const std::string& name = item.staticObjectData.name();
        const std::string& sid = item.userData.sid();

        CStaffUserGroupHierarchy::MemberPtr candidate;
        // A user without a SID is not matched at all, since an empty key could tie together
        // unrelated users; it goes straight to CreateUser.
        if (!sid.empty())
        {
            const auto match = m_sids.get<Modifier::BySid>().find(sid);
            if (match != m_sids.get<Modifier::BySid>().end())
                candidate = m_modifier.CopyUser(match->uuid);
        }
        // Skipping leaves a user known by SID where it is; the name is seen
        // in its own group.
        if (candidate && m_collisionHandling == Users::SKIP)
        {
            m_seenUsers[boost::uuids::to_string(candidate->parentUuid)].insert(name);
            return;
        }
        // Noted before anything is stored, so a name that CreateUser turns down still protects the
        // user of that name already in the group from removal.
        m_seenUsers[parent].insert(name);

        // The source's view goes into a separate object, leaving the stored copy intact for the
        // comparison that follows.
        auto user = std::make_shared<CStaffUser>();
        user->name = name;
        user->description = item.staticObjectData.description();
        user->data = item.userData;
        user->SID = sid;
        user->parentUuid = ParseUuid(parent);

        if (candidate)
        {
            // Returning here avoids a needless write for users that are already up to date, which
            // matters when the same source is synchronized repeatedly.
            if (IsUnchanged(*candidate, *user))
                return;
            // The new object takes over the identity of the stored user, so that the change
            // applies to that user and not to a new one. parentUuid already names the group the
            // source wants, while parentId still comes from the stored record.
            user->uuid = candidate->uuid;
            user->id = candidate->id;
            user->guard = candidate->guard;
            user->parentId = candidate->parentId;
            m_modifier.ModifyUser(m_work, m_actingUser, candidate->guard, user);
            auto& bySid = m_sids.get<Modifier::BySid>();
            // Erasing by SID drops all entries with that SID, not just this user's. If U1 and U2
            // share a SID and U1 was matched, only U1 is put back, so a later item with that SID
            // finds U1 again.
            bySid.erase(sid);
            m_sids.insert({boost::uuids::to_string(user->uuid), sid});
            return;
        }

        std::vector<std::string> duplicates;
        // With any result other than USER_ADDED the user is neither reported as created nor added
        // to the index.
        if (m_modifier.CreateUser(m_work, m_actingUser, user, m_collisionHandling, duplicates) !=
            Users::USER_ADDED)
            return;
        auto created = std::make_shared<Brix::Common::Message::Users::CCreatedUsers>();
        created->SetResult(Users::USER_ADDED);
        Mapper::StaticObjectIdentification identification;
        user->WriteUuidTo(identification);
        created->SetStaticObjectIdentification(identification);
        created->SetStaticObjectData(item.staticObjectData);
        created->SetUserData(item.userData);
        m_created.push_back(created);
        const std::string uuid = boost::uuids::to_string(user->uuid);
        // A later item of the same run with this SID now finds the new user: it is then left alone
        // under SKIP and compared and updated under OVERWRITE. The check on the uuid avoids a
        // second entry for one user.
        if (!user->SID.empty() && m_sids.get<Modifier::ByUuid>().count(uuid) == 0)
            m_sids.insert({uuid, user->SID});
    }

    /// Removes the users and groups below the root (never the root) whose
    /// names the source did not list under their parent: the users in one
    /// batch, the groups with their subtrees.
    void RemoveExtinct()
    {
        // The maps built before the pass do not know the groups and users it created or moved, so
        // they are built again before the walk.
        m_modifier.BuildChildNameMaps(m_groupNames, m_userNames);

        // Candidates are collected first and removed afterwards, so the walk sees one consistent
        // picture of the tree.
        std::vector<std::string> userCandidates;
        std::vector<std::string> groupCandidates;
        std::deque<std::string> queue{m_rootGroup};
        while (!queue.empty())
        {
            const std::string group = std::move(queue.front());
            queue.pop_front();
            if (const auto users = m_userNames.find(group); m_removeUsers && users != m_userNames.end())
                for (const auto& [name, uuid] : users->second)
                    if (!Seen(m_seenUsers, group, name))
                        userCandidates.push_back(uuid);
            if (const auto children = m_groupNames.find(group); children != m_groupNames.end())
                for (const auto& [name, uuid] : children->second)
                {
                    // Groups are walked whether or not they are seen or may be removed. With users
                    // set to REMOVE and groups to SKIP, a group the source does not list stays,
                    // but its users become candidates because no names were noted under its uuid.
                    queue.push_back(uuid);
                    if (m_removeGroups && !Seen(m_seenGroups, group, name))
                        groupCandidates.push_back(uuid);
                }
        }

        CPendingNotification batch(m_work, m_actingUser);
        // Users go before groups, so those removed here are no longer in a group when its subtree
        // is taken out below.
        for (const auto& uuid : userCandidates)
            if (const auto user = m_modifier.CopyUser(uuid))
                RemoveUser(user, batch);
        for (const auto& uuid : groupCandidates)
        {
            // A group below a removed one went with it.
            const auto group = m_modifier.CopyUserGroup(uuid);
            if (!group)
                continue;
            std::vector<CStaffUserGroupHierarchy::GroupPtr> groups;
            std::vector<CStaffUserGroupHierarchy::MemberPtr> users;
            m_modifier.RemoveGroup(group, -1, groups, users);
            // Users that were still inside a removed group go with it, even when user extinction
            // is set to SKIP; that setting only stops users from being picked on their own.
            for (const auto& user : users)
                RemoveUser(user, batch);
            for (const auto& removed : groups)
                removed->Store(m_work, m_actingUser, -1);
        }
        // Users from both loops share this batch, so it is sent once, after the last group has
        // been handled.
        batch.Send();
    }

    void RemoveUser(const CStaffUserGroupHierarchy::MemberPtr& user, CPendingNotification& batch)
    {
        m_modifier.RemoveUser(user);
        batch.Add(*user, -1);
    }

    // Returns null both for an unknown parent and for an unknown name. The pointer leads into the
    // map and is valid only while that entry stays, so callers use it at once.
    static const std::string* FindChild(const Modifier::ChildNameMap& map, const std::string& parent,
                                        const std::string& name)
    {
        const auto children = map.find(parent);
        if (children == map.end())
            return nullptr;
        const auto child = children->second.find(name);
        return child == children->second.end() ? nullptr : &child->second;
    }

    Modifier& m_modifier;
    CTransactionWork& m_work;
    const std::string& m_actingUser;
    const std::string& m_rootGroup;
    std::int32_t m_collisionHandling;
    bool m_removeUsers;
    bool m_removeGroups;
    Mapper::CreatedUsers& m_created;

    // The SID index is kept up to date during the pass, whereas the two name maps describe the
    // tree as it was when they were last built.
    Modifier::SidIndex m_sids;
    Modifier::ChildNameMap m_groupNames;
    Modifier::ChildNameMap m_userNames;
    SeenNames m_seenGroups;
    SeenNames m_seenUsers;
};

}  // namespace

void Mapper::SynchronizeUserGroups(IAuditLog* auditLog, const std::string& actingUser,
                                   const SynchronizationItems& items, const std::string& rootGroup,
                                   std::int32_t collisionHandling, std::int32_t userExtinctionHandling,
                                   std::int32_t groupExtinctionHandling, CreatedUsers& created)
{
    SynchronizeUserGroups(auditLog, actingUser, items, rootGroup, collisionHandling, userExtinctionHandling,
                          groupExtinctionHandling, created, false);
}

void Mapper::SynchronizeUserGroups(IAuditLog* auditLog, const std::string& actingUser,
                                   const SynchronizationItems& items, const std::string& rootGroup,
                                   std::int32_t collisionHandling, std::int32_t userExtinctionHandling,
                                   std::int32_t groupExtinctionHandling, CreatedUsers& created,
                                   bool restricted)
{
    // The three codes are checked before the frame opens, so an unknown one fails without a
    // transaction and leaves the output list untouched.
    if (!IsCollisionHandling(collisionHandling))
        throw std::runtime_error("SynchronizeUserGrous: unknown colision handling");
    if (!IsExtinctionHandling(groupExtinctionHandling))
        throw std::runtime_error("SynchronizeUserGrous: unknown group extinction handling");
    if (!IsExtinctionHandling(userExtinctionHandling))
        throw std::runtime_error("SynchronizeUserGrous: unknown user extinction handling");

    // The notifications name stored users only: a repeated attempt starts
    // over, and a failed run, whose work rolled back, reports none.
    OutputMark<CreatedUsers> mark(created);
    FrameOptions options;
    options.auditLog = auditLog;
    try
    {
        RunFrame(options,
                 [&](FrameContext& frame)
                 {
                     // If the caller's list held 2 entries and a failed attempt added 5, this cuts
                     // it back to 2 before the next attempt adds its own.
                     mark.Restore();
                     CTreeSynchronization run(*frame.staff, frame.work, actingUser, rootGroup,
                                              collisionHandling, userExtinctionHandling,
                                              groupExtinctionHandling, created);
                     run.Run(items, restricted);
                 });
    }
    catch (...)
    {
        // The restore inside the step does not cover the last attempt, which may fail in the step
        // or at the commit after it.
        mark.Restore();
        throw;
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
