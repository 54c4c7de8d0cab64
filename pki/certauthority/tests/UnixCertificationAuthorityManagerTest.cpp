#include <gtest/gtest.h>
#include <openssl/asn1.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "kernel/testing/TempDirectory.h"
#include "pki/certauthority/UnixCertificationAuthorityManager.h"

namespace
{

using namespace Brix::Common::Library::CertificationAuthority;
using boost::posix_time::hours;
using boost::posix_time::seconds;
using Unix::CUnixCertificationAuthorityManager;

struct CToolRun
{
    int status;
    std::string output;
};

/// Runs a shell command (stderr joined to stdout) and returns its exit status and output.
CToolRun RunTool(const std::string& command)
{
    CToolRun run{-1, {}};
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
    {
        return run;
    }
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
    {
        run.output.append(buffer, n);
    }
    run.status = ::pclose(pipe);
    return run;
}

std::string Text(const ByteVector& bytes)
{
    return {bytes.begin(), bytes.end()};
}

PointInTime Now()
{
    return boost::posix_time::second_clock::universal_time();
}

/// One authority for the suite (3072-bit keys take a while to make), in both PKCS#12 forms.
class CertificationAuthorityManagerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_manager = CreateCertificationAuthorityManager().release();
        s_notBefore = Now() - hours(1);
        s_notAfter = Now() + hours(24 * 30);
        s_manager->CreateCertificationAuthority("Brix Test CA", "Unit", "Brix", "Town", "State", "DE",
                                                s_notBefore, s_notAfter, kAuthorityPassword, true, s_subject,
                                                s_pkcs12, s_der);
    }
    static void TearDownTestSuite()
    {
        delete s_manager;
        s_manager = nullptr;
    }

    struct CPeer
    {
        std::string subject, issuer, serial;
        ByteVector issuerDer, serialBytes, pkcs12;
    };

    static CPeer Peer(const std::string& cn, bool includeAuthority, const PointInTime& notBefore,
                      const PointInTime& notAfter, const std::vector<std::string>& hosts = {"h.example"})
    {
        CPeer peer;
        s_manager->CreatePeerCertificate(kAuthorityPassword, s_pkcs12, hosts, cn, "", "Brix", "", "", "DE",
                                         notBefore, notAfter, kPeerPassword, true, includeAuthority, true,
                                         peer.subject, peer.issuer, peer.serial, peer.issuerDer,
                                         peer.serialBytes, peer.pkcs12);
        return peer;
    }

    struct CInfo
    {
        ByteString der;
        std::string subject, issuer, serial, alternativeNames = "untouched";
        PointInTime notBefore, notAfter;
        std::vector<ByteString> chain;
        bool sha1 = false;
    };

    static CInfo Info(const ByteString& pkcs12, const std::string& password)
    {
        CInfo info;
        s_manager->GetPkcs12CertificateInfo(pkcs12, password, info.der, info.subject, info.issuer,
                                            info.serial, info.alternativeNames, info.notBefore, info.notAfter,
                                            info.chain, info.sha1);
        return info;
    }

    static constexpr const char* kAuthorityPassword = "authority secret";
    static constexpr const char* kPeerPassword = "peer secret";
    static CCertificationAuthorityManager* s_manager;
    static PointInTime s_notBefore, s_notAfter;
    static std::string s_subject;
    static ByteVector s_pkcs12, s_der;

    Brix::Testing::CTempDirectory m_dir;
};

CCertificationAuthorityManager* CertificationAuthorityManagerTest::s_manager = nullptr;
PointInTime CertificationAuthorityManagerTest::s_notBefore;
PointInTime CertificationAuthorityManagerTest::s_notAfter;
std::string CertificationAuthorityManagerTest::s_subject;
ByteVector CertificationAuthorityManagerTest::s_pkcs12;
ByteVector CertificationAuthorityManagerTest::s_der;

