#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "DataDefinition/Common/uuid_protobuf.pb.h"
#include "DataDefinition/StaticObject/staticobjectdata_proto.pb.h"
#include "DataDefinition/StaticObject/staticobjectidentification_proto.pb.h"
#include "DataDefinition/Users/userdata_proto.pb.h"
#include "DataDefinition/Users/usergroupdata_proto.pb.h"
#include "database/mappers/types/Mapper.h"
#include "messages/catalogue/Users.h"

namespace Brix::Common::Module
{
class IAuditLog;
}

namespace Brix::Common::Database
{

/// The store of staff users (the people who use the managed computers) and
/// their groups, and of the staff users' computer assignments. Every
/// operation acts on behalf of a console user, the acting user (his uuid
/// text), checks his rights and writes its audit entries to the given audit
/// log (none when the log is null). Uuid texts it produces are the
/// 36-character lower-case form; a negative version guard disables the
/// version check that uses it. Failures are exceptions.
class IUserGroupsManagementMapper : public IMapper
{
public:
    using IAuditLog = Brix::Common::Module::IAuditLog;
    using Uuid = Brix::Common::DataDefinition::Common::Uuid;
    using StaticObjectData = Brix::Common::DataDefinition::StaticObject::StaticObjectData;
    using StaticObjectIdentification = Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification;
    using UserData = Brix::Common::DataDefinition::Users::UserData;
    using UserGroupData = Brix::Common::DataDefinition::Users::UserGroupData;
    using CreatedUsers = std::vector<std::shared_ptr<Brix::Common::Message::Users::CCreatedUsers>>;
    using RelationResults =
        std::vector<std::shared_ptr<Brix::Common::Message::Users::CRelationOperationResult>>;
    /// One staff user to create: its name and description, and its data.
    using UserRequest = std::pair<StaticObjectData, UserData>;
    /// Placeholder category → the distinct placeholder names offered in it.
    using Placeholders = std::map<std::string, std::set<std::string>>;

    /// One entry of a directory tree to mirror: its name and description and
    /// the entries below it (a user's are never read).
    class CSynchronizationItem
    {
    public:
        virtual ~CSynchronizationItem() = default;
        virtual bool IsGroup() const = 0;

        std::vector<std::shared_ptr<CSynchronizationItem>> children;
        StaticObjectData staticObjectData;
    };
    /// A directory user with its SID in the user data.
    class CSynchronizationItemUser : public CSynchronizationItem
    {
    public:
        bool IsGroup() const override { return false; }

        UserData userData;
    };
    /// A directory group with its SID in the group data.
    class CSynchronizationItemGroup : public CSynchronizationItem
    {
    public:
        bool IsGroup() const override { return true; }

        UserGroupData userGroupData;
    };
    using SynchronizationItems = std::vector<std::shared_ptr<CSynchronizationItem>>;

    ~IUserGroupsManagementMapper() override = default;

    // ---- Creating, reading and changing users and groups ----

    /// Creates staff users in the target group; `collisionHandling` (1 skip,
    /// 2 overwrite) decides about users of the same name there. `results`
    /// receives the created users and the reported duplicates.
    virtual void CreateUsers(IAuditLog* auditLog, const std::string& actingUser,
                             const std::vector<UserRequest>& users, const std::string& targetGroup,
                             std::int32_t collisionHandling, CreatedUsers& results) = 0;
    virtual void CreateUserGroup(IAuditLog* auditLog, const std::string& actingUser,
                                 const StaticObjectData& staticObjectData, const UserGroupData& userGroupData,
                                 const std::string& parentGroup, StaticObjectIdentification& created) = 0;
    virtual void GetUserGroup(IAuditLog* auditLog, const std::string& actingUser, const std::string& group,
                              StaticObjectIdentification& identification, StaticObjectData& staticObjectData,
                              UserGroupData& userGroupData, std::string& parentGroup) = 0;
    virtual void GetUser(IAuditLog* auditLog, const std::string& actingUser, const std::string& user,
                         StaticObjectIdentification& identification, StaticObjectData& staticObjectData,
                         UserData& userData, std::string& parentGroup) = 0;
    virtual void ModifyUserGroup(IAuditLog* auditLog, const std::string& actingUser,
                                 const StaticObjectIdentification& group,
                                 const StaticObjectData& staticObjectData, const UserGroupData& userGroupData,
                                 StaticObjectIdentification& modified) = 0;
    virtual void ModifyUser(IAuditLog* auditLog, const std::string& actingUser,
                            const StaticObjectIdentification& user, const StaticObjectData& staticObjectData,
                            const UserData& userData, StaticObjectIdentification& modified) = 0;
    /// Moves the group with its subtree under the target group.
    virtual void MoveUserGroup(IAuditLog* auditLog, const std::string& actingUser,
                               const StaticObjectIdentification& group, const std::string& targetGroup,
                               StaticObjectIdentification& moved) = 0;
    /// `moved` receives one identification per requested user, in order.
    virtual void MoveUser(IAuditLog* auditLog, const std::string& actingUser,
                          const std::vector<StaticObjectIdentification>& users,
                          const std::string& targetGroup, std::vector<StaticObjectIdentification>& moved) = 0;
    /// Removes the group with every group and staff user below it.
    virtual void RemoveUserGroup(IAuditLog* auditLog, const std::string& actingUser,
                                 const StaticObjectIdentification& group) = 0;
    virtual void RemoveUser(IAuditLog* auditLog, const std::string& actingUser,
                            const std::vector<StaticObjectIdentification>& users) = 0;

