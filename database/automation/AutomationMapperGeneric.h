#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "DataDefinition/Task/servertaskconfiguration_proto.pb.h"
#include "DataDefinition/Trigger/servertriggerconfiguration_proto.pb.h"
#include "database/automation/ActionsManagementMapper.h"
#include "database/automation/ServerTaskDefinition.h"

namespace Brix::Common::Database
{

/// The summary of one client trigger group.
struct ClientTriggerGroupInfo
{
    AutomationTypes::Uuid uuid;
    std::int32_t id = 0;
    std::int64_t versionGuard = 0;
    std::int32_t taskId = 0;
    AutomationTypes::Uuid taskUuid;
    bool hasExpiration = false;
    bool expirationIsUtc = false;
    AutomationTypes::Time expiration;
    AutomationTypes::Time latestUtcExpiration;
};

/// One entry of the static-object change log.
struct StaticObjectChangeEntry
{
    /// 36 lower-case characters with dashes.
    std::string objectUuid;
    std::int32_t objectType = 0;
    std::int32_t operation = 0;
    std::int64_t issuerTransactionId = 0;
};

/// The automation engine's lookups beside the management of single objects
/// (MapperType::AutomationMapperGeneric): uuids and ids of static objects,
/// the computers of a group, the active client trigger groups and the
/// ordered computers they plan to run on, the tasks and triggers that
/// reference an object or a package, configurations with their version
/// guards, validity marks and metadata written only while the object is
/// unchanged, and the validator's key-value pairs. Every operation that
/// touches the database runs in its own retried transaction; lists and sets
/// are appended to with what the committing attempt read.
class IAutomationMapperGeneric : public IMapper, public AutomationTypes
{
public:
    using ServerTaskConfiguration = Brix::Common::DataDefinition::Task::ServerTaskConfiguration;
    using ServerTriggerConfiguration = Brix::Common::DataDefinition::Trigger::ServerTriggerConfiguration;
    using UuidSet = std::set<std::string>;
    /// A target's database id and uuid text.
    using TargetPairs = std::vector<std::pair<std::int32_t, std::string>>;
    /// Changes the configuration in place; true to store it.
    using ServerTaskModifier = std::function<bool(ServerTaskConfiguration&)>;

    // --- Ids, groups, client trigger groups -------------------------------
    /// The uuid text of the static object with that id; empty when none.
    virtual std::string GetUuidById(std::int32_t objectId) = 0;
    /// As GetGroupComputerIdsForUser for the system user.
    virtual void GetGroupComputerIds(const std::string& group, bool recursive,
                                     std::vector<std::int32_t>& computers) = 0;
    /// The ids of the computers in the group (and below it when recursive)
    /// that the user may see, from the access hierarchy.
    virtual void GetGroupComputerIdsForUser(const std::string& user, const std::string& group, bool recursive,
                                            std::vector<std::int32_t>& computers) = 0;
    /// False, the info untouched, for an unknown or removed group.
    virtual bool GetClientTriggerGroupInfo(const Uuid& triggerGroup, ClientTriggerGroupInfo& info) = 0;
    /// One entry per active group; a group that vanished before it was
    /// loaded gives an entry with empty uuids, zero numbers and false flags.
    /// Only active groups can be asked for (`activeOnly` true).
    virtual void GetActiveClientTriggerGroupInfos(bool activeOnly,
                                                  std::vector<ClientTriggerGroupInfo>& infos) = 0;
    virtual void GetActiveTriggerGroupUuidsForStaticGroupTargets(bool activeOnly, UuidTexts& groups) = 0;
    virtual void GetActiveTriggerGroupUuidsForDynamicGroupTargets(bool activeOnly, UuidTexts& groups) = 0;
    /// Replaces `computers` with the stored plan; `guard` gets the group's
    /// version guard (0 for an unknown group). True when a plan is stored.
    virtual bool LoadOrderedTriggerTargetComputerList(const Uuid& triggerGroup,
                                                      std::vector<std::int32_t>& computers,
                                                      std::int64_t& guard) = 0;
    /// False for an unknown or removed group; a stored guard newer than the
    /// provided one throws CVersionConflictException.
    virtual bool StoreOrderedTriggerTargetComputerList(const Uuid& triggerGroup,
                                                       const std::vector<std::int32_t>& computers,
                                                       std::int64_t guard) = 0;
    virtual void RemoveOrderedTriggerTargetComputerList(const Uuid& triggerGroup) = 0;
    /// The group's targets of one static object type (10 static group, 11
    /// computer, 70 dynamic group); false for an unknown or removed group.
    virtual bool GetClientTriggerGroupTargets(const Uuid& triggerGroup, std::int32_t targetType,
                                              TargetPairs& targets) = 0;
    /// The object id of every uuid, made when it has none.
    virtual void GetObjectIdsByUuids(const std::vector<Uuid>& uuids, std::vector<std::int32_t>& ids) = 0;
    virtual void GetStaticObjectChangesAfter(std::int64_t transactionId,
                                             std::vector<StaticObjectChangeEntry>& changes) = 0;
    virtual void SetKeyValueNumber(const std::string& key, std::int64_t value) = 0;
    /// -1 when nothing is stored; a stored text that is no number throws
    /// boost::bad_lexical_cast.
    virtual std::int64_t GetKeyValueNumber(const std::string& key) = 0;

