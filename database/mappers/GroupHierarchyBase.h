#pragma once

#include <boost/functional/hash.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/uuid/uuid.hpp>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "database/mappers/ObjectAcl.h"
#include "database/mappers/StaticObjectTypeIdentifierTable.h"
#include "database/mappers/TimedMutex.h"
#include "database/mappers/UserSecurity.h"

namespace spdlog
{
class logger;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The tree shared by the group hierarchies: groups of TGroup holding members
/// of TMember, optional objects of TObject, and the console users with the
/// access data computed from them. Groups and members are records with `uuid`
/// and `id` fields; the free functions `HierarchyParentUuid(record)` and
/// `HierarchyParentId(record)`, found beside each record type, give the
/// parent group's uuid (by reference) and database id. Every member below
/// `hierarchyMutex` is guarded by it; the derived hierarchy loads the tree
/// lazily under that lock.
template <class TGroup, class TMember, class TObject>
class CGroupHierarchyBase : public CUserSecurity
{
public:
    using Uuid = boost::uuids::uuid;
    using UuidHash = boost::hash<boost::uuids::uuid>;
    using GroupPtr = std::shared_ptr<TGroup>;
    using MemberPtr = std::shared_ptr<TMember>;
    using ObjectPtr = std::shared_ptr<TObject>;
    using UserPtr = std::shared_ptr<CUser>;
    using HierarchyLoader = std::function<void(std::vector<GroupPtr>&, std::vector<MemberPtr>&)>;
    using ObjectsLoader = std::function<void(std::vector<ObjectPtr>&)>;
    using UsersLoader = std::function<void(std::vector<UserPtr>&)>;
    using MemberSet = std::set<MemberPtr, std::owner_less<MemberPtr>>;
    /// user uuid text → (group id → (access type uuid text → access level 1 to 3)).
    using UserRights =
        std::unordered_map<std::string,
                           std::unordered_map<std::int32_t, std::unordered_map<std::string, std::int32_t>>>;
    /// user uuid text → (object uuid text → access list row).
    using ObjectAclTable =
        std::unordered_map<std::string, std::unordered_map<std::string, std::shared_ptr<CObjectAcl>>>;

    static constexpr const char* kSystemUser = "00000000-0000-0000-7002-000000000001";
    static constexpr const char* kSecondPredefinedUser = "00000000-0000-0000-7002-000000000002";

    CGroupHierarchyBase(const std::string& rootGroup, std::shared_ptr<spdlog::logger> logger);

    /// Puts the member into `members` and into its parent group's set.
    virtual void AddMember(const MemberPtr& member);
    /// Takes the member out of `members` and of its parent group's set,
    /// dropping the set when it becomes empty; an unknown uuid changes nothing.
    virtual void EraseMember(const Uuid& uuid);
    /// Rebuilds `users` from the loaded records.
    virtual void SetUsers(const std::vector<UserPtr>& loaded);
    /// Runs after the members were loaded.
    virtual void OnMembersLoaded() {}

    bool HasUser(const std::string& user) override;
    std::string GetHomeGroup(const std::string& user, const std::optional<std::string>& accessType,
                             const std::optional<std::int32_t>& objectType,
                             const std::optional<std::int32_t>& objectSubtype) override;
    void GetUserDirectAccessRights(const std::string& user, std::vector<CRight>& directRights,
                                   bool withEffective, std::vector<std::string>& effectiveGroups,
                                   std::vector<std::string>& effectiveAccessTypes,
                                   std::vector<CEffectiveRight>& effectiveRights) override;

    /// Brings the dirty parts up to date through the loaders; the caller
    /// holds `hierarchyMutex`.
    void LazyLoadHierarchy();

    CTimedMutex hierarchyMutex;
    std::shared_ptr<spdlog::logger> logger;
    HierarchyLoader hierarchyLoader;
    bool hierarchyDirty = true;
    std::unordered_map<Uuid, GroupPtr, UuidHash> groups;
    std::multimap<Uuid, GroupPtr> childGroupsByParentUuid;
    std::multimap<std::int32_t, GroupPtr> childGroupsByParentId;
    std::unordered_map<Uuid, MemberPtr, UuidHash> members;
    std::unordered_map<Uuid, MemberSet, UuidHash> membersByGroup;
    ObjectsLoader dynamicGroupTemplatesLoader;
    std::unordered_map<Uuid, ObjectPtr, UuidHash> dynamicGroupTemplates;
    UsersLoader usersLoader;
    bool usersDirty = true;
    Uuid rootStaticGroup{};
    std::unordered_map<std::string, UserPtr> users;
    std::unordered_set<std::string> aclUsers;
    CStaticObjectTypeIdentifierTable accessTypeCatalogue;
    std::shared_ptr<UserRights> userRights;
    std::shared_ptr<ObjectAclTable> objectAcl;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server

#include "database/mappers/GroupHierarchyBaseImpl.h"