TEST_F(CertificationAuthorityManagerTest, AuthorityCertificateHasTheProfile)
{
    EXPECT_EQ(s_subject, "CN=Brix Test CA;OU=Unit;O=Brix;L=Town;S=State;C=DE;");
    const std::string path = m_dir.Write("ca.der", Text(s_der));
    const CToolRun run = RunTool("openssl x509 -inform DER -noout -text -in " + path);
    ASSERT_EQ(run.status, 0) << run.output;
    for (const char* expected :
         {"Public-Key: (3072 bit)", "Exponent: 65537", "Signature Algorithm: sha256WithRSAEncryption",
          "X509v3 Basic Constraints: critical\n                CA:TRUE",
          "X509v3 Key Usage: critical\n                Certificate Sign, CRL Sign",
          "X509v3 Subject Key Identifier", "X509v3 Authority Key Identifier", "Version: 3"})
    {
        EXPECT_NE(run.output.find(expected), std::string::npos) << expected << "\n" << run.output;
    }

    std::string subject, issuer, serial, alternativeNames = "untouched";
    PointInTime notBefore, notAfter;
    s_manager->ParseDerCertificate(Text(s_der), subject, issuer, serial, alternativeNames, notBefore,
                                   notAfter);
    EXPECT_EQ(subject, s_subject);
    EXPECT_EQ(issuer, s_subject);
    ASSERT_EQ(serial.size(), 36u);
    EXPECT_EQ(serial.substr(0, 2), "01");
    EXPECT_EQ(serial.substr(34), "01");
    EXPECT_EQ(serial[14], '4') << "the UUID's version nibble";
    EXPECT_EQ(alternativeNames, "untouched") << "no alternative name extension";
    EXPECT_EQ(notBefore, s_notBefore);
    EXPECT_EQ(notAfter, s_notAfter);
}

TEST_F(CertificationAuthorityManagerTest, Pkcs12FormsFollowTheAlgorithmsFlag)
{
    const struct
    {
        bool defaultAlgorithms;
        const char* toolOption;
        std::vector<const char*> expected;
    } cases[] = {
        {true, "", {"MAC: sha256, Iteration 2048", "PBES2, PBKDF2, AES-256-CBC, Iteration 2048"}},
        {false,
         "-legacy",
         {"MAC: sha1, Iteration 1", "pbeWithSHA1And40BitRC2-CBC, Iteration 2048",
          "pbeWithSHA1And3-KeyTripleDES-CBC, Iteration 2048"}},
    };
    for (const auto& c : cases)
    {
        std::string subject;
        ByteVector pkcs12, der;
        s_manager->CreateCertificationAuthority("Form CA", "", "", "", "", "", Now(), Now() + hours(1), "pw",
                                                c.defaultAlgorithms, subject, pkcs12, der);
        EXPECT_EQ(subject, "CN=Form CA;");
        const std::string path =
            m_dir.Write(c.defaultAlgorithms ? "default.p12" : "legacy.p12", Text(pkcs12));
        const CToolRun run = RunTool(std::string("openssl pkcs12 -info -noout -passin pass:pw ") +
                                     c.toolOption + " -in " + path);
        ASSERT_EQ(run.status, 0) << run.output;
        for (const char* expected : c.expected)
        {
            EXPECT_NE(run.output.find(expected), std::string::npos) << expected << "\n" << run.output;
        }
        const CInfo info = Info(Text(pkcs12), "pw");
        EXPECT_EQ(info.der, Text(der));
        EXPECT_FALSE(info.sha1);
    }
}

