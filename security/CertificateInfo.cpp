/*
 * Fills a certificate description from Base64 data along one of three routes picked by the type
 * number: DER is parsed as it stands, PEM is turned into DER first, and PKCS#12 is opened with the
 * password. The routes meet in one fill step, so names and validity take the same form whatever
 * the input was. The certificate manager does the parsing, and what it throws passes through to
 * the caller.
 */
#include "security/CertificateInfo.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <vector>

#include "infrastructure/utilities/base64/Base64.h"
#include "pki/certauthority/CertificationAuthorityManager.h"

namespace Brix::Security::Server
{

namespace
{

namespace CA = Brix::Common::Library::CertificationAuthority;

// Whole seconds, with any fraction dropped: 1970-01-02 00:01:00 gives 86400 + 60 = 86460.
std::uint64_t SecondsSinceEpoch(const CA::PointInTime& time)
{
    static const boost::posix_time::ptime epoch(boost::gregorian::date(1970, 1, 1));
    return static_cast<std::uint64_t>((time - epoch).total_seconds());
}

void Fill(Brix::Kernel::ModuleHost::CertificateInfoData& info, const std::string& subject,
          const std::string& issuer, const std::string& serial, const std::string& alternativeNames,
          const CA::PointInTime& notBefore, const CA::PointInTime& notAfter)
{
    info.name = alternativeNames;
    info.issuer = issuer;
    // Subject "CN=a" with serial "01" becomes "CN=a [SN:01]".
    info.subject = subject + " [SN:" + serial + "]";
    info.validFrom = SecondsSinceEpoch(notBefore);
    info.validTo = SecondsSinceEpoch(notAfter);
}

void FillFromDer(CA::CCertificationAuthorityManager& manager, const std::string& der,
                 Brix::Kernel::ModuleHost::CertificateInfoData& info)
{
    std::string subject, issuer, serial, alternativeNames;
    CA::PointInTime notBefore, notAfter;
    // Parsed into locals first, so a parse that throws leaves `info` as it was.
    manager.ParseDerCertificate(der, subject, issuer, serial, alternativeNames, notBefore, notAfter);
    Fill(info, subject, issuer, serial, alternativeNames, notBefore, notAfter);
}

}  // namespace

std::string PemText(const std::string& der)
{
    const std::string base64 = Brix::Common::Library::EncodeBase64(der);
    std::string pem = "-----BEGIN CERTIFICATE-----\n";
    // The last line may be short because substr stops at the end: 100 characters give lines of 64
    // and 36, and 128 give two full lines with no empty third.
    for (std::size_t at = 0; at < base64.size(); at += 64)
        pem += base64.substr(at, 64) + "\n";
    return pem + "-----END CERTIFICATE-----\n";
}

std::uint32_t DescribeCertificateSetting(CA::CCertificationAuthorityManager& manager, const std::string& data,
                                         const std::string& password, std::uint32_t type,
                                         Brix::Kernel::ModuleHost::CertificateInfoData& info)
{
    if (type == CertificateInfoTypes::kDer)
    {
        FillFromDer(manager, Brix::Common::Library::DecodeBase64(data), info);
        info.certificateType = CertificateInfoTypes::kDer;
        return 0;
    }
    if (type == CertificateInfoTypes::kPem)
    {
        const std::string text = Brix::Common::Library::DecodeBase64(data);
        std::string der = manager.ConvertPemToDer(text);
        // An empty conversion result is taken to mean that the bytes were DER already. They are
        // parsed as such and reported as kDer, so the type in `info` can differ from the one asked
        // for.
        if (der.empty())
        {
            der = text;
            info.certificateType = CertificateInfoTypes::kDer;
        }
        else
        {
            // Checked before `info` is touched, so the caller gets 2 with its structure unchanged.
            if (!manager.IsPemCertificate(text))
                return 2;
            info.certificateType = CertificateInfoTypes::kPem;
        }
        FillFromDer(manager, der, info);
        return 0;
    }
    if (type == CertificateInfoTypes::kPkcs12)
    {
        std::string der, subject, issuer, serial, alternativeNames;
        CA::PointInTime notBefore, notAfter;
        std::vector<CA::ByteString> chain;
        bool sha1 = false;
        // The call also hands back the chain and a SHA-1 flag, which the description has no use
        // for.
        manager.GetPkcs12CertificateInfo(Brix::Common::Library::DecodeBase64(data), password, der, subject,
                                         issuer, serial, alternativeNames, notBefore, notAfter, chain, sha1);
        Fill(info, subject, issuer, serial, alternativeNames, notBefore, notAfter);
        info.pem = PemText(der);
        info.certificateType = CertificateInfoTypes::kPkcs12;
        return 0;
    }
    return 3;
}

}  // namespace Brix::Security::Server
