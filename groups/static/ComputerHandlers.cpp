// Computer requests: create, read and remove computers.
#include <memory>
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

// Names are settled for the whole list before the store is called, so an exception while resolving
// one leaves no computer of the request created.
CServerStaticGroupsModule::Ptr<Msg::CCreateComputersResponse> CServerStaticGroupsModule::CreateComputers(
    IAuditLog& auditLog, const Ptr<Msg::CCreateComputersRequest>& request)
{
    const Msg::CCreateComputersRequest& in = *request;
    std::vector<Brix::Common::DataDefinition::StaticObject::StaticObjectData> computers;
    computers.reserve(in.GetComputers().size());
    for (const auto& computer : in.GetComputers())
    {
        // The request is read-only here, so each entry is copied and only the copy's name may
        // change; its other fields reach the store as they were sent.
        computers.push_back(computer);
        if (in.GetResolveFqdn())
        {
            StaticGroupsLog()->info("Resolving full DNS name for computer name {}", computer.name());
            computers.back().set_name(ResolveFullDnsName(computer.name(), true));
            StaticGroupsLog()->info("Computer name resolved to {}", computers.back().name());
        }
    }
    // Must exist before the store call, which writes the created computers straight into it.
    auto response = std::make_shared<Msg::CCreateComputersResponse>();
    StaticGroupsLog()->info("Creating computers into static group with uuid {}",
                            in.GetParentGroupUuid().uuid());
    // The parent is identified by its uuid alone; no other field of the identification is set
    // here.
    Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification parent;
    *parent.mutable_uuid() = in.GetParentGroupUuid();
    Store(m_groupsStore)
        .CreateComputersFromData(&auditLog, ActingUser(), computers, parent, in.GetCollisionsHandling(),
                                 response->GetCreatedComputers());
    // Comes after the last write to the response, as in the other handlers here.
    response->SetReadOnly();
    return response;
}

// The store fills the four parts of the response in place, so nothing is copied afterwards. If it
// throws, the half-filled response is dropped and the exception goes to the caller.
CServerStaticGroupsModule::Ptr<Msg::CGetComputerResponse> CServerStaticGroupsModule::GetComputer(
    const Ptr<Msg::CGetComputerRequest>& request)
{
    auto response = std::make_shared<Msg::CGetComputerResponse>();
    // Reading through a const reference keeps the handler from changing the request by accident.
    const Msg::CGetComputerRequest& in = *request;
    StaticGroupsLog()->info("Retrieving computer with uuid {}", in.GetComputerUuid().uuid());
    Store(m_groupsStore)
        .GetComputer(ActingUser(), in.GetComputerUuid(), response->GetStaticObjectIdentification(),
                     response->GetStaticObjectData(), response->GetComputerData(),
                     response->GetComputerRelations());
    response->SetReadOnly();
    return response;
}

// The reply is built from the request before the store is called. It reaches the caller only if
// that call returns, so a failed removal is not answered with a list.
CServerStaticGroupsModule::Ptr<Msg::CRemoveComputerResponse> CServerStaticGroupsModule::RemoveComputer(
    IAuditLog& auditLog, const Ptr<Msg::CRemoveComputerRequest>& request)
{
    auto response = std::make_shared<Msg::CRemoveComputerResponse>();
    const Msg::CRemoveComputerRequest& in = *request;
    // A reference into the response: what is pushed here is already part of the reply.
    auto& removed = response->GetComputers();
    removed.reserve(in.GetComputers().size());
    for (const auto& computer : in.GetComputers())
    {
        StaticGroupsLog()->info("Removing computer with uuid {}", computer.uuid().uuid());
        removed.push_back(computer);
    }
    // The answer lists what was asked for; a refusal answers the exception.
    Store(m_groupsStore).RemoveComputer(&auditLog, ActingUser(), in.GetComputers(), false);
    response->SetReadOnly();
    return response;
}

}  // namespace Brix::StaticGroups::Server