TEST_F(CertificationAuthorityManagerTest, PeerCertificateVerifiesAgainstItsAuthority)
{
    const CPeer peer = Peer("agent 17", true, Now() - hours(1), Now() + hours(24),
                            {"h.example", "127.0.0.1", "::1", "10.0.1"});
    EXPECT_EQ(peer.subject, "CN=agent 17;O=Brix;C=DE;");
    EXPECT_EQ(peer.issuer, s_subject);
    ASSERT_EQ(peer.serialBytes.size(), 18u);
    EXPECT_EQ(peer.serialBytes.front(), 0x01);
    EXPECT_EQ(peer.serialBytes.back(), 0x01);
    ASSERT_EQ(peer.serial.size(), 36u);
    EXPECT_EQ(peer.serial.substr(0, 2), "01");
    EXPECT_EQ(peer.serial.substr(34), "01");
    EXPECT_FALSE(peer.issuerDer.empty());

    const CInfo info = Info(Text(peer.pkcs12), kPeerPassword);
    EXPECT_EQ(info.subject, peer.subject);
    EXPECT_EQ(info.issuer, s_subject);
    EXPECT_EQ(info.serial, peer.serial);
    EXPECT_EQ(info.alternativeNames,
              "DNS:h.example, IP Address:127.0.0.1, IP Address:0:0:0:0:0:0:0:1, "
              "DNS:10.0.1");
    ASSERT_EQ(info.chain.size(), 1u);
    EXPECT_EQ(info.chain[0], Text(s_der));

    const std::string ca = m_dir.Write("ca.der", Text(s_der));
    const std::string leaf = m_dir.Write("peer.der", info.der);
    const std::string dir = m_dir.Path().string();
    const CToolRun run = RunTool("openssl x509 -inform DER -in " + ca + " -out " + dir +
                                 "/ca.pem && openssl x509 -inform DER -in " + leaf + " -out " + dir +
                                 "/peer.pem && openssl verify -CAfile " + dir + "/ca.pem " + dir +
                                 "/peer.pem && openssl x509 -noout -text -in " + dir + "/peer.pem");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("peer.pem: OK"), std::string::npos) << run.output;
    EXPECT_NE(
        run.output.find("X509v3 Extended Key Usage: critical\n                TLS Web Server Authentication"),
        std::string::npos)
        << run.output;

    const CPeer second = Peer("server", false, Now() - hours(1), Now() + hours(24));
    EXPECT_NE(second.serial, peer.serial);
    EXPECT_TRUE(Info(Text(second.pkcs12), kPeerPassword).chain.empty());
}

TEST_F(CertificationAuthorityManagerTest, PeerValidityIsBoundedByTheAuthority)
{
    const CPeer last = Peer("proxy", false, s_notBefore, s_notAfter);
    const CInfo info = Info(Text(last.pkcs12), kPeerPassword);
    EXPECT_EQ(info.notBefore, s_notBefore);
    EXPECT_EQ(info.notAfter, s_notAfter - seconds(1)) << "moved one second before the authority's end";

    const std::string notCovered =
        "CreatePeerCertificate: Peer certificate validity is not fully covered by certification authority "
        "validity";
    const struct
    {
        const char* name;
        std::string cn;
        PointInTime notBefore, notAfter;
        std::string message;
    } cases[] = {
        {"ends after the authority", "agent", s_notBefore, s_notAfter + seconds(1), notCovered},
        {"starts before the authority", "agent", s_notBefore - seconds(1), s_notAfter - hours(1), notCovered},
        {"ambiguous common name", "Agent-PROXY", s_notBefore, s_notAfter - hours(1),
         "CreatePeerCertificate: Certificate common name contains ambiguous product string"},
    };
    for (const auto& c : cases)
    {
        try
        {
            Peer(c.cn, false, c.notBefore, c.notAfter);
            ADD_FAILURE() << c.name << ": no error";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_EQ(std::string(error.what()), c.message) << c.name;
        }
    }
}

