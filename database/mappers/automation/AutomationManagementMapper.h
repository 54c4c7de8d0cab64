#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "database/automation/ActionsManagementMapper.h"
#include "database/automation/AutomationReplicationLoader.h"
#include "database/mappers/StaticObjectChangeListener.h"
#include "database/mappers/automation/MapperOperation.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

class CHierarchyMap;
class CStaticObjectChangesMapper;
class CClientTriggerGroupRecord;

/// The automation engine's store of client tasks and client triggers
/// (mapper type 8). A client trigger is one trigger group row with one
/// per-target row for each computer, static group or dynamic group it
/// targets; target changes wait as a pending difference in the group until
/// the target tracker applies them, unless the background processor is
/// switched off. Every operation runs in the mapper operation frame and
/// checks the requesting user's rights on the shared access hierarchy. As a
/// listener of the change log it drops the per-target rows of removed
/// targets; the replication of static objects reads client tasks and
/// triggers through it.
class CAutomationManagementMapper : public Brix::Common::Database::IActionsManagementMapper,
                                    public Brix::Common::Database::IActionsManagementTestMapper,
                                    public IStaticObjectChangeListener,
                                    public IAutomationReplicationLoader
{
public:
    using AutomationTypes = Brix::Common::Database::AutomationTypes;
    using IAuditLog = AutomationTypes::IAuditLog;
    using Uuid = AutomationTypes::Uuid;
    using StaticObjectData = AutomationTypes::StaticObjectData;
    using StaticObjectIdentification = AutomationTypes::StaticObjectIdentification;
    using Identifications = AutomationTypes::Identifications;
    using ClientTaskConfiguration = AutomationTypes::ClientTaskConfiguration;
    using ClientTaskChanges = AutomationTypes::ClientTaskChanges;
    using ClientTriggerConfiguration = AutomationTypes::ClientTriggerConfiguration;
    using Packages = AutomationTypes::Packages;
    using UuidTexts = AutomationTypes::UuidTexts;
    using ClientTaskDTO = AutomationTypes::ClientTaskDTO;
    using ClientTriggerDTO = AutomationTypes::ClientTriggerDTO;
    using Time = AutomationTypes::Time;
    using TriggerTargets = AutomationTypes::TriggerTargets;
    using ServerTaskConfiguration = AutomationTypes::ServerTaskConfiguration;
    using ServerTriggerConfiguration = AutomationTypes::ServerTriggerConfiguration;
    using SendNotification = AutomationTypes::SendNotification;
    using ServerTaskDTO = AutomationTypes::ServerTaskDTO;
    using ServerTriggerDTO = AutomationTypes::ServerTriggerDTO;
    using AutomationApi = Brix::Common::Database::AutomationApi;
    using ServerTriggerChange = Brix::Common::Database::ServerTriggerChange;
    using ServerTaskDefinition = Brix::Common::Database::ServerTaskDefinition;
    using ServerTriggerDefinition = Brix::Common::Database::ServerTriggerDefinition;
    using ServerTaskMetadata = Brix::Common::Database::ServerTaskMetadata;
    using ServerTriggerMetadata = Brix::Common::Database::ServerTriggerMetadata;

    static constexpr std::int32_t kMapperType = 8;
    /// The transaction name of the operations that give none of their own.
    static constexpr const char* kWorkName = "CAutomationManagementMapper";

    CAutomationManagementMapper(DatabaseType databaseType,
                                std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
                                std::shared_ptr<CHierarchyMap> hierarchy,
                                CStaticObjectChangesMapper* changesMapper, CHierarchyMap* hierarchyLookups);
    ~CAutomationManagementMapper() override;

    // --- The class as a whole (AutomationManagementMapper.cpp) ------------
    std::int32_t GetMapperType() override { return kMapperType; }
    bool ComputerExists(const std::string& computer) override;
    /// The lower-case hexadecimal SHA-1 of the serialised configuration.
    static std::string ComputeConfigurationHash(const std::string& configuration);
    /// Whether the hierarchy knows the uuid as a computer or a group; only
    /// such targets are access-checked.
    bool IsHierarchyTarget(const std::string& uuid) const;

    // --- Client tasks (ClientTasks.cpp) -----------------------------------
    void CreateClientTask(IAuditLog& audit, const std::string& user, const StaticObjectData& data,
                          const ClientTaskConfiguration& configuration, std::int32_t collisionsHandling,
                          std::int32_t origin, const UuidTexts& references, const Packages& packages,
                          const std::optional<std::string>& accessGroup, bool& created,
                          std::string& homeGroup, Identifications& identifications) override;
    std::shared_ptr<ClientTaskDTO> GetClientTask(const std::string& user, const Uuid& task) override;
    Identifications GetExpiredBackgroundClientTasks(std::int32_t rowLimit, std::int32_t origin) override;
    void ModifyClientTask(IAuditLog& audit, const std::string& user, const StaticObjectIdentification& task,
                          const StaticObjectData& data, const ClientTaskConfiguration& configuration,
                          const std::optional<std::int32_t>& origin, const UuidTexts& references,
                          const Packages& packages, StaticObjectIdentification& result) override;
    void RemoveClientTask(IAuditLog& audit, const std::string& user,
                          const StaticObjectIdentification& task) override;
    void RemoveMultipleClientTasks(IAuditLog& audit, const std::string& user,
                                   const Identifications& tasks) override;
    bool SetClientTaskObjectReferences(const std::string& user, const std::string& task, std::int64_t& guard,
                                       const UuidTexts& references, const Packages& packages) override;

    // --- Client triggers and trigger groups (ClientTriggers.cpp) ----------
    void CreateClientTriggerGroup(IAuditLog& audit, const std::string& user, const Uuid& task,
                                  const std::string& description,
                                  const ClientTriggerConfiguration& configuration, bool hasExpiration,
                                  bool expirationIsUtc, const Time& expiration,
                                  StaticObjectIdentification& identification, std::int32_t& taskId,
                                  std::int32_t& triggerGroupId) override;
    ClientTriggerDTO GetClientTrigger(const std::string& user, const Uuid& triggerGroup) override;
    Identifications GetExpiredTriggers(std::int32_t maximumCount, const Time& before) override;
    void ModifyClientTrigger(IAuditLog& audit, const std::string& user,
                             const StaticObjectIdentification& triggerGroup, const std::string& description,
                             const ClientTriggerConfiguration& configuration, bool hasExpiration,
                             bool expirationIsUtc, const Time& expiration, StaticObjectIdentification& result,
                             std::int32_t& taskId, std::int32_t& triggerGroupId,
                             bool& configurationChanged) override;
    void RemoveClientTriggerGroup(IAuditLog& audit, const std::string& user,
                                  const StaticObjectIdentification& request,
                                  StaticObjectIdentification& result) override;
    Identifications RemoveMultipleClientTriggers(IAuditLog& audit, const std::string& user,
                                                 const Identifications& triggerGroups) override;
    bool SetClientTriggerExpiration(const StaticObjectIdentification& triggerGroup, bool hasExpiration,
                                    bool expirationIsUtc, const Time& expiration) override;
    void GetClientTriggersByTriggerGroup(std::int32_t triggerGroupId, TriggerTargets& triggers) override;
    void GetClientTriggersByTriggerGroups(const std::vector<std::int32_t>& triggerGroupIds,
                                          std::map<std::int32_t, TriggerTargets>& triggers) override;

    // --- Client trigger targets (ClientTriggerTargets.cpp) ----------------
    std::int32_t SetClientTriggerTargets(IAuditLog& audit, const std::string& user,
                                         const StaticObjectIdentification& triggerGroup,
                                         const std::vector<Uuid>& targets, StaticObjectIdentification& result,
                                         UuidTexts& computers, bool& targetsChanged) override;
    /// Drops the per-target rows of a removed or deleted target, inside the
    /// remover's work.
    void RegisterChange(CTransactionWork& work, std::int32_t objectType, std::int32_t objectSubtype,
                        const std::string& objectUuid, const std::string& userUuid, std::int32_t operation,
                        std::int64_t previousGuard, std::int64_t newGuard,
                        const CDatabaseRecord& record) override;

    // --- Server tasks and triggers (TasksTriggers.cpp) --------------------
    void CreateServerTask(IAuditLog& audit, const std::string& user, const ServerTaskDefinition& task,
                          bool withTrigger, const ServerTriggerDefinition& trigger, bool triggerEnabled,
                          StaticObjectIdentification& taskResult,
                          StaticObjectIdentification& triggerResult) override;
    bool GetServerTask(const std::string& user, bool withConfiguration, const Uuid& task,
                       ServerTaskDTO& result, bool& hasTrigger, ServerTriggerDTO& trigger) override;
    void ModifyServerTask(IAuditLog& audit, const std::string& user, const StaticObjectIdentification& task,
                          const ServerTaskDefinition& definition, bool withTrigger,
                          const ServerTriggerDefinition& trigger, bool triggerEnabled,
                          StaticObjectIdentification& taskResult, ServerTriggerChange& change,
                          StaticObjectIdentification& triggerResult) override;
    void RemoveServerTask(IAuditLog& audit, const std::string& user, const StaticObjectIdentification& task,
                          std::vector<Uuid>& triggers) override;
    void ModifyServerTrigger(IAuditLog& audit, const std::string& user, const std::string& triggerUuid,
                             const StaticObjectIdentification& trigger,
                             const ServerTriggerConfiguration& configuration, const UuidTexts& references,
                             const Packages& packages, const ServerTriggerMetadata& metadata,
                             StaticObjectIdentification& result) override;
    void RemoveServerTrigger(IAuditLog& audit, const std::string& user,
                             const Identifications& triggers) override;

    // --- Notifications (Notifications.cpp) ---------------------------------
    void GetNotification(const std::string& user, const Uuid& task, ServerTriggerDTO& trigger,
                         ServerTaskDTO& result) override;
    void CreateNotification(IAuditLog& audit, const std::string& user, const StaticObjectData& data,
                            const SendNotification& notification, const UuidTexts& taskReferences,
                            const ServerTaskMetadata& taskMetadata, const Packages& taskPackages,
                            const ServerTriggerConfiguration& triggerConfiguration, bool triggerEnabled,
                            const UuidTexts& triggerReferences, const ServerTriggerMetadata& triggerMetadata,
                            const Packages& triggerPackages, StaticObjectIdentification& taskResult,
                            StaticObjectIdentification& triggerResult) override;
    void ModifyNotification(IAuditLog& audit, const std::string& user, const StaticObjectIdentification& task,
                            const StaticObjectData& data, const SendNotification& notification,
                            const UuidTexts& taskReferences, const ServerTaskMetadata& taskMetadata,
                            const Packages& taskPackages,
                            const ServerTriggerConfiguration& triggerConfiguration, bool triggerEnabled,
                            const UuidTexts& triggerReferences, const ServerTriggerMetadata& triggerMetadata,
                            const Packages& triggerPackages, StaticObjectIdentification& taskResult,
                            StaticObjectIdentification& triggerResult, bool& triggerReplaced) override;
    void SetIsNotificationEnabled(IAuditLog& audit, const std::string& user,
                                  const StaticObjectIdentification& task, bool enabled,
                                  StaticObjectIdentification& taskResult,
                                  StaticObjectIdentification& triggerResult) override;
    void RemoveNotification(IAuditLog& audit, const std::string& user, const StaticObjectIdentification& task,
                            Uuid& trigger) override;

    // --- The automatic upgrade task (AutomaticUpgradeTask.cpp) ------------
    void ConfigureAutomaticUpgradeTask(const std::string& applicationId, const std::string& version,
                                       const std::string& operatingSystem,
                                       const std::string& schedule) override;

    // --- Change history and replication lookups (ClientTaskHistory.cpp) ---
    ClientTaskChanges GetClientTaskHistory(const std::string& user, const std::string& task) override;
    /// Appends one change event of the task to its stored history, inside the
    /// caller's work.
    void RecordClientTaskChange(IAuditLog& audit, CTransactionWork& work, const std::string& task,
                                const ClientTaskConfiguration& configuration,
                                const ClientTaskConfiguration& previous);
    void LoadAllClientTriggersForReplication(const ReplicationObjectCallback& callback,
                                             CTransactionWork& work, ReplicationStatus& status) override;
    ReplicationData LoadClientTaskReplicationData(CTransactionWork& work,
                                                  const ReplicationChange& change) override;

    // --- Object references and existence checks (ObjectReferences.cpp) ---
    bool SetServerTriggerObjectReferences(const std::string& user, const std::string& trigger,
                                          std::int64_t& guard, const UuidTexts& references,
                                          const Packages& packages) override;
    bool SetServerTaskObjectReferences(const std::string& user, const std::string& task, std::int64_t& guard,
                                       const UuidTexts& references, const Packages& packages) override;
    /// Whether an object of the uuid is stored and not removed.
    bool ObjectExists(CTransactionWork& work, const std::string& uuid);
    bool ServerExists(CTransactionWork& work, const std::string& uuid);
    /// Replaces the repository references of one owner through its remove and add routines.
    void ReplaceRepositoryReferences(CTransactionWork& work, const char* removeRoutine,
                                     const char* addRoutine, const std::string& user, std::int32_t ownerId,
                                     const std::string& ownerUuid, const Packages& packages);

protected:
    /// The frame over this mapper's pool and change log.
    template <typename Body>
    auto Run(const std::string& name, IAuditLog* audit, Body&& body)
    {
        return RunMapperOperation(m_connection, name, audit, std::forward<Body>(body));
    }

    CHierarchyMap& Hierarchy() const { return *m_hierarchyLookups; }

    // --- Shared by the client trigger operations (ClientTriggers.cpp) -----
    /// The live trigger group of the uuid text, after the user's read right
    /// (and use right with `use`) on its client task; an absent one is
    /// refused as not authorized.
    CClientTriggerGroupRecord LoadClientTriggerGroupForUser(CTransactionWork& work, const std::string& user,
                                                            const std::string& triggerGroup, bool use);
    /// Sets the four expiration fields; a local expiration gets a latest
    /// UTC time that covers every time zone east of the server.
    static void ApplyTriggerGroupExpiration(CClientTriggerGroupRecord& record, bool hasExpiration,
                                            bool expirationIsUtc, const Time& expiration);
    /// Removes one trigger group with its per-target rows in the caller's
    /// work; the detail goes to the audit log's last entry when a log is
    /// given. Returns the guard of the removed group.
    std::int64_t RemoveClientTriggerGroup(IAuditLog* audit, CTransactionWork& work, const std::string& user,
                                          const std::string& triggerGroup, std::int64_t providedGuard);
    /// The use right on a target that the hierarchy knows; a target it no
    /// longer knows is not checked.
    void CheckTargetUse(const std::string& user, const std::string& target);

    // --- Shared by the target operations (ClientTriggerTargets.cpp) -------
    /// The sorted differences between the group's stored targets and the
    /// requested ones, with the stored trigger of each target and the row
    /// kind of each trigger.
    void DiffTriggerGroupTargets(CTransactionWork& work, std::int32_t triggerGroupId,
                                 const std::vector<Uuid>& requested, std::vector<std::string>& added,
                                 std::vector<std::string>& removed,
                                 std::map<std::string, std::string>& triggerOfTarget,
                                 std::map<std::string, std::int32_t>& kindOfTrigger);
    /// The kind, id and path of a target that the hierarchy knows as a
    /// computer or a group; false, the outputs untouched, otherwise.
    bool ResolveTargetObject(const std::string& target, std::int32_t& objectType, std::int32_t& id,
                             std::string& path);
    /// Counts the group's per-target rows into its row; the new target-set
    /// counter. `triggerGroup` holds the 16 stored bytes.
    std::int32_t RecountTriggerGroupTargets(CTransactionWork& work, std::int32_t triggerGroupId,
                                            const std::string& triggerGroup);
    /// Removes one per-target trigger, checking the use right on its target
    /// and lowering its group's count of that kind as asked.
    void RemoveClientTrigger(CTransactionWork& work, const std::string& user, const std::string& trigger,
                             std::int64_t providedGuard, bool checkAccess, bool adjustCounts);

private:
    // --- Helpers of the client task and reference operations -------------
    /// Existence of an object of the given type (ObjectReferences.cpp).
    bool ObjectExists(CTransactionWork& work, const std::string& uuid, std::int32_t objectType);
    /// Replaces an owner's static-object references through the two
    /// routines: existing objects are stored, servers skipped, and the
    /// user is checked with the asked rights on the others (and on the
    /// existing ones when read or write is asked).
    void ReplaceStaticObjectReferences(CTransactionWork& work, const char* removeRoutine,
                                       const char* storeRoutine, const std::string& user,
                                       std::int32_t ownerId, const std::string& ownerUuid,
                                       const UuidTexts& references, bool read, bool use, bool write);
    void SetClientTaskStaticObjectReferences(CTransactionWork& work, const std::string& user,
                                             std::int32_t taskId, const std::string& taskUuid,
                                             const UuidTexts& references, bool read, bool use, bool write);
    void ReplaceClientTaskRepositoryReferences(CTransactionWork& work, const std::string& user,
                                               std::int32_t taskId, const std::string& taskUuid,
                                               const Packages& packages);
    /// Replaces a server task's static-object and repository references;
    /// no right is asked on the objects.
    void ReplaceServerTaskReferences(CTransactionWork& work, const std::string& user, std::int32_t taskId,
                                     const std::string& taskUuid, const UuidTexts& references,
                                     const Packages& packages);
    /// The same for a server trigger.
    void ReplaceServerTriggerReferences(CTransactionWork& work, const std::string& user,
                                        std::int32_t triggerId, const std::string& triggerUuid,
                                        const UuidTexts& references, const Packages& packages);
    /// The user must read and use the group's task and hold the rights on
    /// every target the hierarchy knows (ClientTasks.cpp).
    void CheckTriggerGroupTargetsAccess(CTransactionWork& work, const std::string& user,
                                        const std::string& triggerGroup, bool read, bool use, bool write);
    void RemoveClientTask(CTransactionWork& work, IAuditLog& audit, const std::string& user,
                          const StaticObjectIdentification& task);

    // --- One server task or trigger inside the caller's work (ServerTasks.cpp).
    // Each refuses a task of the other interface (CLocalizedException) before
    // it writes anything; a missing object on a change or removal is a
    // CVersionConflictException.
    void CreateServerTask(CTransactionWork& work, const std::string& user, const StaticObjectData& data,
                          const ServerTaskConfiguration& configuration, const UuidTexts& references,
                          const Packages& packages, const ServerTaskMetadata& metadata, AutomationApi api,
                          StaticObjectIdentification& result);
    void CreateServerTrigger(CTransactionWork& work, const std::string& user,
                             const ServerTriggerConfiguration& configuration, bool enabled,
                             const UuidTexts& references, const Packages& packages, std::int32_t taskType,
                             const ServerTriggerMetadata& metadata, AutomationApi api,
                             StaticObjectIdentification& result);
    void ModifyServerTask(CTransactionWork& work, IAuditLog& audit, const std::string& user,
                          const StaticObjectIdentification& task, const StaticObjectData& data,
                          const ServerTaskConfiguration& configuration, const UuidTexts& references,
                          const Packages& packages, const ServerTaskMetadata& metadata, AutomationApi api,
                          StaticObjectIdentification& result);
    /// `trigger` and `result` may be the same object.
    void ModifyServerTrigger(CTransactionWork& work, const std::string& user,
                             const StaticObjectIdentification& trigger,
                             const ServerTriggerConfiguration& configuration, bool enabled,
                             const UuidTexts& references, const Packages& packages,
                             const ServerTriggerMetadata& metadata, StaticObjectIdentification& result);
    /// Removes the task and the triggers that only it used.
    void RemoveServerTask(CTransactionWork& work, IAuditLog* audit, const std::string& user,
                          const std::string& task, std::int64_t providedGuard, AutomationApi api);
    void RemoveServerTrigger(CTransactionWork& work, const std::string& user, const std::string& trigger,
                             std::int64_t providedGuard, AutomationApi api, bool mustExist);
    void AddServerTaskTrigger(CTransactionWork& work, const std::string& user, const Uuid& task,
                              const Uuid& trigger, AutomationApi api);
    void RemoveServerTaskTrigger(CTransactionWork& work, const std::string& task, const std::string& trigger,
                                 AutomationApi api);
    /// `trigger` holds the 16 stored bytes.
    void RemoveServerTriggerState(CTransactionWork& work, const std::string& trigger);
    /// Empty when the task does not exist or is removed.
    std::shared_ptr<ServerTaskDTO> LoadServerTaskDto(CTransactionWork& work, const Uuid& task,
                                                     bool withConfiguration, AutomationApi api);
    std::shared_ptr<ServerTriggerDTO> LoadServerTriggerDto(CTransactionWork& work, const Uuid& trigger,
                                                           bool withConfiguration);

    MapperConnection m_connection;
    std::shared_ptr<CHierarchyMap> m_hierarchy;
    CHierarchyMap* m_hierarchyLookups;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