    // --- References, lists, configurations --------------------------------
    /// The live objects that reference the static object.
    virtual void GetUuidsByReferencedStaticObject(const std::string& object, UuidSet& clientTasks,
                                                  UuidSet& serverTasks, UuidSet& serverTriggers) = 0;
    /// The live objects that reference the package; without a language in
    /// every language.
    virtual void GetUuidsByReferencedPackage(const RepositoryPackage& package, UuidSet& clientTasks,
                                             UuidSet& serverTasks, UuidSet& serverTriggers) = 0;
    /// The packages of the type, by the validity of the objects that
    /// reference them.
    virtual void GetReferencedPackages(std::int32_t packageType, Packages& valid, Packages& invalid) = 0;
    virtual void GetServerTaskUuidsByType(std::int32_t taskType, UuidTexts& tasks) = 0;
    virtual void GetServerTaskUuidsByUser(const std::string& user, UuidTexts& tasks) = 0;
    virtual void GetServerTriggerUuidsForTask(const std::string& task, UuidTexts& triggers) = 0;
    /// False, the outputs untouched, for an unknown or removed task.
    virtual bool GetClientTaskConfiguration(const std::string& task, ClientTaskConfiguration& configuration,
                                            std::int64_t& guard) = 0;
    /// Removes every live client task of the types in the user's name;
    /// `removed` is replaced by their uuid texts.
    virtual void RemoveClientTasksByType(const std::string& user, const std::set<std::int32_t>& taskTypes,
                                         UuidTexts& removed) = 0;
    /// `user` gets the task's owner.
    virtual bool GetServerTaskConfiguration(const std::string& task, ServerTaskConfiguration& configuration,
                                            std::int64_t& guard, std::string& user) = 0;
    /// `user` gets the owner of the trigger's task (the nil uuid text
    /// without one).
    virtual bool GetServerTriggerConfiguration(const std::string& trigger,
                                               ServerTriggerConfiguration& configuration, std::int64_t& guard,
                                               std::string& user) = 0;

    // --- Validity and metadata, written while the guard holds -------------
    // Each write is made only when the object is stored, not removed, and
    // not changed after `guard`; it returns whether it was made. Neither
    // counts as a change of the object.
    virtual bool SetClientTaskValidity(const std::string& task, std::int64_t guard, bool valid,
                                       std::int64_t invalidReason) = 0;
    virtual bool SetServerTaskValidity(const std::string& task, std::int64_t guard, bool valid,
                                       std::int64_t invalidReason) = 0;
    virtual bool StoreServerTaskMetadata(const std::string& task, std::int64_t guard,
                                         const ServerTaskMetadata& metadata) = 0;
    /// True when a metadata row exists, also for a removed task.
    virtual bool GetServerTaskMetadata(const std::string& task, ServerTaskMetadata& metadata) = 0;
    virtual bool SetServerTriggerValidity(const std::string& trigger, std::int64_t guard, bool valid,
                                          std::int64_t invalidReason) = 0;
    virtual bool StoreServerTriggerMetadata(const std::string& trigger, std::int64_t guard,
                                            const ServerTriggerMetadata& metadata) = 0;
    virtual bool GetServerTriggerMetadata(const std::string& trigger, ServerTriggerMetadata& metadata) = 0;

    // --- The validator's flags ----------------------------------------------
    virtual bool IsValidatorMetadataReady() = 0;
    virtual void SetValidatorMetadataReady(bool ready) = 0;
    /// True until it is set to false.
    virtual bool IsTaskValidationRequired() = 0;
    virtual void SetTaskValidationRequired(bool required) = 0;

    /// Runs the modifier on the stored configuration and stores it when the
    /// modifier says so, after checking the user's read and write rights on
    /// the task (CSecurityException). False for an unknown task, a
    /// configuration that does not parse, or a modifier that declines.
    virtual bool ModifyServerTaskConfiguration(const std::string& task, const std::string& user,
                                               const ServerTaskModifier& modifier) = 0;
};

}  // namespace Brix::Common::Database
