// Static group requests: create, read and move static groups, reset the tree.
#include <memory>
#include <string>

#include "database/groups/StaticGroupsManagementMapper.h"
#include "groups/static/ServerStaticGroupsModule.h"
#include "groups/static/StaticGroupsLog.h"
#include "groups/static/StoreCall.h"
#include "kernel/module/AuditLog.h"
#include "kernel/module/SecurityException.h"

namespace Brix::StaticGroups::Server
{

namespace Msg = Brix::Common::Message::StaticGroups;

namespace
{

constexpr const char* kRootStaticGroup = "00000000-0000-0000-7001-000000000001";
constexpr const char* kLostAndFoundStaticGroup = "00000000-0000-0000-7001-000000000002";
// This id and the next are compared with ActingUser() as plain text, so their spelling, dashes
// included, must match what the user context returns.
constexpr const char* kSystemUser = "00000000-0000-0000-7002-000000000001";
constexpr const char* kSuperAdmin = "00000000-0000-0000-7002-000000000002";

}  // namespace

// The parts of the new response are handed to the store as its output arguments, so nothing is
// copied afterwards. A missing store or a failing store call throws, and then no response is
// returned.
CServerStaticGroupsModule::Ptr<Msg::CCreateStaticGroupResponse> CServerStaticGroupsModule::CreateStaticGroup(
    IAuditLog& auditLog, const Ptr<Msg::CCreateStaticGroupRequest>& request)
{
    auto response = std::make_shared<Msg::CCreateStaticGroupResponse>();
    const Msg::CCreateStaticGroupRequest& in = *request;
    StaticGroupsLog()->info("Creating static group {} into static group with uuid {}",
                            in.GetStaticObjectData().name(), in.GetParentGroupUuid().uuid());
    // The entry is started before the store call, so a failed attempt has one too. Its object id
    // is empty because the new group's identification only comes back from the store.
    auditLog.AddLog(kStaticGroupDomain, "", kCreateAction, "");
    Store(m_groupsStore)
        .CreateStaticGroup(&auditLog, ActingUser(), in.GetStaticObjectData(), in.GetParentGroupUuid(),
                           response->GetStaticObjectIdentification(), response->GetStaticObjectData(),
                           response->GetStaticGroupRelations());
    // Sealing must come after the store has filled the response.
    response->SetReadOnly();
    return response;
}

// Reading takes no audit log and starts no entry, but the store still gets the acting user.
CServerStaticGroupsModule::Ptr<Msg::CGetStaticGroupResponse> CServerStaticGroupsModule::GetStaticGroup(
    const Ptr<Msg::CGetStaticGroupRequest>& request)
{
    auto response = std::make_shared<Msg::CGetStaticGroupResponse>();
    const Msg::CGetStaticGroupRequest& in = *request;
    StaticGroupsLog()->info("Retrieving static group with uuid {}", in.GetGroupUuid().uuid());
    Store(m_groupsStore)
        .GetStaticGroup(ActingUser(), in.GetGroupUuid(), response->GetStaticObjectIdentification(),
                        response->GetStaticObjectData(), response->GetStaticGroupRelations());
    response->SetReadOnly();
    return response;
}

CServerStaticGroupsModule::Ptr<Msg::CMoveStaticGroupResponse> CServerStaticGroupsModule::MoveStaticGroup(
    IAuditLog& auditLog, const Ptr<Msg::CMoveStaticGroupRequest>& request)
{
    auto response = std::make_shared<Msg::CMoveStaticGroupResponse>();
    const Msg::CMoveStaticGroupRequest& in = *request;
    const std::string& group = in.GetStaticObjectIdentification().uuid().uuid();
    StaticGroupsLog()->info("Moving static group with uuid {} into static group with uuid {}", group,
                            in.GetNewParentGroupUuid().uuid());
    // Unlike on creation, the group's uuid is known beforehand and goes into the entry.
    auditLog.AddLog(kStaticGroupDomain, group, kMoveAction, "");
    Store(m_groupsStore)
        .MoveStaticGroup(&auditLog, ActingUser(), in.GetStaticObjectIdentification(),
                         in.GetNewParentGroupUuid(), response->GetStaticObjectIdentification());
    response->SetReadOnly();
    return response;
}

CServerStaticGroupsModule::Ptr<Msg::CResetStaticGroupsResponse> CServerStaticGroupsModule::ResetStaticGroups(
    IAuditLog& auditLog, const Ptr<Msg::CResetStaticGroupsRequest>&)
{
    StaticGroupsLog()->info("Resetting static groups started");
    // Read once, so that the permission check and both store calls use the same user.
    const std::string user = ActingUser();
    // The check comes before the audit entry and the store calls, so a refused reset changes
    // nothing and starts no entry here. An empty user id, from a context without a user, is
    // refused as well.
    if (user != kSuperAdmin && user != kSystemUser)
    {
        throw Brix::Common::Security::CSecurityException(
            "Permission denied, only super admin is allowed to perform reset of Quor server");
    }
    // Mirroring an empty tree into both built-in groups removes everything
    // below them; the built-in groups themselves stay.
    const auto emptyTree = std::make_shared<Brix::Common::Database::CSynchronizationGroup>();
    auditLog.AddLog(kStaticGroupDomain, "", kRemoveAction, "");
    // Each group is a store call of its own, root first; if that one throws, lost-and-found is not
    // processed.
    for (const char* group : {kRootStaticGroup, kLostAndFoundStaticGroup})
    {
        // The store requires this output argument; its content is not used here.
        Brix::Common::Database::IStaticGroupsManagementMapper::CreatedComputers scratch;
        // In the argument order that FinishSynchronization also uses, the flags true, false, true
        // mean: remove computers missing from the tree, do not limit the run to computers, remove
        // groups missing from the tree. All three are needed for a full reset, since with
        // only-computers set to true the run would be limited to computers.
        Store(m_groupsStore)
            .SynchronizeStaticGroups(&auditLog, user, group, emptyTree, 0,
                                     Brix::Common::DataDefinition::Computer::DUPLICATE, 0, true, false, true,
                                     scratch);
    }
    StaticGroupsLog()->info("Resetting static groups finished successfully");
    auto response = std::make_shared<Msg::CResetStaticGroupsResponse>();
    response->SetReadOnly();
    return response;
}

}  // namespace Brix::StaticGroups::Server
