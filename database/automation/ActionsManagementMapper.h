/*
 * Declares the contract between the automation engine and its database store, without any
 * implementation. AutomationTypes supplies the short type names that both interfaces inherit. On
 * the client side a task comes first: CreateClientTask yields its identification,
 * CreateClientTriggerGroup attaches a trigger group to that task's uuid, and
 * SetClientTriggerTargets gives the group its targets. A server task can be stored together with
 * its trigger in one call, and a notification is stored with its trigger in any case. Expired
 * objects are listed as Identifications, the same type that the batch removals take. Operations
 * with several results hand them out through reference parameters, which the caller provides.
 */
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/date_time/posix_time/ptime.hpp>

#include "DataDefinition/Common/uuid_protobuf.pb.h"
#include "DataDefinition/Installers/repositorypackage_proto.pb.h"
#include "DataDefinition/StaticObject/staticobjectdata_proto.pb.h"
#include "DataDefinition/StaticObject/staticobjectidentification_proto.pb.h"
#include "DataDefinition/Task/Server/sendnotifications_proto.pb.h"
#include "DataDefinition/Task/clienttaskchanges_proto.pb.h"
#include "DataDefinition/Task/clienttaskconfiguration_proto.pb.h"
#include "DataDefinition/Trigger/clienttriggerconfiguration_proto.pb.h"
#include "database/automation/ServerTaskDefinition.h"
#include "database/mappers/types/Mapper.h"

namespace Brix::Common::Module
{
// A forward declaration is enough because the log is only passed by reference here. Code that
// writes entries to it, or creates one, has to include the full definition.
class IAuditLog;
}

namespace Brix::Common::Message::TasksTriggers
{
// Appears here only inside a shared_ptr, which may be declared and copied while the class is
// incomplete. Code that reads the task's fields needs the full definition.
class CClientTaskDTO;
// GetClientTrigger returns this class by value. Declaring such a function works with an incomplete
// type, but each file that calls or implements it must include the full definition first.
class CClientTriggerDTO;
// Filled through a reference by GetServerTask and GetNotification, so the caller constructs the
// object beforehand and needs the full definition to do so.
class CServerTaskDTO;
// Also filled through a reference. After GetServerTask its content counts only if hasTrigger is
// true; GetNotification has no such flag, because a notification comes with its one trigger.
class CServerTriggerDTO;
}  // namespace Brix::Common::Message::TasksTriggers

namespace Brix::Common::Database
{

/// The types the automation store's interfaces speak in.
struct AutomationTypes
{
    using IAuditLog = Brix::Common::Module::IAuditLog;
    using Uuid = Brix::Common::DataDefinition::Common::Uuid;
    using StaticObjectData = Brix::Common::DataDefinition::StaticObject::StaticObjectData;
    using StaticObjectIdentification = Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification;
    using Identifications = std::vector<StaticObjectIdentification>;
    using ClientTaskConfiguration = Brix::Common::DataDefinition::Task::ClientTaskConfiguration;
    using ClientTaskChanges = Brix::Common::DataDefinition::Task::ClientTaskChanges;
    using ClientTriggerConfiguration = Brix::Common::DataDefinition::Trigger::ClientTriggerConfiguration;
    using RepositoryPackage = Brix::Common::DataDefinition::Repository::RepositoryPackage;
    using Packages = std::vector<RepositoryPackage>;
    using UuidTexts = std::vector<std::string>;
    using ClientTaskDTO = Brix::Common::Message::TasksTriggers::CClientTaskDTO;
    using ClientTriggerDTO = Brix::Common::Message::TasksTriggers::CClientTriggerDTO;
    using ServerTaskConfiguration = Brix::Common::DataDefinition::Task::ServerTaskConfiguration;
    using ServerTriggerConfiguration = Brix::Common::DataDefinition::Trigger::ServerTriggerConfiguration;
    using SendNotification = Brix::Common::DataDefinition::Task::Server::SendNotification;
    using ServerTaskDTO = Brix::Common::Message::TasksTriggers::CServerTaskDTO;
    using ServerTriggerDTO = Brix::Common::Message::TasksTriggers::CServerTriggerDTO;
    using Time = boost::posix_time::ptime;
    /// Per-target trigger uuid text and target uuid text.
    using TriggerTargets = std::vector<std::pair<std::string, std::string>>;
};

/// The automation engine's store of client tasks and client triggers with
/// their targets, and of the references of server tasks and triggers
/// (MapperType::AutomationManagementMapper). Every operation acts for the
/// console user whose uuid text it gets, checks that user's rights and runs
/// in its own retried transaction; changes write their audit entries to the
/// given log. Failures are exceptions: a refused right a CSecurityException,
/// an object missing on change or removal a CVersionConflictException.
class IActionsManagementMapper : public IMapper, public AutomationTypes
{
public:
    // --- Client tasks -----------------------------------------------------
    /// `identifications` ends with the created task's identification or,
    /// when an identical task made nothing new, those of the identical ones.
    virtual void CreateClientTask(IAuditLog& audit, const std::string& user, const StaticObjectData& data,
                                  const ClientTaskConfiguration& configuration,
                                  std::int32_t collisionsHandling, std::int32_t origin,
                                  const UuidTexts& references, const Packages& packages,
                                  const std::optional<std::string>& accessGroup, bool& created,
                                  std::string& homeGroup, Identifications& identifications) = 0;

