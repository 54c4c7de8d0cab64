#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <boost/multi_index/member.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index/tag.hpp>
#include <boost/multi_index_container.hpp>

#include "database/hierarchy/CaseInsensitiveLess.h"
#include "database/staff/StaffUserGroupHierarchy.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Common::DataDefinition::StaticObject
{
class StaticObjectIdentification;
}
namespace Brix::Common::DataDefinition::Common
{
class Uuid;
}
namespace Brix::Common::Message::Users
{
class CRelationOperationResult;
}
namespace Brix::Common::Module
{
class IAuditLog;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

class CComputer;
class CHierarchyMap;

/// Exclusive use of the staff user group hierarchy, loaded and current, for
/// one operation: holds `hierarchyMutex` from construction to destruction
/// (waiting without a time limit) and changes the live tree. The caller
/// registers the invalidator in its transaction work before the first
/// change, so that a work that does not commit has the tree reloaded. Lives
/// on the stack of one operation; the lock is not recursive, so its holder
/// must not call the hierarchy's own locking operations.
class CStaffUserGroupHierarchy::CUniqueModifier
{
public:
    /// Marks the tree (or the console users' part) for reloading when the
    /// work it is registered in ends without a commit.
    class CInvalidator : public ITransactionCallback
    {
    public:
        CInvalidator(CStaffUserGroupHierarchy& hierarchy, bool usersChange)
            : hierarchy(&hierarchy), usersChange(usersChange)
        {
        }

        void BeforeCommit(CTransactionWork&) override {}
        void AfterCommit() override {}
        void AfterRollback() override;

        CStaffUserGroupHierarchy* hierarchy;
        bool usersChange;
    };

    static constexpr const char* kHierarchyInvalidatorName =
        "CUniqueModifier::CInvalidator,StaffHierarchyChange";
    static constexpr const char* kUsersInvalidatorName = "CUniqueModifier::CInvalidator,StaffUsersChange";

    /// One staff user's SID, ordered by its uuid text (unique) and by SID
    /// (equal SIDs in insertion order).
    struct SidEntry
    {
        std::string uuid;
        std::string SID;
    };
    struct ByUuid
    {
    };
    struct BySid
    {
    };
    using SidIndex = boost::multi_index_container<
        SidEntry, boost::multi_index::indexed_by<
                      boost::multi_index::ordered_unique<
                          boost::multi_index::tag<ByUuid>,
                          boost::multi_index::member<SidEntry, std::string, &SidEntry::uuid>>,
                      boost::multi_index::ordered_non_unique<
                          boost::multi_index::tag<BySid>,
                          boost::multi_index::member<SidEntry, std::string, &SidEntry::SID>>>>;
    /// Parent group uuid text → (child name, ignoring case → child uuid text).
    using ChildNameMap = std::map<std::string, std::map<std::string, std::string, CCaseInsensitiveLess>>;

    /// Takes the lock and loads the hierarchy when it is marked; a failed
    /// load releases the lock and passes on.
    explicit CUniqueModifier(CStaffUserGroupHierarchy& hierarchy);
    CUniqueModifier(const CUniqueModifier&) = delete;
    CUniqueModifier& operator=(const CUniqueModifier&) = delete;
    ~CUniqueModifier() = default;

    /// Releases the lock before the end of the operation; once only.
    void Release();

    /// Register a new invalidator of the tree (or of the console users'
    /// part) in the work; a second one of the same name in a work fails.
    void RegisterHierarchyInvalidator(CTransactionWork& work);
    void RegisterUsersInvalidator(CTransactionWork& work);

    // ---- Authorization ----

    /// The tree walk's answer; throws only for an unknown console user.
    bool IsUserAuthorized(const std::string& user, const std::string& object, bool read, bool write);
    /// Throws a security exception naming the request when the walk says no.
    void AuthorizeUser(const std::string& user, const std::string& object, bool read, bool write);
    /// Adds the uuid text of each listed staff user's group.
    void GetGroupsForUserList(
        const std::vector<Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification>& list,
        std::set<std::string>& groups);

    // ---- Name maps and SID index ----

    /// Every group under its parent and every staff user under its group.
    void BuildChildNameMaps(ChildNameMap& groupNames, ChildNameMap& userNames);
    /// Every staff user with a SID.
    void FillSidIndex(SidIndex& index);
    /// The staff users with a SID in the group and below it; empty for a
    /// group the hierarchy does not hold.
    SidIndex BuildSidIndexForSubtree(const std::string& rootGroup);

    // ---- Reads, user changes and removal ----
    //
    // Uuid texts are parsed (the empty text is the nil uuid); a malformed
    // text throws the parser's error. Lists are appended to and receive the
    // stored records, which the caller reads while it holds the modifier and
    // never changes.

