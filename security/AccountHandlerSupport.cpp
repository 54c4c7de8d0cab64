/*
 * Supplies the shared steps of the account handlers: a notice is created with the request's
 * identifier, filled with users elsewhere, then frozen and sent, while a guard throws on the
 * product type without mapped domain groups.
 */
#include "security/AccountHandlerSupport.h"

#include <stdexcept>

#include "kernel/interfaces/InstallConfiguration.h"
#include "messages/catalogue/Security.h"
#include "security/ServerSecurityModule.h"

namespace Brix::Security::Server
{

std::shared_ptr<Brix::Common::Message::Security::CUserContextsChangeResponse> MakeUserContextsNotice(
    const Brix::Common::Module::CRequest& request)
{
    auto notice = std::make_shared<Brix::Common::Message::Security::CUserContextsChangeResponse>();
    notice->SetRequestId(request.GetRequestId());
    return notice;
}

void CServerSecurityModule::RefuseWithoutMappedDomainGroups() const
{
    if (GetInstallConfiguration()->GetProductType() == kServerWithoutDomainGroups)
        throw std::runtime_error("Unexpected application execution");
}

void CServerSecurityModule::SendUserContextsChange(
    const std::shared_ptr<Brix::Common::Message::Security::CUserContextsChangeResponse>& notice)
{
    // Comes before SendMessage, so the users must already be filled in.
    notice->SetReadOnly();
    SendMessage(notice);
}

}  // namespace Brix::Security::Server