    // --- Client triggers --------------------------------------------------
    virtual void CreateClientTriggerGroup(IAuditLog& audit, const std::string& user, const Uuid& task,
                                          const std::string& description,
                                          const ClientTriggerConfiguration& configuration, bool hasExpiration,
                                          bool expirationIsUtc, const Time& expiration,
                                          StaticObjectIdentification& identification, std::int32_t& taskId,
                                          std::int32_t& triggerGroupId) = 0;
    /// The new target-set counter; `computers` gets the newly targeted computers.
    virtual std::int32_t SetClientTriggerTargets(IAuditLog& audit, const std::string& user,
                                                 const StaticObjectIdentification& triggerGroup,
                                                 const std::vector<Uuid>& targets,
                                                 StaticObjectIdentification& result, UuidTexts& computers,
                                                 bool& targetsChanged) = 0;

    // --- Reading ----------------------------------------------------------
    /// Empty when the task does not exist.
    virtual std::shared_ptr<ClientTaskDTO> GetClientTask(const std::string& user, const Uuid& task) = 0;
    // Returns a value and not a pointer, so unlike GetClientTask it has no empty result by which a
    // caller could recognise a missing trigger group. The tracker mapper's GetClientTriggerGroup
    // is the form that returns an empty pointer in that case.
    virtual ClientTriggerDTO GetClientTrigger(const std::string& user, const Uuid& triggerGroup) = 0;
    // Takes no user, so there is nobody whose rights could be checked; this is a question of the
    // server itself. The count bounds a single answer, so a longer backlog takes repeated calls.
    // The result can go unchanged into RemoveMultipleClientTriggers, which does want a user and an
    // audit log. The ptime carries no time zone of its own.
    virtual Identifications GetExpiredTriggers(std::int32_t maximumCount, const Time& before) = 0;
    // Also asked without a user. The origin is the same kind of number that CreateClientTask
    // receives for a task, and it is mandatory here, while ModifyClientTask takes it as optional.
    // The result fits RemoveMultipleClientTasks as it is.
    virtual Identifications GetExpiredBackgroundClientTasks(std::int32_t rowLimit, std::int32_t origin) = 0;

    // --- Changes ----------------------------------------------------------
    virtual void ModifyClientTask(IAuditLog& audit, const std::string& user,
                                  const StaticObjectIdentification& task, const StaticObjectData& data,
                                  const ClientTaskConfiguration& configuration,
                                  const std::optional<std::int32_t>& origin, const UuidTexts& references,
                                  const Packages& packages, StaticObjectIdentification& result) = 0;
    // The expiration travels as three values that belong together: whether there is one, whether
    // it is in UTC, and the time, since a ptime cannot tell its zone. The given identification
    // stays untouched and the resulting one arrives in result, so later changes should start from
    // result and its version guard. The two numeric ids are the same pair that
    // CreateClientTriggerGroup hands out, and configurationChanged lets the caller tell a changed
    // configuration from an edit of the other values.
    virtual void ModifyClientTrigger(IAuditLog& audit, const std::string& user,
                                     const StaticObjectIdentification& triggerGroup,
                                     const std::string& description,
                                     const ClientTriggerConfiguration& configuration, bool hasExpiration,
                                     bool expirationIsUtc, const Time& expiration,
                                     StaticObjectIdentification& result, std::int32_t& taskId,
                                     std::int32_t& triggerGroupId, bool& configurationChanged) = 0;