    /// The staff user as its row reads in the work, with its group's uuid
    /// taken from the tree by the group's id; empty when the tree holds no
    /// such user or the row is missing or removed. The caller owns it.
    MemberPtr LoadUser(const std::string& user, CTransactionWork& work);
    /// A copy of the stored record, sharing nothing with the tree; empty for
    /// an unknown uuid.
    MemberPtr CopyUser(const std::string& user);
    GroupPtr CopyUserGroup(const std::string& group);
    /// The group's child groups; throws "GetChildGroupsByParent: Group was
    /// not found" for an unknown group.
    void GetChildGroupsByParent(const std::string& group, std::vector<GroupPtr>& children);
    /// Every group below the group, the groups below each child before that
    /// child (for A with A1 and A2, and B: A1, A2, A, B).
    void GetChildGroupsByParentRecursive(const std::string& group, std::vector<GroupPtr>& descendants);
    /// The group's staff users; throws "GetUsersByParentGroup: Group was not
    /// found" for an unknown group.
    void GetUsersByParentGroup(const std::string& group, std::vector<MemberPtr>& users);
    /// The staff users of the group, then those of every group below it in
    /// the order of GetChildGroupsByParentRecursive.
    void GetUsersByParentGroupRecursive(const std::string& group, std::vector<MemberPtr>& users);
    /// The stored child group of exactly that name (case included), or empty.
    GroupPtr FindChildGroupByName(const std::string& parent, const std::string& name);
    /// Stores the changed record of a staff user of the tree, which may name
    /// another group, and puts a copy of it in the tree in place of the old
    /// one. Another user of the same identity in the target group refuses the
    /// change: with `stored` given it is set to false and nothing changes,
    /// otherwise a localized exception names the clash ("ModifyUser: user
    /// with same SID already exists", or "... same name ..."). `stored` is
    /// set to true otherwise. A failing store leaves the user out of the tree
    /// until the work's rollback reloads it.
    void ModifyUser(CTransactionWork& work, const std::string& actingUser, std::int64_t versionGuard,
                    const MemberPtr& user, bool* stored = nullptr);
    /// Marks the caller's record removed and takes the user out of the tree
    /// and its placeholder cache; the caller then stores the record.
    void RemoveUser(const MemberPtr& user);
    /// Hands fresh console user records to the tree.
    void UpdateUsers(const std::vector<UserPtr>& users);

    // ---- Relations to computers ----
    //
    // Assignments of staff users to computers, read from and written to the
    // database inside the caller's work; nothing of them is kept in memory.
    // Each processed item appends one result, in request order, with its
    // request index and a UserOperationResult code; a refused staff user
    // (the acting user needs read and write on it) is reported in its result.
    // A version guard of 0 or more refuses objects whose guard is newer
    // (CVersionConflictException). Every change writes an audit entry when
    // an audit log is given.

    using RelationResults =
        std::vector<std::shared_ptr<Brix::Common::Message::Users::CRelationOperationResult>>;
    using UuidList = std::vector<Brix::Common::DataDefinition::Common::Uuid>;

    /// Assigns the staff users to the computer that the caller looked up
    /// (after checking the acting user's use right on it). An unknown staff
    /// user fails the whole operation.
    void AddUsersToComputer(Brix::Common::Module::IAuditLog* auditLog, const UuidList& userUuids,
                            const std::string& actingUser, std::int64_t versionGuard,
                            const std::shared_ptr<CComputer>& computer, CTransactionWork& work,
                            RelationResults& results);
    /// Assigns the computers to the staff user that the caller loaded from
    /// the database. The computers are looked up in a unique modifier of the
    /// group hierarchy ("Add computers to user") that is registered in the
    /// work and held until the work ends (one per work): the acting user
    /// needs the use right on every computer, and an unknown computer fails
    /// the whole operation.
    void AddComputersToUser(Brix::Common::Module::IAuditLog* auditLog, const UuidList& computerUuids,
                            const std::string& actingUser, std::int64_t versionGuard, const MemberPtr& user,
                            CTransactionWork& work, RelationResults& results, CHierarchyMap& groupHierarchy);
    /// Deletes the assignments of the staff users to the computer; a user
    /// without one is reported, an unknown staff user fails the whole
    /// operation.
    void RemoveUsersFromComputer(Brix::Common::Module::IAuditLog* auditLog, const UuidList& userUuids,
                                 const std::string& actingUser, std::int64_t versionGuard,
                                 const std::shared_ptr<CComputer>& computer, CTransactionWork& work,
                                 RelationResults& results);

    // ---- Group creation, change and removal ----
    //
    // Every check runs before the first change of an index. Names of sibling
    // groups must differ exactly (case counts), and no group may lie deeper
    // than 99 levels, the root being level 1; both rules refuse with a
    // localized exception.

    /// Stores a new group below an existing parent and enters it in the
    /// tree; `skipChecks` turns the name and depth rules off.
    void CreateGroup(CTransactionWork& work, const std::string& actingUser, const GroupPtr& group,
                     bool skipChecks);
    /// Puts the changed record of a group of the tree in place of the old
    /// one, possibly below another parent; the caller stores it afterwards.
    /// A move below the group itself or below one of its descendants is
    /// refused, and so is one whose subtree holds a newer user or group than
    /// a version guard of 0 or more.
    void ModifyUserGroup(const GroupPtr& group, std::int64_t versionGuard);
    /// Marks the group, every group below it and their staff users removed
    /// and appends them (the group first, then its descendants breadth
    /// first), and takes the groups out of the tree. The caller stores them
    /// all and takes each user out through RemoveUser. A newer nested user or
    /// group than a version guard of 0 or more refuses it with nothing marked.
    void RemoveGroup(const GroupPtr& group, std::int64_t versionGuard, std::vector<GroupPtr>& removedGroups,
                     std::vector<MemberPtr>& removedUsers);

    // ---- User creation ----

    /// Stores a new staff user below an existing group and enters a copy of
    /// it in the tree; returns USER_ADDED. A user of the same identity in the
    /// group gives DUPLICITY_IN_GROUP with its uuid text in `duplicates` and
    /// stores nothing, unless `collisionHandling` is OVERWRITE: then the
    /// existing user takes the new description and data, is stored, and
    /// `user` is replaced by the stored record.
    std::int32_t CreateUser(CTransactionWork& work, const std::string& actingUser, MemberPtr& user,
                            std::int32_t collisionHandling, std::vector<std::string>& duplicates);

    /// Exclusive use of `hierarchy`.
    std::unique_lock<CTimedMutex> lock;
    /// The hierarchy being changed; not owned.
    CStaffUserGroupHierarchy* hierarchy;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
