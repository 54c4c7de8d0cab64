// The certification authority requests: add (import), create, modify the description, remove.
#include "messages/catalogue/Security.h"
#include "security/NotImplemented.h"
#include "security/ServerSecurityModule.h"

namespace Brix::Security::Server
{

namespace Msg = Brix::Common::Message::Security;
using Brix::Common::Module::IAuditLog;

std::shared_ptr<Msg::CAddCertificationAuthorityResponse> CServerSecurityModule::AddCertificationAuthority(
    IAuditLog&, const std::shared_ptr<Msg::CAddCertificationAuthorityRequest>&)
{
    ThrowNotImplemented("AddCertificationAuthority");
}

std::shared_ptr<Msg::CCreateCertificationAuthorityResponse>
CServerSecurityModule::CreateCertificationAuthority(
    IAuditLog&, const std::shared_ptr<Msg::CCreateCertificationAuthorityRequest>&)
{
    ThrowNotImplemented("CreateCertificationAuthority");
}

std::shared_ptr<Msg::CModifyCertificateDescriptionResponse>
CServerSecurityModule::ModifyCertificateDescription(
    IAuditLog&, const std::shared_ptr<Msg::CModifyCertificateDescriptionRequest>&)
{
    ThrowNotImplemented("ModifyCertificateDescription");
}

std::shared_ptr<Msg::CRemoveCertificationAuthorityResponse>
CServerSecurityModule::RemoveCertificationAuthority(
    IAuditLog&, const std::shared_ptr<Msg::CRemoveCertificationAuthorityRequest>&)
{
    ThrowNotImplemented("RemoveCertificationAuthority");
}
}  // namespace Brix::Security::Server