    // --- Removal ----------------------------------------------------------
    virtual void RemoveClientTask(IAuditLog& audit, const std::string& user,
                                  const StaticObjectIdentification& task) = 0;
    // The whole list is one operation and so shares one transaction, whereas a loop over
    // RemoveClientTask would give each task its own. Nothing is returned, unlike the batch removal
    // of triggers, so a failure shows only as an exception.
    virtual void RemoveMultipleClientTasks(IAuditLog& audit, const std::string& user,
                                           const Identifications& tasks) = 0;
    // Hands the identification out through result, separate from the request.
    // RemoveMultipleClientTriggers is the form for several groups and returns their
    // identifications as a list instead.
    virtual void RemoveClientTriggerGroup(IAuditLog& audit, const std::string& user,
                                          const StaticObjectIdentification& request,
                                          StaticObjectIdentification& result) = 0;
    /// The removed trigger groups, in input order.
    virtual Identifications RemoveMultipleClientTriggers(IAuditLog& audit, const std::string& user,
                                                         const Identifications& triggerGroups) = 0;

    // --- Server tasks and triggers (Tasks-Triggers interface) ---------------
    // Notifications are refused here, ordinary tasks by the notification
    // operations below (CLocalizedException).
    virtual void CreateServerTask(IAuditLog& audit, const std::string& user, const ServerTaskDefinition& task,
                                  bool withTrigger, const ServerTriggerDefinition& trigger,
                                  bool triggerEnabled, StaticObjectIdentification& taskResult,
                                  StaticObjectIdentification& triggerResult) = 0;
    /// Always true; `hasTrigger` tells whether `trigger` was filled.
    virtual bool GetServerTask(const std::string& user, bool withConfiguration, const Uuid& task,
                               ServerTaskDTO& result, bool& hasTrigger, ServerTriggerDTO& trigger) = 0;
    // The outputs stand in the opposite order to GetServerTask, trigger first and then task; as
    // the two types differ, the compiler rejects a mix-up. There is also no switch here for
    // leaving out the configuration.
    virtual void GetNotification(const std::string& user, const Uuid& task, ServerTriggerDTO& trigger,
                                 ServerTaskDTO& result) = 0;
    // The trigger parameter is a reference and has to be supplied even when withTrigger is false.
    // What became of the trigger is reported in change, so a caller should look there before it
    // uses triggerResult. The task's own new identification arrives in taskResult, separate from
    // the one passed in.
    virtual void ModifyServerTask(IAuditLog& audit, const std::string& user,
                                  const StaticObjectIdentification& task,
                                  const ServerTaskDefinition& definition, bool withTrigger,
                                  const ServerTriggerDefinition& trigger, bool triggerEnabled,
                                  StaticObjectIdentification& taskResult, ServerTriggerChange& change,
                                  StaticObjectIdentification& triggerResult) = 0;
    /// `triggers` gets every trigger the task had, also those another task
    /// still uses and that therefore stay.
    virtual void RemoveServerTask(IAuditLog& audit, const std::string& user,
                                  const StaticObjectIdentification& task, std::vector<Uuid>& triggers) = 0;
    /// The trigger's enabled flag stays as stored; its run-time state goes.
    virtual void ModifyServerTrigger(IAuditLog& audit, const std::string& user,
                                     const std::string& triggerUuid,
                                     const StaticObjectIdentification& trigger,
                                     const ServerTriggerConfiguration& configuration,
                                     const UuidTexts& references, const Packages& packages,
                                     const ServerTriggerMetadata& metadata,
                                     StaticObjectIdentification& result) = 0;
    // Takes a list despite its singular name, so one trigger is passed as a list of one. The
    // triggers are named directly, while RemoveServerTask starts from the task and reports the
    // triggers it had.
    virtual void RemoveServerTrigger(IAuditLog& audit, const std::string& user,
                                     const Identifications& triggers) = 0;

