#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/dialect/DatabaseType.h"
#include "database/hierarchy/UniqueModifier.h"
#include "database/mappers/StaticObjectChangeListener.h"
#include "database/staff/UniqueModifier.h"
#include "database/usergroups/UserGroupsManagementMapper.h"
#include "database/users/UsersReplicationLoader.h"

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

class CHierarchyMap;
class CStaticObjectChangesMapper;

/// The store of staff users and staff user groups (mapper type 317). Keeps
/// the in-memory staff user group hierarchy and its tables in step: every
/// operation runs in one transaction work, and those that touch the tree
/// also under the hierarchy's exclusive modifier, so a work that rolls back
/// has the tree reloaded. As a change listener it drops the assignments of
/// removed computers and staff users; it also reads staff users, relations
/// and groups for replication.
class CUserGroupsManagementMapper : public Brix::Common::Database::IUserGroupsManagementMapper,
                                    public IStaticObjectChangeListener,
                                    public IUsersReplicationLoader
{
public:
    using StaffModifier = CStaffUserGroupHierarchy::CUniqueModifier;
    using GroupModifier = CHierarchyMap::CUniqueModifier;

    static constexpr std::int32_t kMapperType = 317;
    /// The work name of every operation but the two single reads.
    static constexpr const char* kWorkName = "CUserGroupsManagementMapper";

    /// Binds the staff hierarchy's loader to this mapper's HierarchyLoader,
    /// replacing the loader it held; the binding outlives the mapper, so the
    /// owner keeps the mapper while the hierarchy may load.
    CUserGroupsManagementMapper(DatabaseType databaseType,
                                const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool,
                                CStaffUserGroupHierarchy* staffHierarchy,
                                CStaticObjectChangesMapper* changesMapper, CHierarchyMap* groupHierarchy);
    CUserGroupsManagementMapper(const CUserGroupsManagementMapper&) = delete;
    CUserGroupsManagementMapper& operator=(const CUserGroupsManagementMapper&) = delete;
    ~CUserGroupsManagementMapper() override;

    std::int32_t GetMapperType() override { return kMapperType; }

    // ---- Reads, the hierarchy loader, replication ----

    void GetUserGroup(IAuditLog* auditLog, const std::string& actingUser, const std::string& group,
                      StaticObjectIdentification& identification, StaticObjectData& staticObjectData,
                      UserGroupData& userGroupData, std::string& parentGroup) override;
    void GetUser(IAuditLog* auditLog, const std::string& actingUser, const std::string& user,
                 StaticObjectIdentification& identification, StaticObjectData& staticObjectData,
                 UserData& userData, std::string& parentGroup) override;
    void GetComputersCountByUser(IAuditLog* auditLog, const std::string& actingUser, const std::string& user,
                                 std::int32_t& count) override;
    void GetPlaceholders(IAuditLog* auditLog, const std::string& actingUser,
                         Placeholders& placeholders) override;
    void GetUsersByParentGroup(IAuditLog* auditLog, const std::string& actingUser, const std::string& group,
                               std::vector<std::string>& users) override;
    void GetChildGroupsByParent(IAuditLog* auditLog, const std::string& actingUser, const std::string& group,
                                std::vector<std::string>& groups) override;
    void GetUsersByComputer(IAuditLog* auditLog, const std::string& actingUser, const std::string& computer,
                            std::vector<std::string>& users) override;

    /// Reads every staff group and staff user from the database for the
    /// hierarchy's lazy load; retried as the operations are.
    void HierarchyLoader(std::vector<CStaffUserGroupHierarchy::GroupPtr>& groups,
                         std::vector<CStaffUserGroupHierarchy::MemberPtr>& users);

    void LoadAllStaffUsersForReplication(const ReplicationObjectCallback& callback, CTransactionWork& work,
                                         ReplicationStatus& status) override;
    void LoadAllStaffUserRelationsForReplication(const ReplicationObjectCallback& callback,
                                                 CTransactionWork& work, ReplicationStatus& status) override;
    ReplicationData LoadStaffGroupReplicationData(CTransactionWork& work,
                                                  const ReplicationChange& change) override;

    // ---- Creating, changing, moving, removing, assignments, listener ----

    void CreateUsers(IAuditLog* auditLog, const std::string& actingUser,
                     const std::vector<UserRequest>& users, const std::string& targetGroup,
                     std::int32_t collisionHandling, CreatedUsers& results) override;
    void CreateUserGroup(IAuditLog* auditLog, const std::string& actingUser,
                         const StaticObjectData& staticObjectData, const UserGroupData& userGroupData,
                         const std::string& parentGroup, StaticObjectIdentification& created) override;
    void ModifyUserGroup(IAuditLog* auditLog, const std::string& actingUser,
                         const StaticObjectIdentification& group, const StaticObjectData& staticObjectData,
                         const UserGroupData& userGroupData, StaticObjectIdentification& modified) override;
    void ModifyUser(IAuditLog* auditLog, const std::string& actingUser,
                    const StaticObjectIdentification& user, const StaticObjectData& staticObjectData,
                    const UserData& userData, StaticObjectIdentification& modified) override;
    void MoveUserGroup(IAuditLog* auditLog, const std::string& actingUser,
                       const StaticObjectIdentification& group, const std::string& targetGroup,
                       StaticObjectIdentification& moved) override;
    void MoveUser(IAuditLog* auditLog, const std::string& actingUser,
                  const std::vector<StaticObjectIdentification>& users, const std::string& targetGroup,
                  std::vector<StaticObjectIdentification>& moved) override;
    void RemoveUserGroup(IAuditLog* auditLog, const std::string& actingUser,
                         const StaticObjectIdentification& group) override;
    void RemoveUser(IAuditLog* auditLog, const std::string& actingUser,
                    const std::vector<StaticObjectIdentification>& users) override;
    void AddUsersToComputer(IAuditLog* auditLog, const std::string& actingUser,
                            const std::vector<Uuid>& users, const std::string& computer,
                            std::int64_t versionGuard, RelationResults& results) override;
    void RemoveUsersFromComputer(IAuditLog* auditLog, const std::string& actingUser,
                                 const std::vector<Uuid>& users, const std::string& computer,
                                 std::int64_t versionGuard, RelationResults& results) override;
    void AddComputersToUser(IAuditLog* auditLog, const std::string& actingUser,
                            const std::vector<Uuid>& computers, const std::string& user,
                            std::int64_t versionGuard, RelationResults& results) override;
    void RemoveComputersFromUser(IAuditLog* auditLog, const std::string& actingUser,
                                 const std::vector<Uuid>& computers, const std::string& user,
                                 std::int64_t versionGuard, RelationResults& results) override;

    /// Drops the computer assignments of a removed or deleted computer or
    /// staff user, inside the work that records the change.
    void RegisterChange(CTransactionWork& work, std::int32_t objectType, std::int32_t objectSubtype,
                        const std::string& objectUuid, const std::string& userUuid, std::int32_t operation,
                        std::int64_t previousGuard, std::int64_t newGuard,
                        const CDatabaseRecord& record) override;
    void RegisterChanges(CTransactionWork& work, const std::string& userUuid,
                         const std::vector<StaticObjectChange>& changes) override;

    // ---- Directory synchronization ----

    void SynchronizeUserGroups(IAuditLog* auditLog, const std::string& actingUser,
                               const SynchronizationItems& items, const std::string& rootGroup,
                               std::int32_t collisionHandling, std::int32_t userExtinctionHandling,
                               std::int32_t groupExtinctionHandling, CreatedUsers& created) override;
    void SynchronizeUserGroups(IAuditLog* auditLog, const std::string& actingUser,
                               const SynchronizationItems& items, const std::string& rootGroup,
                               std::int32_t collisionHandling, std::int32_t userExtinctionHandling,
                               std::int32_t groupExtinctionHandling, CreatedUsers& created,
                               bool restricted) override;

    // ---- The operation frame ----

    /// What one attempt of an operation holds while its own steps run. The
    /// staff modifier is null in a transaction-only frame, the group
    /// modifier unless the frame was asked for one.
    struct FrameContext
    {
        CTransactionWork& work;
        StaffModifier* staff;
        GroupModifier* groups;
    };
    using FrameStep = std::function<void(FrameContext&)>;

    /// How an operation's frame is laid out.
    struct FrameOptions
    {
        /// Handed to the work; null for none.
        IAuditLog* auditLog = nullptr;
        /// False: transaction only (no modifier, no invalidator).
        bool staffModifier = true;
        /// Registers the hierarchy's invalidator in the work (full frame only).
        bool invalidator = true;
        /// Opens the group hierarchy's modifier under this operation name and
        /// attaches its access-list builder to the work; null for none.
        const char* groupModifierOperation = nullptr;
        const char* workName = kWorkName;
    };

    /// Runs `step` in the frame: the staff modifier, the group modifier when
    /// asked, the work, the invalidator, the step, the commit; released in
    /// reverse order. A deadlock or a retry request starts the whole attempt
    /// again (at most 11 attempts, one second apart); other database errors
    /// leave as the server's exceptions, everything else unchanged. A step
    /// must leave its outputs as one successful attempt makes them, so it
    /// starts by dropping what a failed attempt appended (OutputMark).
    void RunFrame(const FrameOptions& options, const FrameStep& step);

    /// The length of an output list before the first attempt; Restore cuts
    /// the list back to it.
    template <class List>
    class OutputMark
    {
    public:
        explicit OutputMark(List& list) : m_list(list), m_size(list.size()) {}
        void Restore() { m_list.erase(m_list.begin() + static_cast<std::ptrdiff_t>(m_size), m_list.end()); }

    private:
        List& m_list;
        std::size_t m_size;
    };

    DatabaseType GetDatabaseType() const { return m_databaseType; }
    const std::shared_ptr<Brix::Database::Common::IConnectionPool>& GetPool() const { return m_pool; }
    CStaffUserGroupHierarchy& GetStaffHierarchy() const { return *m_staffHierarchy; }
    CStaticObjectChangesMapper& GetChangesMapper() const { return *m_changesMapper; }
    CHierarchyMap& GetGroupHierarchy() const { return *m_groupHierarchy; }

private:
    DatabaseType m_databaseType;
    std::shared_ptr<Brix::Database::Common::IConnectionPool> m_pool;
    CStaffUserGroupHierarchy* m_staffHierarchy;
    CStaticObjectChangesMapper* m_changesMapper;
    CHierarchyMap* m_groupHierarchy;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
