// Outside directories: the server task that mirrors one into a static group,
// its dispatch to the source and the steps every source ends with.
#include "DataDefinition/Task/Server/staticgroupthirdpartyresourcesynchronization_proto.pb.h"
#include "database/groups/StaticGroupsManagementMapper.h"
#include "groups/static/NotImplemented.h"
#include "groups/static/ServerStaticGroupsModule.h"
#include "groups/static/ServerTaskTraceLog.h"
#include "groups/static/StaticGroupsLog.h"
#include "kernel/module/interfaces/AuditLog.h"
#include "kernel/module/security/UserContext.h"
#include "messages/logs/EventLogReceived.h"

namespace Brix::StaticGroups::Server
{

namespace Msg = Brix::Common::Message::StaticGroups;
using Settings = Brix::Common::DataDefinition::Task::Server::StaticGroupThirdPartyResourceSynchronization;

namespace
{
// Trace message codes of the task's own steps.
constexpr std::uint64_t kTaskStarted = 0x10000000A;
constexpr std::uint64_t kTaskCompleted = 0x10000000B;
// Used here for a synchronization type that the switch does not know.
constexpr std::uint64_t kTaskFailedCode = 0x100000007;
// Marks the change from reading the outside directory to storing its tree.
constexpr std::uint64_t kStoringStructure = 0x100000051;
}  // namespace

void CServerStaticGroupsModule::SendTaskTrace(const Brix::Common::Message::CTask& task,
                                              std::uint64_t messageCode, const std::string& trace,
                                              Brix::Common::Message::Logs::ServerTaskStatus status,
                                              std::int64_t severity)
{
    // The product instance id serves as the record's source.
    SendMessage(Brix::Common::Message::Logs::MakeServerTaskTraceLog(GetProductInstanceId(), task, messageCode,
                                                                    trace, status, severity));
}

// A successful run sends a started record, then those of the chosen source, then a completed one.
// The source runs within this call, so its exception leaves the handler directly and the completed
// record is not sent.
void CServerStaticGroupsModule::StaticGroupThirdPartyResourceSynchronization(
    IAuditLog& auditLog, const Ptr<Msg::CStaticGroupThirdPartyResourceSynchronization>& message)
{
    StaticGroupsLog()->info("Performing static groups synchronization");
    const Settings& settings = message->GetConfiguration();
    auditLog.AddLog(kStaticGroupDomain, settings.groupuuid().uuid(), kSynchronizeAction, "");
    SendTaskTrace(*message, kTaskStarted, "", Brix::Common::Message::Logs::ServerTaskStatus::Running, 1);
    switch (settings.synchronizationtype())
    {
        case Settings::ACTIVE_DIRECTORY:
            ActiveDirectorySynchronization(auditLog, message);
            break;
        case Settings::MS_WINDOWS_NETWORK:
            WindowsNetworkSynchronization(auditLog, message);
            break;
        case Settings::VMWARE:
            VMWareSynchronization(auditLog, message);
            break;
        // The failure record is sent before the throw because nothing in this handler catches the
        // exception afterwards. Its severity is 6, while MakeServerTaskFailureTraceLog uses 4.
        default:
            SendTaskTrace(*message, kTaskFailedCode, "Unknown synchronization type",
                          Brix::Common::Message::Logs::ServerTaskStatus::Failed, 6);
            throw std::runtime_error(
                "StaticGroupThirdPartyResourceSynchronization: Unknown synchronization type");
    }
    SendTaskTrace(*message, kTaskCompleted, "", Brix::Common::Message::Logs::ServerTaskStatus::Finished, 1);
}

// Expects a finished tree, since it is stored as given. The caller supplies what depends on the
// source, and the task's settings supply the rest.
void CServerStaticGroupsModule::FinishSynchronization(
    IAuditLog& auditLog, const Msg::CStaticGroupThirdPartyResourceSynchronization& message,
    const std::shared_ptr<Brix::Common::Database::CSynchronizationGroup>& tree, std::int32_t uuidKeyed,
    std::int32_t displayNameComments, const char* logText)
{
    const Settings& settings = message.GetConfiguration();
    const std::string group = settings.groupuuid().uuid();
    // The format text is only known at run time, so fmt::runtime is needed to pass it. A text such
    // as "Storing into {}" gets the group's uuid in place of the braces.
    StaticGroupsLog()->info(fmt::runtime(logText), group);
    // Sent before the store call, so the task is reported as running while the structure is being
    // stored.
    SendTaskTrace(message, kStoringStructure, "", Brix::Common::Message::Logs::ServerTaskStatus::Running, 1);
    // Without a user context the store is called with an empty user id.
    const auto user = Brix::Common::Security::CUserContext::GetCurrent();
    Brix::Common::Database::IStaticGroupsManagementMapper::CreatedComputers created;
    // The settings become flags here: extinction handling REMOVE gives true, and synchronized
    // objects other than ONLY_COMPUTERS give false, so vanished computers are removed and groups
    // are mirrored too.
    m_groupsStore->SynchronizeStaticGroups(
        &auditLog, user ? user->GetUserUuid() : std::string(), group, tree, uuidKeyed,
        settings.computercollisionshandling(), displayNameComments,
        settings.computerextinctionhandling() == Settings::REMOVE,
        settings.synchronizedobjects() == Settings::ONLY_COMPUTERS, settings.removeextinctgroups(), created);
    // Computers a MOVE run met again under another identity leave the group.
    if (settings.computercollisionshandling() == 2)
    {
        // This must follow the store call, because it works on the computers that are in the group
        // by then. Passing true selects the whole group, which is why the set of computers is
        // empty.
        DeduplicateComputers(auditLog, group, true, {});
    }
    StaticGroupsLog()->info("Synchronization finished successfully");
}

void CServerStaticGroupsModule::VMWareSynchronization(
    IAuditLog&, const Ptr<Msg::CStaticGroupThirdPartyResourceSynchronization>&)
{
    ThrowNotImplemented("VMWareSynchronization");
}

}  // namespace Brix::StaticGroups::Server
