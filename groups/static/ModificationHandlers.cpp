// Computer and group modifications: export, modify, mute, move and rename
// computers, modify static groups.
// Not written yet: each handler throws and its row stays disabled.
#include "groups/static/NotImplemented.h"
#include "groups/static/ServerStaticGroupsModule.h"

namespace Brix::StaticGroups::Server
{

namespace Msg = Brix::Common::Message::StaticGroups;

CServerStaticGroupsModule::Ptr<Msg::CExportComputersResponse> CServerStaticGroupsModule::ExportComputers(
    IAuditLog&, const Ptr<Msg::CExportComputersRequest>&)
{
    ThrowNotImplemented("ExportComputers");
}

CServerStaticGroupsModule::Ptr<Msg::CModifyComputerResponse> CServerStaticGroupsModule::ModifyComputer(
    IAuditLog&, const Ptr<Msg::CModifyComputerRequest>&)
{
    ThrowNotImplemented("ModifyComputer");
}

CServerStaticGroupsModule::Ptr<Msg::CMuteComputerResponse> CServerStaticGroupsModule::MuteComputer(
    IAuditLog&, const Ptr<Msg::CMuteComputerRequest>&)
{
    ThrowNotImplemented("MuteComputer");
}

CServerStaticGroupsModule::Ptr<Msg::CModifyStaticGroupResponse> CServerStaticGroupsModule::ModifyStaticGroup(
    IAuditLog&, const Ptr<Msg::CModifyStaticGroupRequest>&)
{
    ThrowNotImplemented("ModifyStaticGroup");
}

CServerStaticGroupsModule::Ptr<Msg::CMoveComputerResponse> CServerStaticGroupsModule::MoveComputer(
    IAuditLog&, const Ptr<Msg::CMoveComputerRequest>&)
{
    ThrowNotImplemented("MoveComputer");
}

CServerStaticGroupsModule::Ptr<Msg::CRenameComputersResponse> CServerStaticGroupsModule::RenameComputers(
    IAuditLog&, const Ptr<Msg::CRenameComputersRequest>&)
{
    ThrowNotImplemented("RenameComputers");
}

}  // namespace Brix::StaticGroups::Server