TEST_F(CertificationAuthorityManagerTest, PeerRefusesUnusableAuthorities)
{
    ByteVector selfSigned, selfSignedDer;
    s_manager->CreateSelfSignedCertificate({"h.example"}, "self", "", "", "", "", "", Now() - hours(1),
                                           Now() + hours(1), "pw", true, selfSigned, selfSignedDer);
    const struct
    {
        const char* name;
        std::string password;
        ByteVector pkcs12;
        std::string message;
    } cases[] = {
        {"no keyCertSign", "pw", selfSigned,
         "CreatePeerCertificate:  Certificate can not be used to sign another certificate"},
        {"empty file", kAuthorityPassword, {}, "ParsePkcs12: Could not proccess empty data"},
        {"not a PKCS#12 file",
         kAuthorityPassword,
         {1, 2, 3},
         "ParsePkcs12: Could not read certificate data to internal structure"},
        // After a decoding failure that left its code on the error queue.
        {"wrong password", "wrong", s_pkcs12, "ParsePkcs12: Invalid password"},
    };
    for (const auto& c : cases)
    {
        std::string subject, issuer, serial;
        ByteVector issuerDer, serialBytes, pkcs12;
        try
        {
            s_manager->CreatePeerCertificate(c.password, c.pkcs12, {"h"}, "agent", "", "", "", "", "", Now(),
                                             Now() + hours(1), "pw", true, false, false, subject, issuer,
                                             serial, issuerDer, serialBytes, pkcs12);
            ADD_FAILURE() << c.name << ": no error";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_EQ(std::string(error.what()), c.message) << c.name;
        }
        EXPECT_TRUE(serialBytes.empty()) << c.name << ": refused before a certificate was made";
    }
}

TEST_F(CertificationAuthorityManagerTest, SignatureIsByteReversedAndVerifies)
{
    const ByteString data = "message to sign";
    for (const bool sha256 : {true, false})
    {
        ByteString signature, der;
        std::string issuer;
        s_manager->SignMessage(Text(s_pkcs12), kAuthorityPassword, data, sha256, signature, der, issuer);
        EXPECT_EQ(signature.size(), 384u);
        EXPECT_EQ(der, Text(s_der));
        EXPECT_EQ(issuer, s_subject);

        EXPECT_NO_THROW(s_manager->VerifySignature(data, der, signature, sha256));
        const std::string notTrusted = "VerifySignature: Failed to verify key (not trusted)";
        const ByteString standardOrder(signature.rbegin(), signature.rend());
        for (const auto& [name, text, sig, flag] :
             {std::tuple{"standard byte order", data, standardOrder, sha256},
              std::tuple{"other digest", data, signature, !sha256},
              std::tuple{"other data", ByteString("message to sigN"), signature, sha256}})
        {
            try
            {
                s_manager->VerifySignature(text, der, sig, flag);
                ADD_FAILURE() << name << ": verified";
            }
            catch (const std::runtime_error& error)
            {
                EXPECT_EQ(std::string(error.what()), notTrusted) << name;
            }
        }
        if (sha256)
        {
            const std::string dir = m_dir.Path().string();
            m_dir.Write("data", data);
            m_dir.Write("signature", standardOrder);
            m_dir.Write("ca.der", der);
            const CToolRun run = RunTool("openssl x509 -inform DER -in " + dir + "/ca.der -noout -pubkey > " +
                                         dir + "/public.pem && openssl dgst -sha256 -verify " + dir +
                                         "/public.pem -signature " + dir + "/signature " + dir + "/data");
            EXPECT_EQ(run.status, 0) << run.output;
            EXPECT_NE(run.output.find("Verified OK"), std::string::npos) << run.output;
        }
    }
}

