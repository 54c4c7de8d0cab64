/*
 * Sends the creation requests most tests start from, collects the audit entries they leave and
 * builds the small protobuf messages used on the way. CreateGroup and CreateUsers fill a request
 * with UuidOf and DataOf and send it through the kernel as the given user; CreatedUuid then takes
 * a new user's uuid out of the response. Audit returns the entries gathered so far, including
 * those caused by these helpers, so tests must count their own setup.
 */
#include "security/users/tests/UsersTestSupport.h"

#include "kernel/module/AuditLog.h"
#include "kernel/testing/WaitUntil.h"
#include "messages/logs/EventLogReceived.h"

namespace Brix::Testing
{

namespace Symbols = Brix::Common::Module::AuditSymbols;

// Waits until at least count entries are there and then copies all of them. The result can be
// longer than count, or shorter when the wait gives up, so callers check its size.
std::vector<AuditEntry> UsersModuleTest::Audit(std::size_t count)
{
    WaitUntil([&] { return kernel.AuditEntries().size() >= count; });
    std::vector<AuditEntry> entries;
    for (const auto& log : kernel.AuditEntries())
    {
        const auto& symbols = *log->GetSymbolContainer();
        AuditEntry entry;
        entry.domain = static_cast<std::uint64_t>(symbols.GetResourceId(Symbols::Domain));
        entry.action = static_cast<std::uint64_t>(symbols.GetResourceId(Symbols::Action));
        entry.result = static_cast<std::uint64_t>(symbols.GetResourceId(Symbols::Result));
        entry.severity = symbols.GetInt64(Symbols::Severity);
        // Target, user and detail may be missing from an entry and then leave their field at its
        // default. The symbols read without this check are expected in every entry.
        if (symbols.Contains(Symbols::Target))
            entry.target = symbols.GetUuid(Symbols::Target).uuid();
        if (symbols.Contains(Symbols::User))
            entry.user = symbols.GetUuid(Symbols::User).uuid();
        entry.source = symbols.GetUuid(Symbols::SourceUuid).uuid();
        if (symbols.Contains(Symbols::Detail))
            entry.detail = symbols.GetString(Symbols::Detail);
        entries.push_back(entry);
    }
    return entries;
}

// The name "Sales" gives the description "Sales group" and the sid "S-Sales", which tests compare
// literally.
std::shared_ptr<const UsersMsg::CCreateUserGroupResponse> UsersModuleTest::CreateGroup(
    const std::string& name, const std::string& parent, const std::string& user)
{
    auto request = std::make_shared<UsersMsg::CCreateUserGroupRequest>();
    request->SetStaticObjectData(DataOf(name, name + " group"));
    request->GetUserGroupData().set_sid("S-" + name);
    request->SetParentGroupUuid(UuidOf(parent));
    return kernel.Ask<UsersMsg::CCreateUserGroupResponse>(request, user);
}

std::shared_ptr<const UsersMsg::CCreateUsersResponse> UsersModuleTest::CreateUsers(
    const std::vector<std::string>& names, const std::string& parent, std::int32_t collisionHandling,
    const std::string& user)
{
    auto request = std::make_shared<UsersMsg::CCreateUsersRequest>();
    for (const auto& name : names)
    {
        Brix::Common::DataDefinition::Users::UserData data;
        data.set_displayname(name + " Display");
        request->GetUsers().emplace_back(DataOf(name), data);
    }
    request->SetParentGroupUuid(UuidOf(parent));
    // The number is cast without a check, so callers must pass a value of CollisionHandling.
    request->SetCollisionHandling(
        static_cast<Brix::Common::DataDefinition::Users::CollisionHandling>(collisionHandling));
    return kernel.Ask<UsersMsg::CCreateUsersResponse>(request, user);
}

std::string CreatedUuid(const UsersMsg::CCreateUsersResponse& response, std::size_t index)
{
    // An index beyond the results makes at() throw instead of reading past the end.
    return std::as_const(*response.GetResults().at(index)).GetStaticObjectIdentification().uuid().uuid();
}

Brix::Common::DataDefinition::Common::Uuid UuidOf(const std::string& text)
{
    Brix::Common::DataDefinition::Common::Uuid uuid;
    uuid.set_uuid(text);
    return uuid;
}

Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification IdOf(const std::string& uuid,
                                                                            std::int64_t guard)
{
    Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification id;
    id.mutable_uuid()->set_uuid(uuid);
    id.set_versionguard(guard);
    return id;
}

Brix::Common::DataDefinition::StaticObject::StaticObjectData DataOf(const std::string& name,
                                                                    const std::string& description)
{
    Brix::Common::DataDefinition::StaticObject::StaticObjectData data;
    data.set_name(name);
    data.set_description(description);
    return data;
}

}  // namespace Brix::Testing