    // ---- Computer assignments ----

    /// `versionGuard` is the computer's version the console holds.
    virtual void AddUsersToComputer(IAuditLog* auditLog, const std::string& actingUser,
                                    const std::vector<Uuid>& users, const std::string& computer,
                                    std::int64_t versionGuard, RelationResults& results) = 0;
    virtual void RemoveUsersFromComputer(IAuditLog* auditLog, const std::string& actingUser,
                                         const std::vector<Uuid>& users, const std::string& computer,
                                         std::int64_t versionGuard, RelationResults& results) = 0;
    /// `versionGuard` is the staff user's version the console holds.
    virtual void AddComputersToUser(IAuditLog* auditLog, const std::string& actingUser,
                                    const std::vector<Uuid>& computers, const std::string& user,
                                    std::int64_t versionGuard, RelationResults& results) = 0;
    virtual void RemoveComputersFromUser(IAuditLog* auditLog, const std::string& actingUser,
                                         const std::vector<Uuid>& computers, const std::string& user,
                                         std::int64_t versionGuard, RelationResults& results) = 0;
    /// The number of computers assigned to a staff user the acting user may
    /// read; 0 for an unknown staff user.
    virtual void GetComputersCountByUser(IAuditLog* auditLog, const std::string& actingUser,
                                         const std::string& user, std::int32_t& count) = 0;

    // ---- Directory synchronization ----

    /// Mirrors the items below the root group: `collisionHandling` (1 skip,
    /// 2 overwrite), `userExtinctionHandling` and `groupExtinctionHandling`
    /// (1 remove, 2 skip); `created` receives the stored users. Matches SIDs
    /// in the whole hierarchy.
    virtual void SynchronizeUserGroups(IAuditLog* auditLog, const std::string& actingUser,
                                       const SynchronizationItems& items, const std::string& rootGroup,
                                       std::int32_t collisionHandling, std::int32_t userExtinctionHandling,
                                       std::int32_t groupExtinctionHandling, CreatedUsers& created) = 0;
    /// As above; with `restricted` SIDs are matched only below the root.
    virtual void SynchronizeUserGroups(IAuditLog* auditLog, const std::string& actingUser,
                                       const SynchronizationItems& items, const std::string& rootGroup,
                                       std::int32_t collisionHandling, std::int32_t userExtinctionHandling,
                                       std::int32_t groupExtinctionHandling, CreatedUsers& created,
                                       bool restricted) = 0;

    // ---- Listings ----

    virtual void GetPlaceholders(IAuditLog* auditLog, const std::string& actingUser,
                                 Placeholders& placeholders) = 0;
    /// Uuid texts of the staff users directly in the group.
    virtual void GetUsersByParentGroup(IAuditLog* auditLog, const std::string& actingUser,
                                       const std::string& group, std::vector<std::string>& users) = 0;
    /// Uuid texts of the direct child groups of the group.
    virtual void GetChildGroupsByParent(IAuditLog* auditLog, const std::string& actingUser,
                                        const std::string& group, std::vector<std::string>& groups) = 0;
    /// Uuid texts of the staff users assigned to the computer.
    virtual void GetUsersByComputer(IAuditLog* auditLog, const std::string& actingUser,
                                    const std::string& computer, std::vector<std::string>& users) = 0;
};

}  // namespace Brix::Common::Database
