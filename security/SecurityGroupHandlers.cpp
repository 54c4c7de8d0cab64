// The security group requests: the domain's security groups to choose from,
// read from the domain directory or from the host's domain membership, and
// the mapped domain security groups made from them (create, modify, remove).
// A change of the mapped groups gives the module a fresh domain users
// manager, so no domain answer cached before it is used again.
#include <exception>
#include <utility>
#include <vector>

#include "database/security/SecurityManagementMapper.h"
#include "infrastructure/utilities/WideText.h"
#include "infrastructure/utilities/integrations/PlatformFactories.h"
#include "infrastructure/utilities/integrations/directory/ActiveDirectoryEnumerator.h"
#include "kernel/interfaces/InstallConfiguration.h"
#include "kernel/interfaces/ServerConfiguration.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/interfaces/AuditLog.h"
#include "kernel/module/security/UserContext.h"
#include "messages/catalogue/Security.h"
#include "security/AccountHandlerSupport.h"
#include "security/CertificateHandlerSupport.h"
#include "security/DomainUsersManager.h"
#include "security/SecondFactor.h"
#include "security/SecurityLog.h"
#include "security/ServerSecurityModule.h"

namespace Brix::Security::Server
{

namespace
{
namespace Msg = Brix::Common::Message::Security;
namespace Directory = Brix::Common::Library::ActiveDirectory;
using Brix::Common::Database::ISecurityManagementMapper;
using Brix::Common::Kernel::IServerConfigurationResource;
using Brix::Common::Module::CLocalizedException;
using Brix::Common::Module::IAuditLog;
using Brix::Common::Security::CUserContext;
using SecurityGroups = std::vector<std::shared_ptr<Msg::CSecurityGroup>>;

// The object whose read right lets a user see the domain's groups.
constexpr const char* kDomainGroupsObject = "00000000-0000-0000-7004-000000000002";
// The access type that ListSecurityGroups passes to its access check, together with the object
// above.
constexpr Brix::Common::Security::AccessType kRead = 0;
// Localized errors of a failed listing, by source.
constexpr std::uint64_t kDirectoryListingFailed = 0x100000100;
constexpr std::uint64_t kSystemListingFailed = 0x10000005E;

// The security groups of the domain directory the server settings name,
// searched over the whole subtree below the settings' root container.
void ListDirectorySecurityGroups(const IServerConfigurationResource::ActiveDirectoryRecord& settings,
                                 SecurityGroups& groups)
{
    using Brix::Common::Library::Utf8ToWideLenient;
    // The settings hold narrow strings while the enumerator takes wide ones, so all four values
    // are converted first. The enumerator is local, so each listing opens its own and gives it up
    // on return.
    auto enumerator = Brix::Common::Library::CreateDirectoryEnumerator(
        Utf8ToWideLenient(settings.user), Utf8ToWideLenient(settings.password),
        Utf8ToWideLenient(settings.host), Utf8ToWideLenient(settings.rootContainer), false, false, false, {},
        {}, {}, {}, {}, {}, {}, {}, true);
    // Results are collected here before `groups` is touched, so a search that throws leaves the
    // caller's list as it was. The exception passes on to ListSecurityGroups, which gives it an
    // error code.
    std::vector<Directory::CActiveDirectoryGroup> found;
    enumerator->EnumerateGroups(found, true);
    for (const auto& record : found)
    {
        auto group = std::make_shared<Msg::CSecurityGroup>();
        group->SetName(record.name);
        // The domain is the configured host, not a value of the record, so every group of one
        // listing carries the same one.
        group->SetReferencedDomain(settings.host);
        group->SetComment(record.description);
        group->SetSid(record.securityIdentifier);
        // The group is closed only after its last setter, then handed over; `group` is empty after
        // the move.
        group->SetReadOnly();
        groups.push_back(std::move(group));
    }
}

}  // namespace

// Checks the access right, then fills the response from one of two sources: the directory named by
// the server settings when that is enabled, otherwise the domain users manager. An empty result is
// a normal answer.
std::shared_ptr<Msg::CListSecurityGroupsResponse> CServerSecurityModule::ListSecurityGroups(
    const std::shared_ptr<Msg::CListSecurityGroupsRequest>&)
{
    SecurityLog()->info("Listing security groups");
    // The result of the check is not looked at, so a refusal can stop the request only as an
    // exception. It therefore has to stand before any source is read.
    CUserContext::CheckCurrentUserAccess(kDomainGroupsObject, kRead);
    auto response = std::make_shared<Msg::CListSecurityGroupsResponse>();
    // A reference into the response: whatever a source appends to `groups` is already part of the
    // answer, with no copy at the end.
    SecurityGroups& groups = response->GetSecurityGroups();
    // Other product types skip both sources, keep their domain users manager and answer with an
    // empty list.
    if (GetInstallConfiguration()->GetProductType() == kServerProduct)
    {
        const auto settings = m_serverConfiguration->GetActiveDirectorySettings();
        // The code is chosen from the same settings copy that picks the source below, so the two
        // cannot disagree. With `enabled` true a failure carries 0x100000100, otherwise
        // 0x10000005E.
        const std::uint64_t failure = settings.enabled ? kDirectoryListingFailed : kSystemListingFailed;
        try
        {
            if (settings.enabled)
            {
                SecurityLog()->info(
                    "Using server settings to read security groups directly from Active Directory");
                ListDirectorySecurityGroups(settings, groups);
            }
            else
            {
                SecurityLog()->info("Using operating system to enumerate security groups");
                // This uses the manager in place at the time of the request; it is replaced only
                // after the listing has succeeded.
                m_domainUsersManager->ListSecurityGroups(groups);
            }
        }
        catch (const CLocalizedException&)
        {
            // An error that is already localized keeps its own code. This handler must come before
            // the general one, which would otherwise wrap such an error again under `failure`.
            throw;
        }
        catch (const std::exception& error)
        {
            // The original text is kept and only the code is added, so the cause stays readable.
            throw CLocalizedException(error.what(), failure);
        }
        // Reached only when the listing did not throw; after a failure the old manager stays in
        // use.
        ReplaceDomainUsersManager();
    }
    SecurityLog()->info("Found {} security groups", groups.size());
    // Must follow the last change to `groups`, because that list lives inside the response.
    response->SetReadOnly();
    return response;
}

// Stores a new mapped group and returns the identification the store gave it. The order is
// refusal, audit entry, store, new manager, so a step that throws keeps the later ones from
// running.
std::shared_ptr<Msg::CCreateMappedDomainSecurityGroupResponse>
CServerSecurityModule::CreateMappedDomainSecurityGroup(
    IAuditLog& auditLog, const std::shared_ptr<Msg::CCreateMappedDomainSecurityGroupRequest>& request)
{
    const Msg::CCreateMappedDomainSecurityGroupRequest& in = *request;
    auto response = std::make_shared<Msg::CCreateMappedDomainSecurityGroupResponse>();
    SecurityLog()->info("Creating mapped domain security group {}", in.GetData().name());
    RefuseWithoutMappedDomainGroups();
    // The uuid is left empty because the group has no identification yet; the store call below
    // produces it.
    auditLog.AddLog(AccountAudit::kDomainGroup, "", AccountAudit::kActionCreate, "");
    // The store writes the new identification straight into the response, so the response may be
    // closed only after this call.
    m_securityMapper->CreateMappedDomainSecurityGroup(&auditLog, ActingUserUuid(), in.GetData(),
                                                      in.GetGroupData(), response->GetIdentification());
    // If the store throws, this line is not reached and the present manager is kept.
    ReplaceDomainUsersManager();
    response->SetReadOnly();
    return response;
}

// Changes a mapped group and tells the rest of the program which users are affected. The store
// finds those users and writes them into the notice, which is sent once the change is stored.
std::shared_ptr<Msg::CModifyMappedDomainSecurityGroupResponse>
CServerSecurityModule::ModifyMappedDomainSecurityGroup(
    IAuditLog& auditLog, const std::shared_ptr<Msg::CModifyMappedDomainSecurityGroupRequest>& request)
{
    const Msg::CModifyMappedDomainSecurityGroupRequest& in = *request;
    auto response = std::make_shared<Msg::CModifyMappedDomainSecurityGroupResponse>();
    auto notice = MakeUserContextsNotice(in);
    SecurityLog()->info("Modifying mapped domain security group with uuid {}",
                        in.GetIdentification().uuid().uuid());
    // Stands before the store call so that a refused request changes nothing; the notice made
    // above is then dropped unsent.
    RefuseWithoutMappedDomainGroups();
    m_securityMapper->ModifyMappedDomainSecurityGroup(&auditLog, ActingUserUuid(), in.GetIdentification(),
                                                      in.GetData(), in.GetGroupData(),
                                                      response->GetIdentification(), notice->GetUserUuids());
    // Sent only after the store has returned, for two reasons: the user list is filled by then,
    // and a receiver that reads the group again finds the new data.
    SendUserContextsChange(notice);
    ReplaceDomainUsersManager();
    response->SetReadOnly();
    return response;
}

// Removes a mapped group, with the users affected by it collected in a notice as for a
// modification. The audit entry is written before the store call, while the request still names an
// existing group.
std::shared_ptr<Msg::CRemoveMappedDomainSecurityGroupResponse>
CServerSecurityModule::RemoveMappedDomainSecurityGroup(
    IAuditLog& auditLog, const std::shared_ptr<Msg::CRemoveMappedDomainSecurityGroupRequest>& request)
{
    const Msg::CRemoveMappedDomainSecurityGroupRequest& in = *request;
    auto notice = MakeUserContextsNotice(in);
    const std::string& uuid = in.GetIdentification().uuid().uuid();
    SecurityLog()->info("Removing mapped domain security group with uuid {}", uuid);
    RefuseWithoutMappedDomainGroups();
    auditLog.AddLog(AccountAudit::kDomainGroup, uuid, AccountAudit::kActionRemove, "");
    // The store makes each member's kind of second factor through the
    // factory and drops the enrolment of a member who loses the factor; a
    // group's factor carries no user name.
    ISecurityManagementMapper::TwoFactorHolder holder;
    // The holder starts empty. `Prepare({})` gives the factory default inputs, so no one-time
    // password, phone number or text message request reaches a factor made here.
    m_securityMapper->RemoveMappedDomainSecurityGroup(&auditLog, ActingUserUuid(), in.GetIdentification(),
                                                      holder, m_secondFactorKinds.Prepare({}),
                                                      notice->GetUserUuids());
    // The user list comes from the store call above, so sending earlier would announce an empty
    // list.
    SendUserContextsChange(notice);
    auto response = std::make_shared<Msg::CRemoveMappedDomainSecurityGroupResponse>();
    response->SetReadOnly();
    return response;
}

// Uses the installed factory when there is one, otherwise the platform's own. The assignment drops
// the module's hold on the previous manager and whatever that one had cached.
void CServerSecurityModule::ReplaceDomainUsersManager()
{
    m_domainUsersManager =
        m_domainUsersManagerFactory ? m_domainUsersManagerFactory() : Platform::CreateDomainUsersManager();
}

// The manager is replaced at once, so the new factory takes effect without waiting for a request.
// Passing an empty factory goes back to the platform's manager.
void CServerSecurityModule::SetDomainUsersManagerFactory(DomainUsersManagerFactory factory)
{
    m_domainUsersManagerFactory = std::move(factory);
    ReplaceDomainUsersManager();
}

}  // namespace Brix::Security::Server
