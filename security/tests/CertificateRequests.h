/*
 * Builds certificate requests and sends them as the administrator of a running kernel. The free
 * functions fill requests that a test may still change, and CertificateClient sends them and
 * reduces the answers to the UUID, blob or key a test goes on with. The usual order is: start the
 * kernel, SignIn, create an authority, create a peer with that authority's UUID and pass phrase,
 * then export or revoke the peer by its own UUID.
 */
#pragma once
// Requests of the certificate tests, made as a console would send them, and
// the answers the tests need of them.
#include <boost/date_time/posix_time/posix_time.hpp>
#include <memory>
#include <string>

#include "automation/scheduler/TimeConversion.h"
#include "infrastructure/utilities/crypto/XorScrambler.h"
#include "messages/catalogue/Security.h"
#include "pki/certauthority/PemKeyAndChain.h"
#include "security/testing/SecurityKernel.h"

namespace Brix::Testing
{

namespace CertificateMessages = Brix::Common::Message::Security;

/// Attributes with the common name and a validity from a day ago for
/// `days` days.
inline Brix::Common::DataDefinition::Security::CertificateAttributes Attributes(const std::string& commonName,
                                                                                int days = 365)
{
    namespace pt = boost::posix_time;
    // Both ends are counted from this one moment in UTC, in whole seconds. With 365 days the
    // certificate ends 365 days from now and, with the day before now, spans 366.
    const auto now = pt::second_clock::universal_time();
    Brix::Common::DataDefinition::Security::CertificateAttributes attributes;
    // These five fields are written as empty text through their mutable accessors; only the common
    // name carries a value.
    for (auto* text : {attributes.mutable_countryname(), attributes.mutable_stateorprovincename(),
                       attributes.mutable_localityname(), attributes.mutable_organizationname(),
                       attributes.mutable_organizationalunitname()})
        text->clear();
    attributes.set_commonname(commonName);
    *attributes.mutable_validfrom() = Brix::Scheduler::PtimeToUtcTime(now - pt::hours(24));
    *attributes.mutable_validto() = Brix::Scheduler::PtimeToUtcTime(now + pt::hours(24 * days));
    return attributes;
}

inline std::shared_ptr<CertificateMessages::CCreateCertificationAuthorityRequest> AuthorityRequest(
    const std::string& commonName, const std::string& passPhrase)
{
    auto request = std::make_shared<CertificateMessages::CCreateCertificationAuthorityRequest>();
    request->SetPassPhrase(passPhrase);
    // Ten years against the peers' default of one, so a peer made from this authority with default
    // attributes ends before its issuer does.
    request->SetCertificateAttributes(Attributes(commonName, 3650));
    request->SetDescription("test authority");
    return request;
}

/// A peer certificate signed by the stored authority `authorityUuid`.
inline std::shared_ptr<CertificateMessages::CCreatePeerCertificateAndPrivateKeyRequest> PeerRequest(
    const std::string& authorityUuid, const std::string& authorityPassPhrase, int product,
    const std::string& commonName, const std::string& host, const std::string& passPhrase)
{
    auto request = std::make_shared<CertificateMessages::CCreatePeerCertificateAndPrivateKeyRequest>();
    request->SetPassPhrase(passPhrase);
    request->SetCertificateAttributes(Attributes(commonName));
    Brix::Common::DataDefinition::Security::PeerCertificateCreationAttributes creation;
    creation.mutable_certificationauthorityuuid()->set_uuid(authorityUuid);
    // Two pass phrases travel in this request: the authority's, scrambled here, inside the
    // creation attributes, and the new peer's own, given to SetPassPhrase above. Mixing them up
    // leaves the authority's key without the phrase it was created with.
    creation.set_certificationauthoritypassphrase(
        Brix::Common::Library::XorScrambleString(authorityPassPhrase, false));
    // The cast does not check the number, so callers must pass one that names a product.
    creation.set_product(static_cast<Brix::Common::DataDefinition::Common::Product>(product));
    creation.set_host(host);
    request->SetCreationAttributes(creation);
    request->SetDescription("test peer");
    return request;
}

/// The administrator's requests of a started kernel.
struct CertificateClient
{
    // Held by reference, so the kernel must outlive the client.
    CSecurityKernel& kernel;
    // Not set until SignIn has run; the requests below are all sent with this context.
    Brix::Common::Security::CUserContextPtr administrator;

