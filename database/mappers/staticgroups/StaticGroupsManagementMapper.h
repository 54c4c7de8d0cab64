#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "database/dialect/DatabaseType.h"
#include "database/groups/GroupsReplicationLoader.h"
#include "database/groups/InitialStaticGroupTokenMapper.h"
#include "database/groups/StaticGroupsManagementMapper.h"
#include "database/hierarchy/UniqueModifier.h"

namespace spdlog
{
class logger;
}

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

class CHierarchyMap;
class CStaticObjectChangesMapper;

/// The store of static groups and their computers (mapper type 0). It keeps
/// no rows of its own: groups and computers live in the access hierarchy,
/// which it fills through the two loaders its constructor installs. Every
/// write runs in the write frame: the retry helper around one exclusive
/// modification of the hierarchy and one transaction work with the
/// modification's access list builder attached, so the access lists follow
/// the tables at commit and a failed attempt has the hierarchy reloaded. It
/// also issues the initial static group tokens and reads groups and
/// computers for the replication cache.
class CStaticGroupsManagementMapper : public Brix::Common::Database::IStaticGroupsManagementMapper,
                                      public Brix::Common::Database::IInitialStaticGroupTokenMapper,
                                      public IGroupsReplicationLoader
{
public:
    using AccessModifier = CHierarchyMap::CUniqueModifier;
    using Groups = std::vector<std::shared_ptr<CGroup>>;
    using Computers = std::vector<std::shared_ptr<CComputer>>;
    using Templates = std::vector<std::shared_ptr<CDynamicGroupTemplate>>;

    static constexpr std::int32_t kMapperType = 0;
    /// The owner name of the write operations' works.
    static constexpr const char* kWorkName = "CStaticGroupsManagementMapper";
    static constexpr const char* kRootGroup = "00000000-0000-0000-7001-000000000001";
    /// Receives found computers that have no usable target group.
    static constexpr const char* kLostAndFoundGroup = "00000000-0000-0000-7001-000000000002";
    /// Stands for no group.
    static constexpr const char* kNoGroup = "00000000-0000-0000-7001-000000000000";
    static constexpr const char* kSystemUser = "00000000-0000-0000-7002-000000000001";

    // Audit record labels.
    static constexpr std::uint64_t kStaticGroupDomain = 0x0710000000000451;
    static constexpr std::uint64_t kComputerDomain = 0x0710000000000452;
    static constexpr std::uint64_t kCreateAction = 0x0710000000000447;
    static constexpr std::uint64_t kModifyAction = 0x0710000000000449;
    static constexpr std::uint64_t kRemoveAction = 0x071000000000044b;

    // Localized refusal codes.
    static constexpr std::uint64_t kComputerNotFound = 0x400000017;
    static constexpr std::uint64_t kStaticGroupNotFound = 0x400000018;
    static constexpr std::uint64_t kPredefinedGroupNotMovable = 0x400000019;
    static constexpr std::uint64_t kPredefinedGroupNotRemovable = 0x40000001a;

    /// Installs HierarchyLoader and DynamicGroupTemplatesLoader as the
    /// loaders of `hierarchy`, replacing what it held; the map must not load
    /// after the mapper is gone.
    CStaticGroupsManagementMapper(DatabaseType databaseType,
                                  std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
                                  CHierarchyMap* hierarchy, CStaticObjectChangesMapper* changesMapper);
    CStaticGroupsManagementMapper(const CStaticGroupsManagementMapper&) = delete;
    CStaticGroupsManagementMapper& operator=(const CStaticGroupsManagementMapper&) = delete;
    ~CStaticGroupsManagementMapper() override;

    std::int32_t GetMapperType() override { return kMapperType; }

    // ==== Core: the frame, static groups, reads, paths, loaders, replication ====

    /// What one attempt of a write holds while its body runs.
    struct FrameContext
    {
        CTransactionWork& work;
        AccessModifier& modifier;
    };
    using FrameBody = std::function<void(FrameContext&)>;

    /// Runs `body` under the retry helper: the modifier named `operation`
    /// (waiting for a running one as the hierarchy allows), the work named
    /// `workName` with the audit log, the modifier attached to the work, the
    /// body, the commit; released in reverse order. A deadlock or a retry
    /// request repeats the whole attempt; a body must leave its outputs as
    /// one successful attempt makes them.
    void RunWriteFrame(IAuditLog* audit, const char* operation, const FrameBody& body,
                       const char* workName = kWorkName);

    /// The static group of the uuid text as the modifier sees it; empty for
    /// a missing or dynamic group. Throws "IsDynamic: Unknown group type"
    /// for a record of another type.
    static std::shared_ptr<CGroup> FindStaticGroup(const AccessModifier& modifier, const std::string& uuid);
    /// True for the root and the lost and found group (whole 36-character
    /// texts only).
    static bool IsPredefinedGroup(const std::string& uuid);
    /// "ICU(<message>;<argument>...)" with every argument escaped.
    static std::string AuditDetail(std::int64_t message, std::initializer_list<std::string_view> arguments);
    /// Opens an audit record on the log (none when null).
    static void OpenAuditRecord(IAuditLog* audit, std::uint64_t domain, const std::string& target,
                                std::uint64_t action, const std::string& detail);
    /// Adds the detail to the log's last record (none when null).
    static void AddAuditDetail(IAuditLog* audit, const std::string& detail);
    /// Makes the record's uuid the target of the log's last record (none
    /// when null).
    static void AddAuditTarget(IAuditLog* audit, const CDatabaseRecord& record);
    /// Appends ";" and the argument escaped for an audit detail text.
    static void AppendAuditArgument(std::ostream& stream, std::string_view argument);
    /// The group's names from the topmost known ancestor down, joined by
    /// "\"; "\" for a group the map does not know. The caller holds the map.
    static std::string BuildGroupPath(CHierarchyMap& map, const boost::uuids::uuid& group);
    /// BuildGroupPath under the published map's lock, loading it first when
    /// needed.
    std::string BuildGroupPathLocked(const std::string& group);

    void RemoveEmptyChildStaticGroupsByPath(IAuditLog* audit, const std::string& user,
                                            const std::string& root, const GroupNamePaths& paths,
                                            std::vector<std::string>& removed) override;
    void CreateStaticGroup(IAuditLog* audit, const std::string& user, const StaticObjectData& data,
                           const Uuid& parent, StaticObjectIdentification& identification,
                           StaticObjectData& storedData, StaticGroupRelations& relations) override;
    std::string GetComputerName(const std::string& computer) override;
    bool ComputerExists(const std::string& computer) override;
    void ComputersExist(const std::set<std::string>& computers, std::set<std::string>& existing) override;
    void GetComputer(const std::string& user, const Uuid& computer,
                     StaticObjectIdentification& identification, StaticObjectData& data,
                     ComputerData& computerData, ComputerRelations& relations) override;
    void GetStaticGroup(const std::string& user, const Uuid& group,
                        StaticObjectIdentification& identification, StaticObjectData& data,
                        StaticGroupRelations& relations) override;
    void ImportStaticGroups(IAuditLog* audit, const std::string& user,
                            const ExportedStaticGroupsChunk& chunk) override;
    void ModifyStaticGroup(IAuditLog* audit, const std::string& user,
                           const StaticObjectIdentification& identification, const StaticObjectData& data,
                           StaticObjectIdentification& stored) override;
    void MoveStaticGroup(IAuditLog* audit, const std::string& user,
                         const StaticObjectIdentification& identification, const Uuid& newParent,
                         StaticObjectIdentification& stored) override;
    void RemoveStaticGroup(IAuditLog* audit, const std::string& user,
                           const StaticObjectIdentification& identification) override;
    std::string GetComputerParentGroup(const std::string& computer) override;
    void GetStaticGroupPaths(const std::vector<std::string>& groups,
                             std::map<std::string, std::string>& paths) override;
    void SetMaxComputers(std::int32_t limit) override;

    /// The hierarchy's loader of groups and computers: every live static
    /// group, dynamic group and computer with its guard and version, in a
    /// work of its own; records without a change entry get one.
    void HierarchyLoader(Groups& groups, Computers& computers);
    /// The hierarchy's loader of dynamic group templates.
    void DynamicGroupTemplatesLoader(Templates& templates);

    void LoadAllGroupsForReplication(const ReplicationObjectCallback& callback, CTransactionWork& work,
                                     ReplicationStatus& status) override;
    void LoadAllComputersForReplication(const ReplicationObjectCallback& callback, CTransactionWork& work,
                                        ReplicationStatus& status) override;
    ReplicationData LoadDynamicGroupTemplateReplicationData(CTransactionWork& work,
                                                            const ReplicationChange& change) override;

    DatabaseType GetDatabaseType() const { return m_databaseType; }
    const std::shared_ptr<Brix::Database::Common::IConnectionPool>& GetPool() const { return m_pool; }
    CHierarchyMap& GetHierarchy() const { return *m_hierarchy; }
    CStaticObjectChangesMapper& GetChangesMapper() const { return *m_changesMapper; }
    spdlog::logger& GetLogger() const { return *m_logger; }

    // ==== Second share: declared for the operations of this one that call them ====

    struct CreateComputerEntry
    {
        StaticObjectData data;
        std::string text;
        std::int32_t computerType = 0;
    };
    /// Not built yet: throws std::logic_error.
    void CreateComputers(IAuditLog* audit, const std::string& user,
                         const std::vector<CreateComputerEntry>& entries,
                         const StaticObjectIdentification& parent, CollisionsHandling collisionsHandling,
                         CreatedComputers& created);

    // ==== Computers: records, renaming, muting, found computers, removal, export ====

    void CreateComputersFromData(IAuditLog* audit, const std::string& user,
                                 const std::vector<StaticObjectData>& computers,
                                 const StaticObjectIdentification& parent,
                                 CollisionsHandling collisionsHandling, CreatedComputers& created,
                                 std::int32_t computerType) override;
    void CreateComputersFromData(IAuditLog* audit, const std::string& user,
                                 const std::vector<StaticObjectData>& computers,
                                 const StaticObjectIdentification& parent,
                                 CollisionsHandling collisionsHandling, CreatedComputers& created) override;
    void CreateFoundComputer(IAuditLog* audit, const FoundComputers& computers, const NameResolver& resolver,
                             const DeduplicationCallback& deduplication) override;
    void ExportComputers(IAuditLog* audit, const std::string& user, const Uuid& group, bool includeSubgroups,
                         std::string& text, bool forCloud) override;
    void ModifyComputer(IAuditLog* audit, const std::string& user,
                        const StaticObjectIdentification& identification, const StaticObjectData& data,
                        bool allowNameDuplicates, StaticObjectIdentification& stored) override;
    void MuteComputer(IAuditLog* audit, const std::string& user,
                      const std::vector<StaticObjectIdentification>& computers, bool muted,
                      std::vector<StaticObjectIdentification>& stored) override;
    void RemoveComputer(IAuditLog* audit, const std::string& user,
                        const std::vector<StaticObjectIdentification>& computers,
                        bool ignoreMissing) override;
    void RenameComputers(IAuditLog* audit, const std::string& user, const NewComputerNames& names,
                         bool skipMissing) override;

    // ==== Token: the initial static group token ====

    void GetStaticGroupToken(const std::string& groupUuid, std::string& token) override;
    bool ExtractStaticGroupToken(const std::string& token, std::string& groupUuid) override;

private:
    DatabaseType m_databaseType;
    std::shared_ptr<Brix::Database::Common::IConnectionPool> m_pool;
    CHierarchyMap* m_hierarchy;
    CStaticObjectChangesMapper* m_changesMapper;
    std::shared_ptr<spdlog::logger> m_logger;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