TEST_F(CertificationAuthorityManagerTest, VerifySignatureRefusesBadCertificates)
{
    const struct
    {
        ByteString certificate;
        const char* message;
    } cases[] = {
        {"", "VerifySignature: Cannot process empty certificate"},
        {"not a certificate", "VerifySignature: Failed to parse certificate"},
    };
    for (const auto& c : cases)
    {
        try
        {
            s_manager->VerifySignature("data", c.certificate, "signature", true);
            ADD_FAILURE() << c.message;
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST_F(CertificationAuthorityManagerTest, ReadsFilesMadeByTheTool)
{
    const std::string dir = m_dir.Path().string();
    const CToolRun made =
        RunTool("cd " + dir +
                " && openssl req -x509 -newkey rsa:2048 -nodes -sha1 -keyout key.pem -out cert.pem -days 2"
                " -subj '/C=DE/ST=Bavaria/O=Brix Org/CN=tool name' -set_serial 0x0aff 2>/dev/null"
                " && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca1.key -out ca1.pem -days 2 -subj "
                "/CN=one 2>/dev/null"
                " && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca2.key -out ca2.pem -days 2 -subj "
                "/CN=two 2>/dev/null"
                " && cat ca1.pem ca2.pem > chain.pem"
                " && openssl pkcs12 -export -passout pass:pw -inkey key.pem -in cert.pem -certfile chain.pem "
                "-out tool.p12");
    ASSERT_EQ(made.status, 0) << made.output;
    std::ifstream file(dir + "/tool.p12", std::ios::binary);
    const ByteString pkcs12{std::istreambuf_iterator<char>(file), {}};

    const CInfo info = Info(pkcs12, "pw");
    EXPECT_EQ(info.subject, "C=DE;S=Bavaria;O=Brix Org;CN=tool name;");
    EXPECT_EQ(info.serial, "0aff");
    EXPECT_TRUE(info.sha1);
    EXPECT_EQ(info.alternativeNames, "untouched");
    EXPECT_EQ(info.chain.size(), 2u);

    try
    {
        Info(pkcs12, "wrong");
        ADD_FAILURE() << "opened with a wrong password";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "ParsePkcs12: Invalid password");
    }
}

TEST_F(CertificationAuthorityManagerTest, CertificateRequestCarriesTheKeyAndSubject)
{
    std::string subject;
    ByteVector request, key;
    s_manager->CreateCertificateRequest("req", "", "Brix", "", "", "DE", "", subject, request, key, 2048);
    EXPECT_EQ(subject, "CN=req;O=Brix;C=DE;");
    EXPECT_EQ(Text(key).rfind("-----BEGIN RSA PRIVATE KEY-----", 0), 0u);
    const std::string path = m_dir.Write("request.der", Text(request));
    const CToolRun run = RunTool("openssl req -inform DER -noout -text -verify -in " + path);
    ASSERT_EQ(run.status, 0) << run.output;
    for (const char* expected : {"Public-Key: (2048 bit)", "Version: 1 (0x0)",
                                 "Subject: CN = req, O = Brix, C = DE", "sha256WithRSAEncryption"})
    {
        EXPECT_NE(run.output.find(expected), std::string::npos) << expected << "\n" << run.output;
    }
}

TEST_F(CertificationAuthorityManagerTest, PemHelpers)
{
    const std::string dir = m_dir.Path().string();
    const std::string ca = m_dir.Write("ca.der", Text(s_der));
    ASSERT_EQ(RunTool("openssl x509 -inform DER -in " + ca + " -out " + dir + "/ca.pem").status, 0);
    std::ifstream file(dir + "/ca.pem");
    const std::string pem{std::istreambuf_iterator<char>(file), {}};

    const struct
    {
        const char* name;
        std::string text;
        bool isCertificate;
    } cases[] = {
        {"one certificate", pem, true},
        {"two certificates", pem + pem, false},
        {"certificate and key", pem + "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n",
         false},
        {"public key only", "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n", false},
        {"empty", "", false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(s_manager->IsPemCertificate(c.text), c.isCertificate) << c.name;
    }
    EXPECT_EQ(
        s_manager->ConvertPemToDer(pem + "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"),
        Text(s_der));
    EXPECT_TRUE(s_manager->ConvertPemToDer("no certificate").empty());

    std::vector<ByteString> chain{"a", "b", "c"};
    s_manager->FillCertificateChain(chain);
    EXPECT_TRUE(chain.empty());
    const auto version = s_manager->GetCryptoLibraryVersion();
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(version->rfind("OpenSSL ", 0), 0u);
}

TEST(CertificateTime, ConvertsToSecondsSinceTheEpoch)
{
    ASN1_TIME* time = ASN1_TIME_set(nullptr, 946'684'800);
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(CUnixCertificationAuthorityManager::ConvertAsn1Time(time),
              boost::posix_time::ptime(boost::gregorian::date(2000, 1, 1)));
    ASN1_STRING_free(time);
}

}  // namespace