    /// Only once the kernel has started.
    void SignIn() { administrator = kernel.ContextOf(CSecurityKernel::kAdministrator); }

    /// The module's answer to `request`, read only.
    template <class Response>
    std::shared_ptr<const Response> AskFor(const std::shared_ptr<Brix::Common::Module::CRequest>& request,
                                           unsigned timeoutSeconds = 60)
    {
        // The conversion to a pointer to const makes callers use the const getters of the answer.
        return kernel.Ask<Response>(request, administrator, timeoutSeconds);
    }
    std::string CreateAuthority(const std::string& commonName, const std::string& passPhrase)
    {
        // The first uuid() gives the identification's UUID message, the second its text. The text
        // is returned by value, so it outlasts the answer, which is released at the end of this
        // statement.
        return AskFor<CertificateMessages::CCreateCertificationAuthorityResponse>(
                   AuthorityRequest(commonName, passPhrase))
            ->GetIdentification()
            .uuid()
            .uuid();
    }
    // Takes a finished request, so a test can build one with PeerRequest, change it and then send
    // it. The overload below is the short form for an unchanged one.
    std::string CreatePeer(
        const std::shared_ptr<CertificateMessages::CCreatePeerCertificateAndPrivateKeyRequest>& request)
    {
        return AskFor<CertificateMessages::CCreatePeerCertificateAndPrivateKeyResponse>(request)
            ->GetIdentification()
            .uuid()
            .uuid();
    }
    std::string CreatePeer(const std::string& authorityUuid, const std::string& authorityPassPhrase,
                           int product, const std::string& commonName, const std::string& host,
                           const std::string& passPhrase)
    {
        return CreatePeer(
            PeerRequest(authorityUuid, authorityPassPhrase, product, commonName, host, passPhrase));
    }
    /// The peer certificate's stored PKCS#12 blob.
    std::string Export(const std::string& peerUuid)
    {
        auto request = std::make_shared<CertificateMessages::CExportPeerCertificateAndPrivateKeyRequest>();
        Brix::Common::DataDefinition::Common::Uuid uuid;
        uuid.set_uuid(peerUuid);
        request->SetPeerCertificateUuid(uuid);
        return AskFor<CertificateMessages::CExportPeerCertificateAndPrivateKeyResponse>(request)->GetPfx();
    }
    /// The key and chain of an exported peer certificate.
    Brix::Common::Library::CertificationAuthority::PemKeyAndChain ExportPem(const std::string& peerUuid,
                                                                            const std::string& passPhrase)
    {
        // The export request carries no pass phrase. It is needed only here, to open the PKCS#12
        // blob, and must be the one that protects the peer's key.
        return Brix::Common::Library::CertificationAuthority::ConvertToPemKeyAndChain(Export(peerUuid),
                                                                                      passPhrase, 2);
    }
    void Revoke(const std::string& peerUuid)
    {
        auto request = std::make_shared<CertificateMessages::CRevokePeerCertificateRequest>();
        Brix::Common::DataDefinition::Common::Uuid uuid;
        uuid.set_uuid(peerUuid);
        request->SetPeerCertificateUuid(uuid);
        request->SetDescription("test revocation");
        // The answer carries nothing the tests take from here, so it is dropped; the call still
        // waits for it, and the kernel's own default timeout applies.
        kernel.Ask<CertificateMessages::CRevokePeerCertificateResponse>(request, administrator);
    }
};

}  // namespace Brix::Testing
