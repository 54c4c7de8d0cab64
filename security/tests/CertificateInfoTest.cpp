/*
 * Creates one certification authority and hands its certificate, encoded as Base64, to
 * DescribeCertificateSetting as DER, PKCS#12 and PEM. The steps build on each other: the PKCS#12
 * call yields the PEM text that the PEM call then reads, and both subjects are compared with the
 * one taken from the DER form.
 */
#include "security/CertificateInfo.h"

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "infrastructure/utilities/base64/Base64.h"
#include "pki/certauthority/CertificationAuthorityManager.h"

namespace
{

namespace CA = Brix::Common::Library::CertificationAuthority;
using Brix::Common::Library::EncodeBase64;
using Brix::Kernel::ModuleHost::CertificateInfoData;
using Brix::Security::Server::DescribeCertificateSetting;

TEST(CertificateInfo, DescribesDerPkcs12AndPemSettingsAndRefusesOthers)
{
    auto manager = CA::CreateCertificationAuthorityManager();
    const auto from = boost::posix_time::ptime(boost::gregorian::date(2030, 1, 1));
    const auto to = from + boost::posix_time::hours(24 * 30);
    std::string subject;
    CA::ByteVector pkcs12, der;
    manager->CreateCertificationAuthority("Info Authority", "", "", "", "", "", from, to, "info", true,
                                          subject, pkcs12, der);
    const std::string derText(der.begin(), der.end());

    CertificateInfoData info;
    ASSERT_EQ(DescribeCertificateSetting(*manager, EncodeBase64(derText), "", 3, info), 0u);
    EXPECT_EQ(info.certificateType, 3u);
    // 2030-01-01 00:00 UTC is 1893456000 seconds after the epoch; thirty days of 86400 seconds put
    // the end at 1896048000.
    EXPECT_EQ(info.validFrom, 1893456000u);
    EXPECT_EQ(info.validTo, 1893456000u + 30 * 86400u);
    EXPECT_NE(info.subject.find("Info Authority"), std::string::npos) << info.subject;
    EXPECT_NE(info.subject.find(" [SN:"), std::string::npos) << info.subject;
    EXPECT_TRUE(info.pem.empty());

    CertificateInfoData fromPkcs12;
    ASSERT_EQ(DescribeCertificateSetting(*manager, EncodeBase64(std::string(pkcs12.begin(), pkcs12.end())),
                                         "info", 2, fromPkcs12),
              0u);
    EXPECT_EQ(fromPkcs12.certificateType, 2u);
    EXPECT_EQ(fromPkcs12.subject, info.subject);
    // The PEM form: lines of 64 characters between the markers.
    ASSERT_EQ(fromPkcs12.pem.rfind("-----BEGIN CERTIFICATE-----\n", 0), 0u);
    // The begin marker with its newline takes 28 characters, so this piece is the first body line:
    // 64 characters and the newline that must end it.
    EXPECT_EQ(fromPkcs12.pem.substr(28, 65).back(), '\n');
    EXPECT_EQ(fromPkcs12.pem.substr(fromPkcs12.pem.size() - 26), "-----END CERTIFICATE-----\n");

    CertificateInfoData fromPem;
    ASSERT_EQ(DescribeCertificateSetting(*manager, EncodeBase64(fromPkcs12.pem), "", 1, fromPem), 0u);
    EXPECT_EQ(fromPem.certificateType, 1u);
    EXPECT_EQ(fromPem.subject, info.subject);
    // Two blocks are not one certificate.
    CertificateInfoData twoBlocks;
    EXPECT_EQ(
        DescribeCertificateSetting(*manager, EncodeBase64(fromPkcs12.pem + fromPkcs12.pem), "", 1, twoBlocks),
        2u);

    CertificateInfoData unknown;
    // The DER text accepted above under type 3 is refused under type 0 with code 3, so the type
    // passed in decides and not the content alone.
    EXPECT_EQ(DescribeCertificateSetting(*manager, EncodeBase64(derText), "", 0, unknown), 3u);
    EXPECT_TRUE(unknown.subject.empty());
}

}  // namespace
