// The predefined automatic upgrade task and its scheduler trigger on the root group.
#include <boost/uuid/uuid_io.hpp>
#include <map>

#include "database/dialect/SqlHelpers.h"
#include "database/hierarchy/HierarchyMap.h"
#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/mappers/automation/AutomationManagementMapper.h"
#include "database/mappers/automation/ClientProcedures.h"
#include "database/mappers/automation/ClientTaskRecord.h"
#include "database/mappers/automation/ClientTriggerGroupRecord.h"
#include "database/mappers/automation/ClientTriggerRecord.h"
#include "database/mappers/automation/SystemUser.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using Brix::Common::DataDefinition::Task::ClientTaskConfiguration;
using Brix::Common::DataDefinition::Trigger::ClientTriggerConfiguration;

// Fixed identity of the task. ConfigureTask loads by it and gives it to a newly made task, and the
// trigger groups are looked up by it, so a changed value would leave the task already stored
// unfound and lead to a second one.
const std::string kUpgradeTask = "00000000-0000-0000-7005-00000000001b";
// Used only when the task is first made; later updates leave the stored name alone.
const std::string kUpgradeTaskName = "Automatic infrastructure upgrade";
const std::string kUpgradeTriggerDescription = "Automatic infrastructure upgrade trigger";
const std::string kRootGroup = "00000000-0000-0000-7001-000000000001";
constexpr std::int32_t kStaticGroup = 10;
/// Hours an agent may wait after the scheduled time before it starts.
constexpr std::int32_t kStartDelaySeconds = 21600;
// Passed as the guard argument of every Store and Remove here, while a new task starts with guard
// 0.
constexpr std::int64_t kNoGuardCheck = -1;

// Builds the task settings from the three package values. Reboot and licence acceptance are fixed
// to true, so they do not depend on the caller. The result is serialized and hashed by
// ConfigureTask, so another field set here changes the hash and makes the next call rewrite a
// stored task.
ClientTaskConfiguration UpgradeConfiguration(const std::string& applicationId, const std::string& version,
                                             const std::string& operatingSystem)
{
    ClientTaskConfiguration configuration;
    configuration.set_tasktype(ClientTaskConfiguration::UpgradeInfrastructure);
    auto* upgrade = configuration.mutable_taskupgradeinfrastructure();
    auto* package = upgrade->mutable_compatible_with();
    package->set_package_app_id(applicationId);
    package->set_package_version(version);
    package->set_package_os(operatingSystem);
    upgrade->set_allow_reboot(true);
    upgrade->set_i_agree_with_application_end_user_license_agreement(true);
    return configuration;
}

// Builds the scheduler settings around the schedule text, which goes in unparsed and is flagged as
// a cron expression. The serialized form is compared with the one stored in each group, so a
// change to any fixed value here causes existing groups to be written again on the next call.
ClientTriggerConfiguration ScheduleConfiguration(const std::string& schedule)
{
    ClientTriggerConfiguration configuration;
    configuration.set_triggertype(ClientTriggerConfiguration::SCHEDULER);
    auto* scheduler = configuration.mutable_schedulertriggercfg();
    auto* event = scheduler->mutable_timeevent();
    event->set_timespecification(schedule);
    event->set_delay(kStartDelaySeconds);
    event->set_utclocal(false);
    scheduler->set_enteredascronexpression(true);
    return configuration;
}

/// Brings the stored task in line with the package values; false when no
/// task is stored and none is made.
bool ConfigureTask(CTransactionWork& work, CClientTaskRecord& task, const std::string& applicationId,
                   const std::string& version, const std::string& operatingSystem)
{
    const std::string configuration =
        UpgradeConfiguration(applicationId, version, operatingSystem).SerializeAsString();
    const std::string hash = CAutomationManagementMapper::ComputeConfigurationHash(configuration);
    // Updating and creating have different thresholds. With only a version given, a stored task is
    // rewritten with the other two values empty, but without a stored task nothing is made,
    // because creation needs all three.
    const bool anyPackageValue = !applicationId.empty() || !version.empty() || !operatingSystem.empty();
    if (task.Load(work, kUpgradeTask, true))
    {
        if (!anyPackageValue)
        {
            // A task already marked removed is not stored again, so repeated calls with empty
            // values write nothing.
            if (!task.removed)
            {
                task.removed = true;
                task.Store(work, kSystemUser, kNoGuardCheck);
            }
        }
        else if (task.configurationHash != hash || task.removed)
        {
            // Read before the flag is cleared below. Store gets true here for a task coming back
            // from removal, the same value that a newly made task passes.
            const bool revived = task.removed;
            task.configuration = configuration;
            task.configurationHash = hash;
            task.removed = false;
            task.Store(work, kSystemUser, kNoGuardCheck, revived);
            ClientTaskSetValidity(work, task.GetObjectUuid(), true, -1);
        }
        // True means that a task was found, which includes one just marked as removed.
        return true;
    }
    if (applicationId.empty() || version.empty() || operatingSystem.empty())
        return false;
    task = CClientTaskRecord(ClientTaskConfiguration::UpgradeInfrastructure, kUpgradeTaskName, std::string(),
                             0, configuration, hash);
    // Replaces the identity of the fresh record with the fixed one, so that the next call finds
    // this task through Load.
    task.uuid = ParseUuid(kUpgradeTask);
    task.guard = 0;
    // The id must be settled before Store, and the caller later hands task.id to the trigger group
    // and the trigger.
    CDatabaseRecord::ChangesMapperOf(work).CreateObjectId(work, task.uuid, task.id);
    task.Store(work, kSystemUser, kNoGuardCheck, true);
    ClientTaskSetValidity(work, task.GetObjectUuid(), true, -1);
    return true;
}

