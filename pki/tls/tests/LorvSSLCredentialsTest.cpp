#include <gtest/gtest.h>

#include <string>

#include "infrastructure/net/testing/TestCertificates.h"
#include "pki/tls/LorvLSSLAnonymousCredentials.h"
#include "pki/tls/LorvSSLCredentials.h"
#include "pki/tls/testing/TestTlsProvider.h"

namespace
{

using namespace Products::Common::Brix::SSLStream;

constexpr std::int32_t kPem = 1;

CLorvSSLCertificate ServerCertificate()
{
    return CLorvSSLCertificate(Brix::Testing::ReadCertificateFile("server.pem"), kPem,
                               Brix::Testing::ReadCertificateFile("server.key"), kPem, L"");
}

TEST(LorvSSLCredentialsTest, InitialisesOnceAndMakesSessionsForStreams)
{
    auto provider = Brix::Testing::MakeStandInTlsProvider();
    CLorvSSLCredentials credentials;
    EXPECT_FALSE(credentials.IsInitialized());
    CLorvSSLStreamState state;
    // Asking before initialisation yields 205 as a returned code, not an exception.
    EXPECT_EQ(credentials.CreateServerContext(state, {}).value(), 205);

    const auto certificate = ServerCertificate();
    EXPECT_EQ(
        credentials
            .Initialize(provider->GetInstance(), certificate, nullptr, "QuorReplicationStandardSecurity")
            .value(),
        0);
    EXPECT_TRUE(credentials.IsInitialized());
    // A second initialisation is refused and keeps the first credential.
    const CLorvSSLCertificate broken("not a certificate", kPem, "not a key", kPem, L"");
    // Unusable material is passed on purpose: had it replaced the first credential, the server
    // context below could not succeed.
    const auto again = credentials.Initialize(provider->GetInstance(), broken, nullptr, "");
    EXPECT_EQ(again.value(), 200);
    EXPECT_EQ(again.message(), "Internal error in the underlying implementations");
    EXPECT_TRUE(credentials.IsInitialized());

    // The state refused with 205 above is reused, so an early refusal must not spoil it for a
    // later attempt.
    EXPECT_EQ(credentials.CreateServerContext(state, {}).value(), 0);
    EXPECT_NE(state.Session(), nullptr);
}

TEST(LorvSSLCredentialsTest, AFailedInitialisationLeavesTheCredentialsUnusable)
{
    auto provider = Brix::Testing::MakeStandInTlsProvider();
    CLorvSSLCredentials credentials;
    const CLorvSSLCertificate broken("not a certificate", kPem, "not a key", kPem, L"");
    // Just a non-zero result is required, so the exact failure code may change without breaking
    // this test.
    EXPECT_NE(credentials.Initialize(provider->GetInstance(), broken, nullptr, "").value(), 0);
    EXPECT_FALSE(credentials.IsInitialized());
}

TEST(LorvSSLCredentialsTest, AnonymousCredentialsServeClientsOnly)
{
    auto provider = Brix::Testing::MakeStandInTlsProvider();
    CLorvLSSLAnonymousCredentials credentials;
    EXPECT_FALSE(credentials.IsInitialized());
    credentials.Initialize(provider->GetInstance(), nullptr);
    EXPECT_TRUE(credentials.IsInitialized());
    CLorvSSLStreamState state;
    // The credentials are initialised by now, so 201 refuses the server role itself, unlike the
    // 205 for missing initialisation.
    const auto refused = credentials.CreateServerContext(state, {});
    EXPECT_EQ(refused.value(), 201);
    // The refusal must leave no session behind; this also proves that the one found at the end
    // came from the client call.
    EXPECT_EQ(state.Session(), nullptr);
    EXPECT_EQ(credentials.CreateClientContext(state, {"localhost", nullptr}).value(), 0);
    EXPECT_NE(state.Session(), nullptr);
}

}  // namespace
