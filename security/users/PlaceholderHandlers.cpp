// The placeholders description for the console, and the placeholder setter of
// user-group data that the directory synchronisation fills.
#include "database/usergroups/UserGroupsManagementMapper.h"
#include "infrastructure/utilities/staff/InvocationKinds.h"
#include "infrastructure/utilities/staff/TranslateTable.h"
#include "kernel/module/interfaces/AuditLog.h"
#include "security/users/UsersModule.h"

namespace Brix::Users::Server
{

namespace Msg = Brix::Common::Message::Users;
namespace Setter = Brix::Common::Library::Staff::PlaceholderSetter;
using Mapper = Brix::Common::Database::IUserGroupsManagementMapper;

// The store fills `usage` for the acting user, and the translate table turns it into the form the
// console shows. The request identifier is copied so that the answer can be matched to its
// request.
CUsersModule::Ptr<Msg::CGetPlaceholdersResponse> CUsersModule::GetPlaceholders(
    IAuditLog& auditLog, const Ptr<Msg::CGetPlaceholdersRequest>& request)
{
    auto response = std::make_shared<Msg::CGetPlaceholdersResponse>();
    response->SetRequestId(std::as_const(*request).GetRequestId());
    Mapper::Placeholders usage;
    m_mapper->GetPlaceholders(&auditLog, ActingUser(), usage);
    response->SetPlaceholders(Brix::Common::Library::Staff::CTranslateTable::CreatePlaceholdersForGUI(usage));
    return response;
}

// The tree runs this setter on a copy of the group template: the getter supplies the attribute
// name held in `sid`, GroupResolver looks it up, and the setter lambda writes the value back. Only
// fields appended here are filled, so a further group field needs its own item.
CUsersModule::PlaceholderSetterPtr CUsersModule::CreateUserGroupPlaceholderSetter()
{
    using GroupData = Mapper::UserGroupData;
    auto container = Setter::CreateInvocationContainer(nullptr);
    container->Append(Setter::CreateInvocationItem<GroupData>(
        [](const GroupData& data) -> const std::string& { return data.sid(); },
        [](GroupData& data, const std::string& value) { data.set_sid(value); }, "sid", "string"));
    return container;
}

}  // namespace Brix::Users::Server
