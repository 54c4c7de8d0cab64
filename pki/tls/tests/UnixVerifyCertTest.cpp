/*
 * Feeds certificate blobs and host names to the verifier and compares both outputs, the result
 * code and the status bits. The suite set-up makes the files and points the OpenSSL lookup
 * variables at them before the verifier is created. Each case runs twice, with and without a place
 * for the status, and must give the same result.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "pki/chain/X509Chain.h"
#include "pki/tls/UnixVerifyCert.h"
#include "pki/tls/tests/ScriptedFiles.h"

namespace
{

using Brix::Common::Library::CertVerification::UnixVerifyCert;

/// Authorities, leaves and a CRL made by the openssl tool; the trust file
/// (both authorities and the CRL) is found through SSL_CERT_FILE.
class UnixVerifyCertTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Both lookup variables lead into the fixture directory, so the machine's own authorities
        // do not take part in the default OpenSSL lookup.
        s_files = new Brix::Testing::CScriptedFiles(BRIX_MAKE_VERIFY_CERTS);
        ::setenv("SSL_CERT_FILE", (s_files->Path() / "trust.pem").c_str(), 1);
        ::setenv("SSL_CERT_DIR", s_files->Path().c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        delete s_files;
        ::unsetenv("SSL_CERT_FILE");
        ::unsetenv("SSL_CERT_DIR");
    }

    static std::string Blob(const std::string& name) { return s_files->Read(name); }

    static Brix::Testing::CScriptedFiles* s_files;
};

Brix::Testing::CScriptedFiles* UnixVerifyCertTest::s_files = nullptr;

TEST_F(UnixVerifyCertTest, TranslatesTheLibraryVerdict)
{
    using namespace Brix::Pki;
    const std::string good = Blob("good.blob");
    // The garbage case passes its length, 7, because the literal holds zero bytes at which a plain
    // C string would end. Dropping the last byte of good.blob leaves the record longer than what
    // remains.
    const struct
    {
        const char* name;
        std::string blob;
        std::string host;
        int result;
        // Needed beside the result: a wrong name and a revoked leaf both give LVT_Invalid, but set
        // X509CSF_InvalidBasicConstraints and X509CSF_PartialChain respectively.
        std::uint32_t status;
    } cases[] = {
        {"empty blob", "", "h.example", LVT_CertificateNotFound, X509CSF_PartialChain},
        {"three bytes", good.substr(0, 3), "h.example", LVT_CertificateNotFound, X509CSF_PartialChain},
        {"record longer than the blob", good.substr(0, good.size() - 1), "h.example", LVT_CertificateNotFound,
         X509CSF_PartialChain},
        {"issuer without a CRL", good, "h.example", LVT_Trusted, 0},
        {"leaf followed by garbage", good + std::string("\x03\x00\x00\x00xyz", 7), "h.example", LVT_Trusted,
         0},
        {"https prefix dropped", good, "https://h.example", LVT_Trusted, 0},
        {"prefix compared case-sensitively", good, "HTTPS://h.example", LVT_Invalid,
         X509CSF_InvalidBasicConstraints},
        {"no host checks no name", good, "", LVT_Trusted, 0},
        {"name mismatch", good, "other.example", LVT_Invalid, X509CSF_InvalidBasicConstraints},
        {"issuer with a CRL, not revoked", Blob("valid.blob"), "h.example", LVT_Trusted, 0},
        {"revoked by the CRL", Blob("revoked.blob"), "h.example", LVT_Invalid, X509CSF_PartialChain},
        {"expired", Blob("expired.blob"), "h.example", LVT_CertificateIsntValidNow_Expirated,
         X509CSF_NotTimeValid},
        {"self-signed", Blob("self.blob"), "h.example", LVT_NotTrustedRoot, X509CSF_UntrustedRoot},
    };
    // One verifier serves all cases, so a refused blob must not affect the next.
    const UnixVerifyCert verifier;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::uint32_t status = 0x80000000;
        EXPECT_EQ(verifier.Verify(c.blob.data(), c.blob.size(), &status, c.host), c.result);
        // Bits are added to what the place held.
        EXPECT_EQ(status, 0x80000000 | c.status);
        EXPECT_EQ(verifier.Verify(c.blob.data(), c.blob.size(), nullptr, c.host), c.result);
    }
}

}  // namespace
