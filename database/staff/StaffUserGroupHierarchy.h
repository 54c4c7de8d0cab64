#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "database/mappers/DatabaseRecord.h"
#include "database/mappers/GroupHierarchyBase.h"
#include "database/staff/AccessibleStaffGroup.h"
#include "database/staff/StaffUser.h"
#include "database/staff/StaffUserGroup.h"

namespace Brix::Common::Library::Staff::PlaceholderSetter
{
class InvocationContainer;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The in-memory tree of staff user groups with the staff users in them (the
/// people who use the managed computers), and the console users' access
/// entries on that tree. Loaded lazily under `hierarchyMutex`; it has no
/// working copy: the unique modifier changes the live tree, and a transaction
/// that rolls back after such a change marks the tree for reloading. The same
/// lock serialises every change of console users in the security store.
class CStaffUserGroupHierarchy : public CGroupHierarchyBase<CStaffUserGroup, CStaffUser, CDatabaseRecord>
{
public:
    using Base = CGroupHierarchyBase<CStaffUserGroup, CStaffUser, CDatabaseRecord>;
    class CUniqueModifier;

    static constexpr const char* kRootStaffGroup = "00000000-0000-0000-7021-000000000000";
    /// Object type under which the visible staff users are listed.
    static constexpr std::int32_t kStaffUserType = CStaffUser::kObjectType;

    /// The identity of a staff user within its group: the same non-empty SID,
    /// or, when neither has a SID, the same name ignoring case.
    struct UserIdentity
    {
        std::string name;
        std::string SID;
    };
    struct UserIdentityLess
    {
        bool operator()(const UserIdentity& left, const UserIdentity& right) const
        {
            return CompareUserIdentity(left, right) < 0;
        }
    };
    using UsersByIdentity = std::map<UserIdentity, MemberPtr, UserIdentityLess>;

    /// A text shared by every placeholder entry that holds the same value.
    using SharedText = std::shared_ptr<std::string>;
    /// The placeholders one staff user's data offers: category → the names
    /// of its placeholders, each once. Built whole and never changed.
    struct UserPlacholders
    {
        std::map<SharedText, std::vector<SharedText>, std::owner_less<SharedText>> categories;
        std::size_t count = 0;
    };

    /// Staff user uuid text → id.
    using AccessibleStaffUsers = std::unordered_map<std::string, std::int32_t>;
    /// Category → the distinct placeholder names offered in it.
    using Placeholders = std::map<std::string, std::set<std::string>>;

    CStaffUserGroupHierarchy(const std::string& rootGroup, std::shared_ptr<spdlog::logger> logger);
    CStaffUserGroupHierarchy(const CStaffUserGroupHierarchy&) = delete;
    CStaffUserGroupHierarchy& operator=(const CStaffUserGroupHierarchy&) = delete;
    ~CStaffUserGroupHierarchy() override;

    // ---- Life cycle and indexes ----

    /// Brings the dirty parts up to date, as the template does, and keeps a
    /// part marked dirty when its load fails, so that the next caller loads
    /// it again. Folds in the reload requests of rolled-back works first.
    /// The caller holds `hierarchyMutex`.
    void LazyLoadHierarchy();
    /// Asks for a reload of the tree (or of the console users' part) at the
    /// next access; safe from any thread, takes no lock.
    void RequestReload(bool usersPart);

    void AddMember(const MemberPtr& member) override;
    void EraseMember(const Uuid& uuid) override;
    void SetUsers(const std::vector<UserPtr>& loaded) override;
    void OnMembersLoaded() override;
    bool HasUser(const std::string& user) override;
    void GetUserDirectAccessRights(const std::string& user, std::vector<CRight>& directRights,
                                   bool withEffective, std::vector<std::string>& effectiveGroups,
                                   std::vector<std::string>& effectiveAccessTypes,
                                   std::vector<CEffectiveRight>& effectiveRights) override;

    /// -1, 0 or 1: an empty SID first when either has one, SIDs byte by byte;
    /// without SIDs the names ignoring case.
    static int CompareUserIdentity(const UserIdentity& left, const UserIdentity& right);
    static UserIdentity IdentityOf(const CStaffUser& user) { return {user.name, user.SID}; }

    // ---- Placeholder cache and shared texts ----

    /// The pooled text of the value; the caller holds `hierarchyMutex`, and
    /// the last holder of a text must release it under that lock.
    SharedText CreateFleyweightString(const std::string& value);
    /// Rebuilds the user's entry in `userPlaceholders` from its data.
    void AddUserPlaceholderCaching(const MemberPtr& user);

    // ---- Authorization ----

    /// Locks, loads and asks the tree walk with read, and write when use or
    /// write is asked.
    bool IsUserAuthorized(const std::string& user, const std::string& object, bool read, bool use,
                          bool write) override;
    /// Whether one of the console user's entries grants the request on the
    /// group or staff user, or on a group above it; throws for an unknown
    /// console user. The caller holds `hierarchyMutex` with the tree loaded.
    bool IsUserAuthorizedClassicInternal(const std::string& user, const std::string& object, bool read,
                                         bool write);
    /// The same with read and write both requested.
    bool IsUserAuthorizedClassicInternal(const std::string& user, const std::string& object);

    // ---- Groups and users visible to a console user ----

    /// The groups the console user sees with his flags and readable user
    /// counts, and their ancestors up to the root for navigation.
    void GetGroupsByUser(const std::string& user, std::vector<CAccessibleStaffGroup>& result);
    /// The placeholders offered by the staff users of the groups he reads.
    void GetPlaceholders(const std::string& user, Placeholders& result);
    /// The staff users below `rootGroup` that he may read; the caller holds
    /// `hierarchyMutex` with the tree loaded.
    void CollectAccessibleStaffUsers(const std::string& user, const Uuid& rootGroup,
                                     AccessibleStaffUsers& result);
    /// The same below the root staff group, under the hierarchy's lock.
    AccessibleStaffUsers LockedAccessibleStaffUsers(const std::string& user);
    /// The readable staff users' uuid texts (or ids) under the staff user
    /// type, below the root staff group.
    void GetAccessibleStaffUserUuids(const std::string& user,
                                     std::unordered_map<std::int32_t, std::vector<std::string>>& result);
    void GetAccessibleStaffUserIds(const std::string& user,
                                   std::unordered_map<std::int32_t, std::vector<std::int32_t>>& result);
    /// The names the tag and security stores call these by.
    void CollectVisibleUserUuids(const std::string& user,
                                 std::unordered_map<std::int32_t, std::vector<std::string>>& result)
    {
        GetAccessibleStaffUserUuids(user, result);
    }
    void CollectVisibleUserIds(const std::string& user,
                               std::unordered_map<std::int32_t, std::vector<std::int32_t>>& result)
    {
        GetAccessibleStaffUserIds(user, result);
    }

    // ---- Staff user id look-ups ----

    /// Appends the id of each staff user named by a text, and the texts that
    /// name none; a malformed text throws.
    void GetStaffUserIds(const std::vector<std::string>& uuids, std::vector<std::int32_t>& ids,
                         std::vector<std::string>& unknown);
    void GetStaffUserIdsByUuid(const std::vector<Uuid>& uuids, std::vector<std::int32_t>& ids,
                               std::vector<Uuid>& unknown);
    /// Inserts (id, uuid) of each staff user found, keeping ids already held.
    void AddStaffUserIdsToMap(const std::vector<Uuid>& uuids, std::unordered_map<std::int32_t, Uuid>& idMap,
                              std::vector<Uuid>& unknown);
    /// The names the tag store calls these by.
    void ResolveUserIds(const std::vector<Uuid>& uuids, std::vector<std::int32_t>& ids,
                        std::vector<Uuid>& unknown)
    {
        GetStaffUserIdsByUuid(uuids, ids, unknown);
    }
    void ResolveUserIdMap(const std::vector<Uuid>& uuids, std::unordered_map<std::int32_t, Uuid>& idMap,
                          std::vector<Uuid>& unknown)
    {
        AddStaffUserIdsToMap(uuids, idMap, unknown);
    }

    /// The staff users of each group by identity.
    std::map<Uuid, UsersByIdentity> usersByIdentity;
    /// The pool of shared texts: value → the living text of that value.
    std::map<std::string, std::weak_ptr<std::string>> fleyweightStrings;
    /// Each staff user's placeholder entry.
    std::map<Uuid, std::shared_ptr<UserPlacholders>> userPlaceholders;

private:
    /// Reload requests of rolled-back works, folded into the dirty flags by
    /// the next `LazyLoadHierarchy`.
    std::atomic<bool> m_hierarchyReloadRequested{false};
    std::atomic<bool> m_usersReloadRequested{false};
    /// The placeholder walk over user data, made on first use; used under
    /// `hierarchyMutex` only.
    boost::shared_ptr<Brix::Common::Library::Staff::PlaceholderSetter::InvocationContainer>
        m_placeholderSetter;
};

/// For callers that hold the staff group listing as a plain function.
void GetGroupsByUser(CStaffUserGroupHierarchy& hierarchy, const std::string& user,
                     std::vector<CAccessibleStaffGroup>& result);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
