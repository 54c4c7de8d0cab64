#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "database/automation/AutomationMapperGeneric.h"
#include "database/mappers/StaticObjectChangeListener.h"
#include "database/mappers/automation/MapperOperation.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

class CHierarchyMap;
class CStaticObjectChangesMapper;

/// The automation engine's generic store (mapper type 316): lookups by id,
/// uuid, reference, type, user and package, the active client trigger
/// groups with their planned computers, configurations with their guards,
/// guarded validity marks and metadata, and the validator's key-value
/// pairs. Every database operation runs in the mapper operation frame under
/// the name "CAutomationMapperGeneric" and commits, also when it only
/// reads. It ignores the static-object changes it could follow.
class CAutomationMapperGeneric : public Brix::Common::Database::IAutomationMapperGeneric,
                                 public IStaticObjectChangeListener
{
public:
    using ClientTriggerGroupInfo = Brix::Common::Database::ClientTriggerGroupInfo;
    using StaticObjectChangeEntry = Brix::Common::Database::StaticObjectChangeEntry;
    using ServerTaskMetadata = Brix::Common::Database::ServerTaskMetadata;
    using ServerTriggerMetadata = Brix::Common::Database::ServerTriggerMetadata;

    static constexpr std::int32_t kMapperType = 316;
    static constexpr const char* kWorkName = "CAutomationMapperGeneric";
    /// The user in whose name the group computers are listed without one.
    static constexpr const char* kSystemUser = "00000000-0000-0000-7002-000000000001";
    static constexpr const char* kMetadataReadyKey = "automation-validator-metadata-ready";
    static constexpr const char* kTaskValidationRequiredKey = "automation-validator-task-validation-required";

    /// The kinds of objects whose uuid can be looked up by id, each with
    /// the table and columns of the lookup.
    enum class ObjectKind : std::int32_t
    {
        StaticObject = 0,
        ServerTask = 40,
        ClientTask = 50,
        ClientTriggerGroup = 54,
        ServerTrigger = 60,
    };

    CAutomationMapperGeneric(DatabaseType databaseType,
                             std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
                             std::shared_ptr<CHierarchyMap> hierarchy,
                             CStaticObjectChangesMapper* changesMapper, CHierarchyMap* hierarchyLookups);
    ~CAutomationMapperGeneric() override;

    // --- Frame, ids, groups and key-value pairs (AutomationMapperGeneric.cpp)
    std::int32_t GetMapperType() override { return kMapperType; }
    std::string GetUuidById(std::int32_t objectId) override;
    /// The uuid text of the object of the kind with that id; empty when none.
    /// A kind outside the fixed list is refused with a runtime error before
    /// any statement is built.
    std::string GetUuidById(ObjectKind kind, std::int32_t objectId);
    /// The lookup's SELECT for the engine; the same refusal.
    static std::string UuidByIdStatement(ObjectKind kind, DatabaseType databaseType);
    void GetGroupComputerIds(const std::string& group, bool recursive,
                             std::vector<std::int32_t>& computers) override;
    void GetGroupComputerIdsForUser(const std::string& user, const std::string& group, bool recursive,
                                    std::vector<std::int32_t>& computers) override;
    void GetObjectIdsByUuids(const std::vector<Uuid>& uuids, std::vector<std::int32_t>& ids) override;
    void SetKeyValueNumber(const std::string& key, std::int64_t value) override;
    std::int64_t GetKeyValueNumber(const std::string& key) override;
    bool IsValidatorMetadataReady() override;
    void SetValidatorMetadataReady(bool ready) override;
    bool IsTaskValidationRequired() override;
    void SetTaskValidationRequired(bool required) override;
    /// Stores the value under the key in the caller's work, inserting the
    /// key when it has no row; other mappers call it inside their own work.
    static void SetKeyValue(CTransactionWork& work, const std::string& key, const std::string& value);
    /// Does nothing: the generic store keeps no state that changes follow.
    void RegisterChange(CTransactionWork& work, std::int32_t objectType, std::int32_t objectSubtype,
                        const std::string& objectUuid, const std::string& userUuid, std::int32_t operation,
                        std::int64_t previousGuard, std::int64_t newGuard,
                        const CDatabaseRecord& record) override;

    // --- Client trigger groups (GenericTriggerGroups.cpp) -----------------
    bool GetClientTriggerGroupInfo(const Uuid& triggerGroup, ClientTriggerGroupInfo& info) override;
    void GetActiveClientTriggerGroupInfos(bool activeOnly,
                                          std::vector<ClientTriggerGroupInfo>& infos) override;
    void GetActiveTriggerGroupUuidsForStaticGroupTargets(bool activeOnly, UuidTexts& groups) override;
    void GetActiveTriggerGroupUuidsForDynamicGroupTargets(bool activeOnly, UuidTexts& groups) override;
    bool LoadOrderedTriggerTargetComputerList(const Uuid& triggerGroup, std::vector<std::int32_t>& computers,
                                              std::int64_t& guard) override;
    bool StoreOrderedTriggerTargetComputerList(const Uuid& triggerGroup,
                                               const std::vector<std::int32_t>& computers,
                                               std::int64_t guard) override;
    void RemoveOrderedTriggerTargetComputerList(const Uuid& triggerGroup) override;
    bool GetClientTriggerGroupTargets(const Uuid& triggerGroup, std::int32_t targetType,
                                      TargetPairs& targets) override;

    // --- Lookups by reference, type and user (GenericLookups.cpp) ---------
    void GetStaticObjectChangesAfter(std::int64_t transactionId,
                                     std::vector<StaticObjectChangeEntry>& changes) override;
    void GetUuidsByReferencedStaticObject(const std::string& object, UuidSet& clientTasks,
                                          UuidSet& serverTasks, UuidSet& serverTriggers) override;
    void GetUuidsByReferencedPackage(const RepositoryPackage& package, UuidSet& clientTasks,
                                     UuidSet& serverTasks, UuidSet& serverTriggers) override;
    void GetReferencedPackages(std::int32_t packageType, Packages& valid, Packages& invalid) override;
    void GetServerTaskUuidsByType(std::int32_t taskType, UuidTexts& tasks) override;
    void GetServerTaskUuidsByUser(const std::string& user, UuidTexts& tasks) override;
    void GetServerTriggerUuidsForTask(const std::string& task, UuidTexts& triggers) override;
    void RemoveClientTasksByType(const std::string& user, const std::set<std::int32_t>& taskTypes,
                                 UuidTexts& removed) override;

    // --- Configurations, validity and metadata (GenericValidity.cpp) ------
    bool GetClientTaskConfiguration(const std::string& task, ClientTaskConfiguration& configuration,
                                    std::int64_t& guard) override;
    bool GetServerTaskConfiguration(const std::string& task, ServerTaskConfiguration& configuration,
                                    std::int64_t& guard, std::string& user) override;
    bool GetServerTriggerConfiguration(const std::string& trigger, ServerTriggerConfiguration& configuration,
                                       std::int64_t& guard, std::string& user) override;
    bool SetClientTaskValidity(const std::string& task, std::int64_t guard, bool valid,
                               std::int64_t invalidReason) override;
    bool SetServerTaskValidity(const std::string& task, std::int64_t guard, bool valid,
                               std::int64_t invalidReason) override;
    bool StoreServerTaskMetadata(const std::string& task, std::int64_t guard,
                                 const ServerTaskMetadata& metadata) override;
    bool GetServerTaskMetadata(const std::string& task, ServerTaskMetadata& metadata) override;
    bool SetServerTriggerValidity(const std::string& trigger, std::int64_t guard, bool valid,
                                  std::int64_t invalidReason) override;
    bool StoreServerTriggerMetadata(const std::string& trigger, std::int64_t guard,
                                    const ServerTriggerMetadata& metadata) override;
    bool GetServerTriggerMetadata(const std::string& trigger, ServerTriggerMetadata& metadata) override;
    bool ModifyServerTaskConfiguration(const std::string& task, const std::string& user,
                                       const ServerTaskModifier& modifier) override;

protected:
    /// The frame over this mapper's pool and change log.
    template <typename Body>
    auto Run(const std::string& name, Body&& body)
    {
        return RunMapperOperation(m_connection, name, nullptr, std::forward<Body>(body));
    }
    template <typename Body>
    auto Run(Body&& body)
    {
        return Run(kWorkName, std::forward<Body>(body));
    }

    /// Fills the info from the live trigger group of the uuid text; false,
    /// the info untouched, for an unknown, removed or malformed one.
    virtual bool LoadClientTriggerGroupInfo(CTransactionWork& work, const std::string& triggerGroup,
                                            ClientTriggerGroupInfo& info);
    /// Deletes the group's planned computers.
    static void RemovePlanTargets(CTransactionWork& work, const std::string& triggerGroup);

    /// The stored value of the key; empty when it has none.
    std::string ReadKey(const std::string& key);
    void WriteKey(const std::string& key, const std::string& value);

private:
    MapperConnection m_connection;
    std::shared_ptr<CHierarchyMap> m_hierarchy;
    CHierarchyMap* m_hierarchyLookups;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
