// The peer certificate requests: create, export, the issuer of a certificate, revoke; and the certificate
// information of the configuration engine.
#include "messages/catalogue/Security.h"
#include "security/NotImplemented.h"
#include "security/ServerSecurityModule.h"

namespace Brix::Security::Server
{

namespace Msg = Brix::Common::Message::Security;
using Brix::Common::Module::IAuditLog;

std::shared_ptr<Msg::CCreatePeerCertificateAndPrivateKeyResponse>
CServerSecurityModule::CreatePeerCertificateAndPrivateKey(
    IAuditLog&, const std::shared_ptr<Msg::CCreatePeerCertificateAndPrivateKeyRequest>&)
{
    ThrowNotImplemented("CreatePeerCertificateAndPrivateKey");
}

std::shared_ptr<Msg::CExportPeerCertificateAndPrivateKeyResponse>
CServerSecurityModule::ExportPeerCertificateAndPrivateKey(
    const std::shared_ptr<Msg::CExportPeerCertificateAndPrivateKeyRequest>&)
{
    ThrowNotImplemented("ExportPeerCertificateAndPrivateKey");
}

void CServerSecurityModule::GetCertificateIssuer(const std::shared_ptr<Msg::CGetCertificateIssuerRequest>&)
{
    ThrowNotImplemented("GetCertificateIssuer");
}

std::shared_ptr<Msg::CRevokePeerCertificateResponse> CServerSecurityModule::RevokePeerCertificate(
    IAuditLog&, const std::shared_ptr<Msg::CRevokePeerCertificateRequest>&)
{
    ThrowNotImplemented("RevokePeerCertificate");
}

std::uint32_t CServerSecurityModule::GetCertificateInfo(
    Brix::Common::Library::CertificationAuthority::CCertificationAuthorityManager*, const std::string&,
    const std::string&, std::uint32_t, Brix::Kernel::ModuleHost::CertificateInfoData&)
{
    // Not described yet: the engine keeps its default answer.
    return 1;
}
}  // namespace Brix::Security::Server
