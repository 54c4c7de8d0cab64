// Computer and group modifications: export, modify, mute, move and rename
// computers, modify static groups. Each handler logs what it is about to do
// and hands the request to the groups store in the acting user's name; the
// store checks rights and writes the audit entries, but for the export's.
#include <string>
#include <vector>

#include "database/groups/StaticGroupsManagementMapper.h"
#include "groups/static/ServerStaticGroupsModule.h"
#include "groups/static/StaticGroupsLog.h"
#include "groups/static/StoreCall.h"
#include "kernel/module/AuditLog.h"

namespace Brix::StaticGroups::Server
{

namespace Msg = Brix::Common::Message::StaticGroups;

// The handler writes nothing into the response itself: it passes the response's field to the store
// as the place for the exported text. If the store throws, no response is returned.
CServerStaticGroupsModule::Ptr<Msg::CExportComputersResponse> CServerStaticGroupsModule::ExportComputers(
    IAuditLog& auditLog, const Ptr<Msg::CExportComputersRequest>& request)
{
    auto response = std::make_shared<Msg::CExportComputersResponse>();
    // Reading through a const reference selects the const getters, so the handler cannot change
    // the request by accident. The other handlers here do the same.
    const Msg::CExportComputersRequest& in = *request;
    const std::string& group = in.GetParentGroupUuid().uuid();
    // The flag changes only the log text here; the store receives it and decides which computers
    // are exported.
    if (in.GetIncludeSubgroups())
    {
        StaticGroupsLog()->info("Recursively exporting computers from static group with uuid {}", group);
    }
    else
    {
        StaticGroupsLog()->info("Directly exporting computers from static group with uuid {}", group);
    }
    // Started before the store is asked, so a refused export is audited too.
    auditLog.AddLog(kStaticGroupDomain, group, kExportAction, "");
    Store(m_groupsStore)
        .ExportComputers(&auditLog, ActingUser(), in.GetParentGroupUuid(), in.GetIncludeSubgroups(),
                         response->GetSerializedComputers(), in.GetExportToCloud());
    // Comes after the store call, because until then the store still has to write into the
    // response. The handlers below keep this order too.
    response->SetReadOnly();
    return response;
}

// The store gets two identifications: the request's, which names the computer to change, and the
// response's, which is still blank and is meant for the result.
CServerStaticGroupsModule::Ptr<Msg::CModifyComputerResponse> CServerStaticGroupsModule::ModifyComputer(
    IAuditLog& auditLog, const Ptr<Msg::CModifyComputerRequest>& request)
{
    auto response = std::make_shared<Msg::CModifyComputerResponse>();
    const Msg::CModifyComputerRequest& in = *request;
    // Logged before the store is called, so this line shows that a change was asked for, not that
    // it was made.
    StaticGroupsLog()->info("Modifying computer with uuid {}",
                            in.GetStaticObjectIdentification().uuid().uuid());
    Store(m_groupsStore)
        .ModifyComputer(&auditLog, ActingUser(), in.GetStaticObjectIdentification(), in.GetStaticObjectData(),
                        in.GetAllowNameDuplicates(), response->GetStaticObjectIdentification());
    response->SetReadOnly();
    return response;
}

// Serves both directions: the muted flag from the request applies to the whole list, so one
// request cannot mute some computers and unmute others.
CServerStaticGroupsModule::Ptr<Msg::CMuteComputerResponse> CServerStaticGroupsModule::MuteComputer(
    IAuditLog& auditLog, const Ptr<Msg::CMuteComputerRequest>& request)
{
    auto response = std::make_shared<Msg::CMuteComputerResponse>();
    const Msg::CMuteComputerRequest& in = *request;
    // The loop only writes the log. Three computers give three lines but a single store call, and
    // an empty list gives no line while the store is still called.
    for (const auto& computer : in.GetComputers())
    {
        if (in.GetIsMuted())
        {
            StaticGroupsLog()->info("Muting computer with uuid {}", computer.uuid().uuid());
        }
        else
        {
            StaticGroupsLog()->info("Unmuting computer with uuid {}", computer.uuid().uuid());
        }
    }
    Store(m_groupsStore)
        .MuteComputer(&auditLog, ActingUser(), in.GetComputers(), in.GetIsMuted(), response->GetComputers());
    response->SetReadOnly();
    return response;
}

// Follows the same path as ModifyComputer, but has no flag for duplicate names to pass on, so this
// handler gives the caller no say in that.
CServerStaticGroupsModule::Ptr<Msg::CModifyStaticGroupResponse> CServerStaticGroupsModule::ModifyStaticGroup(
    IAuditLog& auditLog, const Ptr<Msg::CModifyStaticGroupRequest>& request)
{
    auto response = std::make_shared<Msg::CModifyStaticGroupResponse>();
    const Msg::CModifyStaticGroupRequest& in = *request;
    StaticGroupsLog()->info("Modifying static group with uuid {}",
                            in.GetStaticObjectIdentification().uuid().uuid());
    Store(m_groupsStore)
        .ModifyStaticGroup(&auditLog, ActingUser(), in.GetStaticObjectIdentification(),
                           in.GetStaticObjectData(), response->GetStaticObjectIdentification());
    response->SetReadOnly();
    return response;
}

// Moves the whole list in one store call, so the handler itself never splits a request into single
// moves.
CServerStaticGroupsModule::Ptr<Msg::CMoveComputerResponse> CServerStaticGroupsModule::MoveComputer(
    IAuditLog& auditLog, const Ptr<Msg::CMoveComputerRequest>& request)
{
    auto response = std::make_shared<Msg::CMoveComputerResponse>();
    const Msg::CMoveComputerRequest& in = *request;
    // Used for the log lines only; the store receives the group through `targets`.
    const std::string& target = in.GetNewParentGroupUuid().uuid();
    for (const auto& computer : in.GetComputers())
    {
        // Written at debug level, unlike the info lines of the other handlers, so a log kept at
        // info level does not show single moves.
        StaticGroupsLog()->debug("Moving computer with uuid {} into static group with uuid {}",
                                 computer.uuid().uuid(), target);
    }
    // One common target for all computers; an unknown computer fails the move.
    const std::vector<Brix::Common::DataDefinition::Common::Uuid> targets{in.GetNewParentGroupUuid()};
    Store(m_groupsStore)
        .MoveComputer(&auditLog, ActingUser(), in.GetComputers(), targets, response->GetComputers(), 0);
    response->SetReadOnly();
    return response;
}

// The store is given nothing of the response to fill, so the caller gets an empty response as the
// sign of success and learns of a failure through the exception.
CServerStaticGroupsModule::Ptr<Msg::CRenameComputersResponse> CServerStaticGroupsModule::RenameComputers(
    IAuditLog& auditLog, const Ptr<Msg::CRenameComputersRequest>& request)
{
    auto response = std::make_shared<Msg::CRenameComputersResponse>();
    const Msg::CRenameComputersRequest& in = *request;
    // The new names are pairs of computer uuid and name. They go to the store as received: this
    // handler neither lowers their case nor checks them for duplicates.
    for (const auto& [computer, name] : in.GetNewNames())
    {
        StaticGroupsLog()->info("Renaming computer with uuid {} to '{}'", computer, name);
    }
    // Whether a missing computer is skipped is left to the store, which gets the caller's flag
    // unchanged.
    Store(m_groupsStore)
        .RenameComputers(&auditLog, ActingUser(), in.GetNewNames(), in.GetSkipMissingComputers());
    response->SetReadOnly();
    return response;
}

}  // namespace Brix::StaticGroups::Server