/// Stores or removes every per-target trigger of the group as the root-group
/// target it is.
void ForEachRootTrigger(CTransactionWork& work, const CClientTriggerGroupRecord& group, bool remove)
{
    // The list is collected in full before any record is loaded or written, so the loop does not
    // depend on a result still being read.
    TriggerEntries triggers;
    std::map<std::string, std::int32_t> kinds;
    ClientTriggersGetByTriggerGroup(work, group.id, triggers, kinds);
    for (const auto& [trigger, target] : triggers)
    {
        CClientTriggerRecord record(CClientTriggerRecord::kStaticGroupTarget);
        // A listed trigger that cannot be loaded is passed over and the rest are still handled.
        if (!record.Load(work, trigger))
            continue;
        if (remove)
            record.Remove(work, kSystemUser, kNoGuardCheck);
        else
            record.Store(work, kSystemUser, kNoGuardCheck);
    }
}

}  // namespace

// The package values steer the task and the schedule steers its trigger groups, each on its own.
// If all four are empty, a stored task is marked removed and its groups and their triggers are
// removed. If all four are filled on a store without the task, the task, one group and one trigger
// on the root group are made. Repeating that call finds the same hash and the same configuration
// and writes nothing.
void CAutomationManagementMapper::ConfigureAutomaticUpgradeTask(const std::string& applicationId,
                                                                const std::string& version,
                                                                const std::string& operatingSystem,
                                                                const std::string& schedule)
{
    Run(kWorkName, nullptr,
        [&](CTransactionWork& work)
        {
            CClientTaskRecord task;
            // The task comes first because the group and the trigger below copy its id, UUID and
            // type.
            const bool taskStored = ConfigureTask(work, task, applicationId, version, operatingSystem);

            const std::string configuration = ScheduleConfiguration(schedule).SerializeAsString();
            std::vector<std::string> groups;
            ClientTriggerGroupGetUuidsByTask(work, kUpgradeTask, groups);
            bool anyGroup = false;
            for (const std::string& uuid : groups)
            {
                CClientTriggerGroupRecord group;
                // A group that fails to load does not count as existing, so it does not keep a new
                // one from being made.
                if (!group.Load(work, uuid))
                    continue;
                anyGroup = true;
                if (schedule.empty())
                {
                    group.Remove(work, kSystemUser, kNoGuardCheck);
                    ForEachRootTrigger(work, group, true);
                }
                else if (group.configuration != configuration)
                {
                    group.configuration = configuration;
                    // Runs after the new configuration is set and before Store, so that whatever
                    // it changes on the group goes out with the same write.
                    ApplyTriggerGroupExpiration(group, false, false, {});
                    group.Store(work, kSystemUser, kNoGuardCheck);
                    ForEachRootTrigger(work, group, false);
                }
            }
            // A trigger is only made for a task that is stored: one on a task
            // that never existed would point at nothing.
            if (anyGroup || schedule.empty() || !taskStored)
                return;
            CClientTriggerGroupRecord group(ClientTriggerConfiguration::SCHEDULER, kUpgradeTriggerDescription,
                                            configuration, task.id, task.uuid, task.taskType, false, false,
                                            {}, {});
            ApplyTriggerGroupExpiration(group, false, false, {});
            group.Store(work, kSystemUser, kNoGuardCheck);
            // Looked up in the loaded hierarchy, since the trigger needs the group's id as well as
            // its UUID. If it is absent, the exception leaves the work function after the group
            // has been stored, and no trigger is made.
            const auto root = Hierarchy().GetGroup(ParseUuid(kRootGroup));
            if (!root)
                throw std::runtime_error(
                    "ConfigureAutomaticUpgradeTask: The root static group is not loaded");
            // Built after the group is stored, because it takes the group's id, UUID and
            // configuration to tie the root group to it.
            CClientTriggerRecord trigger(group.triggerGroupType, task.id, task.uuid, kStaticGroup, root->id,
                                         root->uuid, group.id, group.uuid, group.configuration);
            trigger.Store(work, kSystemUser, kNoGuardCheck);
        });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