    // --- Notifications: a task with its one trigger ---------------------------
    virtual void CreateNotification(IAuditLog& audit, const std::string& user, const StaticObjectData& data,
                                    const SendNotification& notification, const UuidTexts& taskReferences,
                                    const ServerTaskMetadata& taskMetadata, const Packages& taskPackages,
                                    const ServerTriggerConfiguration& triggerConfiguration,
                                    bool triggerEnabled, const UuidTexts& triggerReferences,
                                    const ServerTriggerMetadata& triggerMetadata,
                                    const Packages& triggerPackages, StaticObjectIdentification& taskResult,
                                    StaticObjectIdentification& triggerResult) = 0;
    /// A trigger configuration of another type replaces the trigger and
    /// sets `triggerReplaced`.
    virtual void ModifyNotification(IAuditLog& audit, const std::string& user,
                                    const StaticObjectIdentification& task, const StaticObjectData& data,
                                    const SendNotification& notification, const UuidTexts& taskReferences,
                                    const ServerTaskMetadata& taskMetadata, const Packages& taskPackages,
                                    const ServerTriggerConfiguration& triggerConfiguration,
                                    bool triggerEnabled, const UuidTexts& triggerReferences,
                                    const ServerTriggerMetadata& triggerMetadata,
                                    const Packages& triggerPackages, StaticObjectIdentification& taskResult,
                                    StaticObjectIdentification& triggerResult, bool& triggerReplaced) = 0;
    /// Switches the task's one trigger and stores the task in the user's name.
    virtual void SetIsNotificationEnabled(IAuditLog& audit, const std::string& user,
                                          const StaticObjectIdentification& task, bool enabled,
                                          StaticObjectIdentification& taskResult,
                                          StaticObjectIdentification& triggerResult) = 0;
    /// `trigger` gets the task's trigger.
    virtual void RemoveNotification(IAuditLog& audit, const std::string& user,
                                    const StaticObjectIdentification& task, Uuid& trigger) = 0;

    // --- Expiration, references, the upgrade task -------------------------
    virtual bool SetClientTriggerExpiration(const StaticObjectIdentification& triggerGroup,
                                            bool hasExpiration, bool expirationIsUtc,
                                            const Time& expiration) = 0;
    // Replaces neither configuration nor metadata: only references and packages are passed, and no
    // audit log, so the call has nowhere to write audit entries. The guard is a mutable reference,
    // so pass a variable and go on with the value it holds afterwards, not with an earlier copy.
    // The outcome is also told by the returned bool, which the full ModifyServerTrigger does not
    // have.
    virtual bool SetServerTriggerObjectReferences(const std::string& user, const std::string& trigger,
                                                  std::int64_t& guard, const UuidTexts& references,
                                                  const Packages& packages) = 0;
    // Has exactly the same signature as its trigger counterpart, so the compiler notices neither a
    // trigger's uuid passed here nor user and task swapped; the user comes first. The guard must
    // be the one of this task, not that of its trigger.
    virtual bool SetServerTaskObjectReferences(const std::string& user, const std::string& task,
                                               std::int64_t& guard, const UuidTexts& references,
                                               const Packages& packages) = 0;
    // The same operation for a client task, with the same rule for the guard. Client triggers have
    // no counterpart in this interface: CreateClientTriggerGroup and ModifyClientTrigger take
    // neither references nor packages.
    virtual bool SetClientTaskObjectReferences(const std::string& user, const std::string& task,
                                               std::int64_t& guard, const UuidTexts& references,
                                               const Packages& packages) = 0;
    /// Three empty package values remove the task.
    virtual void ConfigureAutomaticUpgradeTask(const std::string& applicationId, const std::string& version,
                                               const std::string& operatingSystem,
                                               const std::string& schedule) = 0;

    // --- Lookups ----------------------------------------------------------
    virtual bool ComputerExists(const std::string& computer) = 0;
    // Wants the task's uuid as text, while GetClientTask takes a Uuid message, so a caller that
    // holds the message passes its uuid() text. The changes come back as one protobuf message by
    // value, independent of the store.
    virtual ClientTaskChanges GetClientTaskHistory(const std::string& user, const std::string& task) = 0;
};

/// What tests read of the per-target rows of client triggers.
class IActionsManagementTestMapper : public AutomationTypes
{
public:
    // Needed here because this interface does not derive from IMapper and AutomationTypes has no
    // virtual destructor. Without it, deleting an implementation through a pointer to this
    // interface would be undefined behaviour.
    virtual ~IActionsManagementTestMapper() = default;

    // Asks by the numeric group id that CreateClientTriggerGroup and ModifyClientTrigger hand out,
    // not by the group's uuid. In each pair the trigger comes first and the target second; both
    // are plain strings, so a swap goes unnoticed by the compiler. A group with targets A and B is
    // described by two pairs, one ending in A and one in B.
    virtual void GetClientTriggersByTriggerGroup(std::int32_t triggerGroupId, TriggerTargets& triggers) = 0;
    // Answers for several groups at once, keyed by group id: for the ids 7 and 3 the map is walked
    // as 3, then 7, so the order of the request is lost, and an id given twice still has a single
    // key. Nothing here promises an entry for a group without rows, so look ids up with find.
    virtual void GetClientTriggersByTriggerGroups(const std::vector<std::int32_t>& triggerGroupIds,
                                                  std::map<std::int32_t, TriggerTargets>& triggers) = 0;
};

}  // namespace Brix::Common::Database
