// The stored forms of a certificate with its key as the PEM key and chain
// that TLS servers load: PKCS#12 opened with its password, PEM text split
// into its blocks, and the errors for content without key or certificate.
#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "pki/certauthority/CertificationAuthorityManager.h"
#include "pki/certauthority/PemKeyAndChain.h"

namespace
{

using namespace Brix::Common::Library::CertificationAuthority;

TEST(PemKeyAndChainTest, StoredFormsGiveTheKeyAndTheChainLeafFirst)
{
    auto manager = CreateCertificationAuthorityManager();
    const auto now = boost::posix_time::second_clock::universal_time();
    std::string subject;
    ByteVector authority, authorityDer;
    manager->CreateCertificationAuthority(
        "Test Authority", "", "", "", "", "", now - boost::posix_time::hours(1),
        now + boost::posix_time::hours(1), "authority-pass", true, subject, authority, authorityDer);
    std::string issuer, serial;
    ByteVector issuerDer, serialBytes, server;
    manager->CreatePeerCertificate("authority-pass", authority, {"127.0.0.1"}, "server", "", "", "", "", "",
                                   now - boost::posix_time::hours(1), now + boost::posix_time::hours(1),
                                   "server-pass", true, true, true, subject, issuer, serial, issuerDer,
                                   serialBytes, server);
    const std::string pkcs12(server.begin(), server.end());

    const auto fromPkcs12 = ConvertToPemKeyAndChain(pkcs12, "server-pass", 2);
    EXPECT_EQ(fromPkcs12.key.rfind("-----BEGIN PRIVATE KEY-----", 0), 0u);
    // The leaf, then the authority that the file carries.
    const auto second = fromPkcs12.chain.find("-----BEGIN CERTIFICATE-----", 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(manager->ConvertPemToDer(fromPkcs12.chain.substr(second)),
              std::string(authorityDer.begin(), authorityDer.end()));

    // PEM text: the blocks are sorted into key and chain whatever their
    // order, other blocks are left out.
    const std::string text =
        fromPkcs12.chain + "-----BEGIN X509 CRL-----\nAAAA\n-----END X509 CRL-----\n" + fromPkcs12.key;
    const auto fromPem = ConvertToPemKeyAndChain(text, "", 1);
    EXPECT_EQ(fromPem.key, fromPkcs12.key);
    EXPECT_EQ(fromPem.chain, fromPkcs12.chain);

    const struct
    {
        std::string content;
        std::string password;
        int type;
        std::string error;
    } failures[] = {
        {pkcs12, "wrong", 2, "ParsePkcs12: Invalid password"},
        {"not a pkcs12 file", "", 2, "ParsePkcs12: Could not read certificate data to internal structure"},
        {fromPkcs12.chain, "", 1, "ConvertToPemKeyAndChain: No private key in certificate data"},
        {fromPkcs12.key, "", 1, "ConvertToPemKeyAndChain: No certificate in certificate data"},
        {"\x30\x03\x02\x01\x00", "", 3, "ConvertToPemKeyAndChain: Could not read DER data"},
        {pkcs12, "server-pass", 0, "ConvertToPemKeyAndChain: Unsupported certificate type 0"},
    };
    for (const auto& c : failures)
    {
        SCOPED_TRACE(c.error);
        try
        {
            ConvertToPemKeyAndChain(c.content, c.password, c.type);
            ADD_FAILURE() << "no exception";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_EQ(error.what(), c.error);
            if (!c.password.empty())
            {
                EXPECT_EQ(std::string(error.what()).find(c.password), std::string::npos);
            }
        }
    }
}

}  // namespace
