// The certification authority requests: add (import), create, modify the
// description, remove. Every change of the set of authorities reloads the
// certificate store and the directory searches' trust, so TLS connections
// and LDAPS searches trust the new set at once.
#include <exception>
#include <vector>

#include "automation/scheduler/TimeConversion.h"
#include "database/security/SecurityManagementMapper.h"
#include "kernel/interfaces/ServerConfiguration.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/interfaces/AuditLog.h"
#include "messages/catalogue/Security.h"
#include "pki/certauthority/CertificationAuthorityManager.h"
#include "security/CertificateCache.h"
#include "security/CertificateHandlerSupport.h"
#include "security/DirectoryTrust.h"
#include "security/PeerCertificateRules.h"
#include "security/SecurityLog.h"
#include "security/ServerSecurityModule.h"

namespace Brix::Security::Server
{

namespace
{
namespace Msg = Brix::Common::Message::Security;
namespace CA = Brix::Common::Library::CertificationAuthority;
using Brix::Common::Module::CLocalizedException;
using Brix::Common::Module::IAuditLog;
}  // namespace

// Call this only after the database holds the new set, because both steps read the authorities
// from there. If the store refresh throws, the directory step is not reached and the request
// fails. A standard exception during the directory step is caught and logged inside it, so the
// request still succeeds. The directory trust is optional and is skipped when absent.
void CServerSecurityModule::RefreshAuthorities()
{
    RefreshCertificateStore(*m_certificateStore);
    if (m_directoryTrust)
        m_directoryTrust->Refresh();
}

std::shared_ptr<Msg::CAddCertificationAuthorityResponse> CServerSecurityModule::AddCertificationAuthority(
    IAuditLog& auditLog, const std::shared_ptr<Msg::CAddCertificationAuthorityRequest>& request)
{
    const Msg::CAddCertificationAuthorityRequest& in = *request;
    auto response = std::make_shared<Msg::CAddCertificationAuthorityResponse>();
    SecurityLog()->info("Adding certification authority with description {}", in.GetDescription());
    // The UUID is empty because the authority gets its identification only when it is stored.
    auditLog.AddLog(CertificateAudit::kDomainAuthority, "", CertificateAudit::kActionCreate, "");
    std::string subject, issuer, serial, alternativeNames;
    CA::PointInTime notBefore, notAfter;
    try
    {
        // Parsing serves as the check that the bytes are a certificate, and yields the subject and
        // validity for the database. The issuer, serial and alternative names are required by the
        // call but not used afterwards.
        m_authorityManager->ParseDerCertificate(in.GetCertificate(), subject, issuer, serial,
                                                alternativeNames, notBefore, notAfter);
    }
    catch (const std::exception& error)
    {
        // Only parse failures get this error code; what the database or the refresh throws passes
        // on unchanged.
        throw CLocalizedException(error.what(), CertificateErrors::kAuthorityOperationFailed);
    }
    SecurityLog()->info("Storing into database certification authority with subject {}", subject);
    // An imported authority has no private key: it is trusted, never signs.
    m_securityMapper->StoreCertificationAuthority(
        &auditLog, ActingUserUuid(), in.GetDescription(), subject, Brix::Scheduler::PtimeToUtcTime(notBefore),
        Brix::Scheduler::PtimeToUtcTime(notAfter), {}, ToBytes(in.GetCertificate()),
        response->GetIdentification());
    // The verification cache needs no clearing here, unlike on removal: it holds only chains that
    // were accepted, and a further authority takes no trust away from them.
    RefreshAuthorities();
    response->SetReadOnly();
    return response;
}

std::shared_ptr<Msg::CCreateCertificationAuthorityResponse>
CServerSecurityModule::CreateCertificationAuthority(
    IAuditLog& auditLog, const std::shared_ptr<Msg::CCreateCertificationAuthorityRequest>& request)
{
    const Msg::CCreateCertificationAuthorityRequest& in = *request;
    auto response = std::make_shared<Msg::CCreateCertificationAuthorityResponse>();
    const auto& attributes = in.GetCertificateAttributes();
    SecurityLog()->info("Creating certification authority with common name {}", attributes.commonname());
    auditLog.AddLog(CertificateAudit::kDomainAuthority, "", CertificateAudit::kActionCreate, "");
    // Converted outside the try block, so an impossible date such as 30 February leaves with the
    // date library's own error, not as a failed authority operation, and before any key or
    // certificate is made.
    const auto validFrom = UtcTimeToPtime(attributes.validfrom());
    const auto validTo = UtcTimeToPtime(attributes.validto());
    const bool forceSha2 = m_serverConfiguration->GetForceSha2();
    std::string subject;
    CA::ByteVector pkcs12, der;
    try
    {
        // Every name part is stripped of invalid UTF-8 first, while the pass phrase goes in
        // untouched, since changing it would leave the user unable to open the container. The last
        // three arguments receive the results: the subject as built, the PKCS#12 container and the
        // DER certificate.
        m_authorityManager->CreateCertificationAuthority(
            RemoveInvalidUtf8(attributes.commonname()),
            RemoveInvalidUtf8(attributes.organizationalunitname()),
            RemoveInvalidUtf8(attributes.organizationname()), RemoveInvalidUtf8(attributes.localityname()),
            RemoveInvalidUtf8(attributes.stateorprovincename()), RemoveInvalidUtf8(attributes.countryname()),
            validFrom, validTo, in.GetPassPhrase(), forceSha2, subject, pkcs12, der);
    }
    catch (const std::exception& error)
    {
        throw CLocalizedException(error.what(), CertificateErrors::kAuthorityOperationFailed);
    }
    SecurityLog()->info("Storing into database certification authority with subject {}", subject);
    // The validity is stored as the request gave it; the converted times served only the creation.
    // The PKCS#12 container goes in beside the DER, where an import passes an empty value.
    m_securityMapper->StoreCertificationAuthority(&auditLog, ActingUserUuid(), in.GetDescription(), subject,
                                                  attributes.validfrom(), attributes.validto(), pkcs12, der,
                                                  response->GetIdentification());
    RefreshAuthorities();
    response->SetReadOnly();
    return response;
}

std::shared_ptr<Msg::CModifyCertificateDescriptionResponse>
CServerSecurityModule::ModifyCertificateDescription(
    IAuditLog& auditLog, const std::shared_ptr<Msg::CModifyCertificateDescriptionRequest>& request)
{
    const Msg::CModifyCertificateDescriptionRequest& in = *request;
    // A reference into the request, which the caller's shared pointer keeps alive for the whole
    // call.
    const std::string& uuid = in.GetIdentification().uuid().uuid();
    // The same flag picks the audit domain here and is passed to the mapper below, so the audit
    // entry and the changed record are of one kind.
    if (in.GetIsCertificationAuthority())
    {
        SecurityLog()->info("Modifying certificate authority description with uuid {}", uuid);
        auditLog.AddLog(CertificateAudit::kDomainAuthority, uuid, CertificateAudit::kActionModify, "");
    }
    else
    {
        SecurityLog()->info("Modifying peer certificate description with uuid {}", uuid);
        auditLog.AddLog(CertificateAudit::kDomainPeerCertificate, uuid, CertificateAudit::kActionModify, "");
    }
    // A description changes no trust: neither the store nor the cache.
    m_securityMapper->ModifyCertificateDescription(&auditLog, ActingUserUuid(),
                                                   in.GetIsCertificationAuthority(), in.GetIdentification(),
                                                   in.GetNewDescription());
    auto response = std::make_shared<Msg::CModifyCertificateDescriptionResponse>();
    response->SetReadOnly();
    return response;
}

std::shared_ptr<Msg::CRemoveCertificationAuthorityResponse>
CServerSecurityModule::RemoveCertificationAuthority(
    IAuditLog& auditLog, const std::shared_ptr<Msg::CRemoveCertificationAuthorityRequest>& request)
{
    const Msg::CRemoveCertificationAuthorityRequest& in = *request;
    const std::string& uuid = in.GetIdentification().uuid().uuid();
    SecurityLog()->info("Removing certification authority with uuid {}", uuid);
    auditLog.AddLog(CertificateAudit::kDomainAuthority, uuid, CertificateAudit::kActionRemove, "");
    // Cleared ahead of the removal so that chains accepted earlier are not answered from the cache
    // while the database and the store are being changed. If the removal then throws, the only
    // cost is that peers are verified in full once more.
    m_certificateCache->Clear();
    // Has to precede the refresh: the other way round, the store would load the removed authority
    // again and go on trusting it.
    m_securityMapper->RemoveCertificationAuthority(&auditLog, ActingUserUuid(), in.GetIdentification());
    RefreshAuthorities();
    // A verification between the first clearing and the refresh judged by
    // the old set of authorities; what it cached must not outlive it.
    m_certificateCache->Clear();
    auto response = std::make_shared<Msg::CRemoveCertificationAuthorityResponse>();
    response->SetReadOnly();
    return response;
}

}  // namespace Brix::Security::Server
