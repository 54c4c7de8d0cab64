// The peer certificate requests: create, export, the issuer of a
// certificate, revoke; and the certificate information of the configuration
// engine.
#include <boost/date_time/posix_time/posix_time.hpp>
#include <exception>
#include <vector>

#include "automation/scheduler/TimeConversion.h"
#include "database/security/SecurityManagementMapper.h"
#include "infrastructure/utilities/crypto/XorScrambler.h"
#include "kernel/interfaces/ServerConfiguration.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/ResponseException.h"
#include "kernel/module/SecurityException.h"
#include "kernel/module/interfaces/AuditLog.h"
#include "messages/catalogue/Security.h"
#include "pki/certauthority/CertificationAuthorityManager.h"
#include "pki/usermanager/CertificatedUserManager.h"
#include "security/CertificateCache.h"
#include "security/CertificateHandlerSupport.h"
#include "security/CertificateInfo.h"
#include "security/PeerCertificateRules.h"
#include "security/SecurityLog.h"
#include "security/ServerSecurityModule.h"

namespace Brix::Security::Server
{

namespace
{

namespace Msg = Brix::Common::Message::Security;
namespace CA = Brix::Common::Library::CertificationAuthority;
using Brix::Common::DataDefinition::Common::Product;
using Brix::Common::Module::CLocalizedException;
using Brix::Common::Module::IAuditLog;
using Brix::Common::Security::CCertificateNotFoundException;

/// The certificate a CGetCertificateIssuerRequest asks about and the serial
/// number by which the store looks its issuer up.
struct IssuedCertificate
{
    // Stays empty when the request names only an authority; GetCertificateIssuer then has nothing
    // to build a chain from.
    std::string der;
    std::string serial;
    // Filled only from a PKCS#12 blob; for other requests GetCertificateIssuer fetches candidates
    // when it needs them.
    std::vector<CA::ByteString> candidates;
};

// The request carries an issued certificate's PKCS#12 blob, a certificate's
// DER and the PKCS#12 blob's pass phrase, in this order of its texts.
IssuedCertificate ReadIssuedCertificate(CA::CCertificationAuthorityManager& manager,
                                        const Msg::CGetCertificateIssuerRequest& request)
{
    IssuedCertificate certificate;
    std::string subject, issuer, alternativeNames;
    CA::PointInTime notBefore, notAfter;
    // Despite the getter's name this text is the PKCS#12 blob, and GetSerialNumber below yields
    // its pass phrase. A request that carries both a blob and a DER is read by its blob alone.
    if (!request.GetIssuerSubject().empty())
    {
        SecurityLog()->info("Determining certificate authority by issued certificate");
        bool sha1 = false;
        manager.GetPkcs12CertificateInfo(request.GetIssuerSubject(), request.GetSerialNumber(),
                                         certificate.der, subject, issuer, certificate.serial,
                                         alternativeNames, notBefore, notAfter, certificate.candidates, sha1);
        SecurityLog()->info(
            "Retrieving certificate authority DER with subject {} and signed certificate serial number {}",
            subject, certificate.serial);
    }
    else if (!request.GetCertificate().empty())
    {
        certificate.der = request.GetCertificate();
        manager.ParseDerCertificate(certificate.der, subject, issuer, certificate.serial, alternativeNames,
                                    notBefore, notAfter);
        SecurityLog()->info(
            "Retrieving cerificate authority DER for certificate DER with subject {} and serial number {}",
            subject, certificate.serial);
    }
    else
    {
        // Nothing is parsed in this branch: the mapper is later handed the authority's uuid with
        // an empty serial number.
        SecurityLog()->info("Retrieving certificate authority DER with uuid {}",
                            request.GetCertificationAuthorityUuid().uuid());
    }
    return certificate;
}

// BuildCertificateChain takes byte lists where the authority manager deals in ByteString; each
// text is copied into one list, in the same order.
std::vector<std::vector<std::uint8_t>> ToByteLists(const std::vector<CA::ByteString>& texts)
{
    std::vector<std::vector<std::uint8_t>> lists;
    for (const auto& text : texts)
        lists.push_back(ToBytes(text));
    return lists;
}

// A template, so that SetException receives the exception under the type its catch clause names
// and not as a common base.
template <class Exception>
std::shared_ptr<Brix::Common::Module::CResponseException> ErrorReply(const Exception& error)
{
    auto reply = std::make_shared<Brix::Common::Module::CResponseException>();
    reply->SetException(error);
    return reply;
}

}  // namespace

// Makes a peer certificate in four steps: get the signing authority, check host names and product,
// sign, store. The checks come before the signing, and nothing is stored unless the signing
// succeeded. Failures leave as exceptions, but only those of the signing step get their identifier
// from their text.
std::shared_ptr<Msg::CCreatePeerCertificateAndPrivateKeyResponse>
CServerSecurityModule::CreatePeerCertificateAndPrivateKey(
    IAuditLog& auditLog, const std::shared_ptr<Msg::CCreatePeerCertificateAndPrivateKeyRequest>& request)
{
    const Msg::CCreatePeerCertificateAndPrivateKeyRequest& in = *request;
    auto response = std::make_shared<Msg::CCreatePeerCertificateAndPrivateKeyResponse>();
    // The entry is added before any check, so a request refused further down has one too; its
    // object is empty because the certificate has no identification yet.
    auditLog.AddLog(CertificateAudit::kDomainPeerCertificate, "", CertificateAudit::kActionCreate, "");
    const auto& creation = in.GetCreationAttributes();
    const auto& attributes = in.GetCertificateAttributes();

    // Stays empty when the authority comes as a blob, and goes to the mapper that way.
    std::string authorityUuid;
    std::vector<std::uint8_t> authorityPkcs12;
    if (creation.has_certificationauthorityuuid())
    {
        authorityUuid = creation.certificationauthorityuuid().uuid();
        SecurityLog()->info("Creating and signing peer certificate with certification authority with uuid {}",
                            authorityUuid);
        m_securityMapper->GetCertificationAuthorityCertificateAndPrivateKey(ActingUserUuid(), authorityUuid,
                                                                            authorityPkcs12);
    }
    else
    {
        SecurityLog()->info("Creating and signing peer certificate with certification authority from blob");
        authorityPkcs12 = ToBytes(creation.certificationauthoritypfxblob());
    }

    const std::vector<std::string> names = SplitPeerHostNames(creation.host());
    if (names.empty())
        throw CLocalizedException(
            "CreatePeerCertificate: No DNS names or IP addresses were set for certificate",
            CertificateErrors::kPeerCertificateRefused);
    // Called outside the try block below, so its exceptions reach the caller with their own type
    // and text.
    const std::int32_t product = creation.product();
    CheckPeerProductName(product, attributes.commonname());

    // The signing takes these converted times, while the mapper below is given the request's own
    // values.
    const auto validFrom = UtcTimeToPtime(attributes.validfrom());
    const auto validTo = UtcTimeToPtime(attributes.validto());
    // For WENDLOW all three switches are true. ZUD gets the authority included but no server
    // authentication, and for it, as for the other products, modernPkcs12 follows the GetForceSha2
    // setting.
    const bool includeAuthority = product == Product::ZUD || product == Product::WENDLOW;
    const bool serverAuthentication = product == Product::WENDLOW;
    const bool modernPkcs12 = m_serverConfiguration->GetForceSha2() || product == Product::WENDLOW;

    std::string subject, issuer, serial;
    CA::ByteVector issuerDer, serialBytes, pkcs12;
    try
    {
        // The plain pass phrase lives only for this call and is never logged.
        const std::string authorityPassPhrase =
            Brix::Common::Library::XorScrambleBytes(creation.certificationauthoritypassphrase(), false);
        m_authorityManager->CreatePeerCertificate(
            authorityPassPhrase, authorityPkcs12, names, RemoveInvalidUtf8(attributes.commonname()),
            RemoveInvalidUtf8(attributes.organizationalunitname()),
            RemoveInvalidUtf8(attributes.organizationname()), RemoveInvalidUtf8(attributes.localityname()),
            RemoveInvalidUtf8(attributes.stateorprovincename()), RemoveInvalidUtf8(attributes.countryname()),
            validFrom, validTo, in.GetPassPhrase(), modernPkcs12, includeAuthority, serverAuthentication,
            subject, issuer, serial, issuerDer, serialBytes, pkcs12);
    }
    catch (const std::exception& error)
    {
        // The text decides the identifier: a message holding "Certification authority is not valid
        // now" leaves as kValidityNotCovered, one that PeerCertificateErrorId does not recognise
        // as kPeerCertificateRefused. Rewording a message in the signing code can therefore change
        // the identifier the caller gets.
        throw CLocalizedException(error.what(), PeerCertificateErrorId(error.what()));
    }

    SecurityLog()->info("Storing into database peer certificate with subject {} signed by issuer {}", subject,
                        issuer);
    // A new leaf changes no trust: the store is not refreshed.
    m_securityMapper->CreatePeerCertificateAndPrivateKey(
        &auditLog, ActingUserUuid(), in.GetDescription(), subject, issuer, authorityUuid, serial,
        attributes.validfrom(), attributes.validto(), product, creation.host(), issuerDer, serialBytes,
        pkcs12, response->GetIdentification());
    // Must follow the mapper call, which is handed this response's identification to fill in.
    response->SetReadOnly();
    return response;
}

std::shared_ptr<Msg::CExportPeerCertificateAndPrivateKeyResponse>
CServerSecurityModule::ExportPeerCertificateAndPrivateKey(
    const std::shared_ptr<Msg::CExportPeerCertificateAndPrivateKeyRequest>& request)
{
    const auto& uuid = std::as_const(*request).GetPeerCertificateUuid();
    SecurityLog()->info("Exporting peer certificate with private key with uuid {}", uuid.uuid());
    std::vector<std::uint8_t> pkcs12;
    m_securityMapper->ExportPeerCertificateAndPrivateKey(ActingUserUuid(), uuid, pkcs12);
    auto response = std::make_shared<Msg::CExportPeerCertificateAndPrivateKeyResponse>();
    // Built from the iterator range, so zero bytes inside the blob are kept.
    response->SetPfx(std::string(pkcs12.begin(), pkcs12.end()));
    response->SetReadOnly();
    return response;
}

// Looks for the issuer in two attempts: first the mapper is asked by authority uuid and serial
// number, and only when it reports not found is a chain built from the certificate itself. The
// method returns nothing; it sends the reply, success or error, on its own.
void CServerSecurityModule::GetCertificateIssuer(
    const std::shared_ptr<Msg::CGetCertificateIssuerRequest>& request)
{
    const Msg::CGetCertificateIssuerRequest& in = *request;
    // Set on every path that reaches the end of the method, by the try block or by one of its
    // handlers, so it is not null when the request id is stamped.
    std::shared_ptr<Brix::Common::Module::CResponse> reply;
    try
    {
        auto response = std::make_shared<Msg::CGetCertificateIssuerResponse>();
        IssuedCertificate certificate = ReadIssuedCertificate(*m_authorityManager, in);
        try
        {
            std::vector<std::uint8_t> der;
            m_securityMapper->GetCertificationAuthorityCertificate(
                ActingUserUuid(), in.GetCertificationAuthorityUuid(), certificate.serial, der);
            response->SetIssuerCertificate(std::string(der.begin(), der.end()));
        }
        catch (const CCertificateNotFoundException& first)
        {
            // Certificates that came in the PKCS#12 blob are preferred; the manager is asked only
            // when there were none.
            if (certificate.candidates.empty())
                m_authorityManager->FillCertificateChain(certificate.candidates);
            std::vector<std::uint8_t> issuer;
            std::string error;
            // Without a DER the condition is already true and no chain is built; error is then
            // still empty, and the message ends after "Second try failed with:". The exception
            // thrown here is caught by the handlers of the outer try, so it still becomes a reply.
            if (certificate.der.empty() ||
                !m_certificateStore->BuildCertificateChain(
                    ToBytes(certificate.der), ToByteLists(certificate.candidates), issuer, error))
                throw CCertificateNotFoundException(
                    std::string("GetCertificateIssuer: First try failed with: ") + first.what() +
                        ", Second try failed with: " + error,
                    CertificateErrors::kIssuerNotFound);
            response->SetIssuerCertificate(std::string(issuer.begin(), issuer.end()));
        }
        response->SetReadOnly();
        reply = response;
    }
    catch (const CCertificateNotFoundException& error)
    {
        reply = ErrorReply(error);
    }
    catch (const Brix::Common::Security::CSecurityException& error)
    {
        reply = ErrorReply(error);
    }
    catch (const std::exception& error)
    {
        // A failure of any other standard type loses that type in the reply, where only its text
        // survives.
        SecurityLog()->error("{}", error.what());
        reply = ErrorReply(Brix::Common::Module::CInterModuleExceptionDefault(error.what()));
    }
    // Stamped directly, so also on a frozen response.
    reply->SetRequestId(in.GetRequestId());
    SendMessage(reply);
}

// The order matters: the revocation must be stored before the certificate store is refreshed, or
// the refresh would miss it, and the cache is cleared on both sides of these two steps. If the
// mapper throws, neither the refresh nor the second clearing is reached.
std::shared_ptr<Msg::CRevokePeerCertificateResponse> CServerSecurityModule::RevokePeerCertificate(
    IAuditLog& auditLog, const std::shared_ptr<Msg::CRevokePeerCertificateRequest>& request)
{
    const Msg::CRevokePeerCertificateRequest& in = *request;
    const auto& uuid = in.GetPeerCertificateUuid();
    SecurityLog()->info("Revoking peer certificate with uuid {}", uuid.uuid());
    auditLog.AddLog(CertificateAudit::kDomainRevocation, uuid.uuid(), CertificateAudit::kActionCreate, "");
    // second_clock counts whole seconds, and universal_time gives UTC whatever the server's time
    // zone.
    const auto revoked = Brix::Scheduler::PtimeToUtcTime(boost::posix_time::second_clock::universal_time());
    // Drops what was cached before the revocation, so that it cannot answer for the certificate
    // while the revocation is being stored.
    m_certificateCache->Clear();
    m_securityMapper->RevokePeerCertificate(&auditLog, ActingUserUuid(), uuid, revoked, in.GetDescription());
    RefreshCertificateStore(*m_certificateStore);
    // A verification between the first clearing and the refresh judged by
    // the old revocation list; what it cached must not outlive it.
    m_certificateCache->Clear();
    auto response = std::make_shared<Msg::CRevokePeerCertificateResponse>();
    response->SetReadOnly();
    return response;
}

// The manager must not be null, as it is dereferenced here; both the result and the record's
// content come from DescribeCertificateSetting.
std::uint32_t CServerSecurityModule::GetCertificateInfo(CA::CCertificationAuthorityManager* manager,
                                                        const std::string& data, const std::string& password,
                                                        std::uint32_t type,
                                                        Brix::Kernel::ModuleHost::CertificateInfoData& record)
{
    return DescribeCertificateSetting(*manager, data, password, type, record);
}

}  // namespace Brix::Security::Server
