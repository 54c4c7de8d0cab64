/*
 * Runs a TLS client and server against each other in one process without sockets: the encrypted
 * bytes waiting in one session are read out and fed to the other. Many calls give two results, the
 * service status and the engine's own code through a pointer. The fixture prepares the server from
 * test certificates, and a test that needs a client creates it. The handshake must finish before
 * application data is sent.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "infrastructure/net/TlsEngine.h"
#include "infrastructure/net/TlsVerifier.h"
#include "infrastructure/net/testing/TestCertificates.h"
#include "kernel/modhost/tests/ServiceCall.h"

namespace Brix::Kernel::ModuleHost
{
namespace
{

constexpr std::uint32_t kProtocols = 0x30;

/// Drives the TLS engine only through the host services, as a module does.
class TlsServicesTest : public ::testing::Test
{
protected:
    // The engine is initialised once, before any context or session is made.
    static void SetUpTestSuite()
    {
        std::int32_t code = -1;
        ASSERT_EQ(Service(1800, &code), 0u);
        EXPECT_EQ(code, 0);
    }
    void SetUp() override
    {
        // The trust setting belongs to no context or session, so TearDown resets it to keep it
        // from reaching later tests.
        TlsSetTrustLocations((Brix::Testing::CertificateDirectory() + "/ca.pem").c_str(), nullptr);
        const auto certificate = Brix::Testing::ReadCertificateFile("server.pem");
        const auto key = Brix::Testing::ReadCertificateFile("server.key");
        std::int32_t code = -1;
        ASSERT_EQ(
            Service(1804, certificate.data(), certificate.size(), TLS_CERT_PEM, key.data(), key.size(),
                    TLS_KEY_PEM, nullptr, nullptr, kProtocols | TLS_FLAG_NO_DH_GENERATION, &context, &code),
            0u);
        ASSERT_EQ(Service(1806, context, nullptr, nullptr, &server, &code), 0u);
    }
    void TearDown() override
    {
        // Sessions go before the context the server was made from. The client is still null in a
        // test that created none.
        Service(1808, client);
        Service(1808, server);
        Service(1805, context);
        TlsSetTrustLocations(nullptr, nullptr);
    }

    /// A client session for the host name with the default verification.
    std::uint32_t CreateClient(const std::u16string& host)
    {
        // The engine's code is dropped here; callers see only the service status.
        std::int32_t code = -1;
        return Service(1807, host.c_str(), nullptr, nullptr, nullptr, kProtocols, nullptr, nullptr, &client,
                       &code);
    }

    /// Moves every waiting encrypted byte from one session to the other; the
    /// engine's code of the last feed.
    static std::int32_t Move(void* from, void* to)
    {
        // Stays 0 when nothing is waiting, which Handshake takes as no error.
        std::int32_t code = 0;
        std::uint64_t waiting = 0;
        while (Service(1811, from, &waiting) == 0 && waiting > 0)
        {
            std::vector<char> bytes(waiting);
            // Holds the capacity going in and the bytes really read coming out; only that many are
            // passed on.
            std::size_t length = bytes.size();
            std::int32_t readCode = -1;
            EXPECT_EQ(Service(1814, from, bytes.data(), &length, &readCode), 0u);
            Service(1816, to, bytes.data(), length, &code);
        }
        return code;
    }

    /// Runs the handshake; the first code that is neither 0 nor "need more".
    std::int32_t Handshake()
    {
        std::int32_t code = 0;
        EXPECT_EQ(Service(1810, server, &code), 0u);
        EXPECT_EQ(Service(1810, client, &code), 0u);
        std::uint8_t clientBusy = 1;
        std::uint8_t serverBusy = 1;
        // Ten rounds bound the loop. Running out of rounds also returns 0, so a test that needs a
        // finished handshake checks the busy flag afterwards.
        for (int round = 0; round < 10 && (clientBusy != 0 || serverBusy != 0); ++round)
        {
            // The client goes first because its opening message is what the server waits for.
            for (auto [from, to] : {std::pair{client, server}, std::pair{server, client}})
            {
                code = Move(from, to);
                if (code != 0 && code != TLS_E_NEED_MORE_DATA)
                {
                    return code;
                }
            }
            Service(1809, client, &clientBusy);
            Service(1809, server, &serverBusy);
        }
        return 0;
    }

    void* context = nullptr;
    void* server = nullptr;
    void* client = nullptr;
};

TEST_F(TlsServicesTest, EngineStateAndTheUnsupportedOperation)
{
    std::uint8_t initialized = 0;
    ASSERT_EQ(Service(1802, &initialized), 0u);
    EXPECT_EQ(initialized, 1);
    EXPECT_EQ(Service(1802, nullptr), 7010u);
    std::int32_t code = 0;
    // The refusal is 7013 with or without a place for the engine's code.
    EXPECT_EQ(Service(1803, 0, &code), 7013u);
    EXPECT_EQ(code, 201);
    EXPECT_EQ(Service(1803, 0, nullptr), 7013u);
    for (const std::uint32_t code : {1809u, 1811u, 1812u, 1820u})
    {
        EXPECT_EQ(Service(code, server, nullptr), 7010u) << code;
    }
}

TEST_F(TlsServicesTest, HandshakeAndApplicationDataThroughTheServices)
{
    ASSERT_EQ(CreateClient(u"localhost"), 0u);
    std::int32_t code = -1;
    // Starts at 0, so the 1 shows that a new session counts as busy before any byte has moved.
    std::uint8_t busy = 0;
    ASSERT_EQ(Service(1809, client, &busy), 0u);
    EXPECT_EQ(busy, 1);
    ASSERT_EQ(Handshake(), 0);
    ASSERT_EQ(Service(1809, client, &busy), 0u);
    EXPECT_EQ(busy, 0);

    ASSERT_EQ(Service(1815, client, "hello", 5, &code), 0u);
    // The server has nothing pending until the encrypted bytes are carried over. The pending count
    // is of decrypted bytes, 5 for "hello".
    Move(client, server);
    std::uint64_t pending = 0;
    ASSERT_EQ(Service(1812, server, &pending), 0u);
    EXPECT_EQ(pending, 5u);
    char buffer[16];
    std::size_t length = sizeof(buffer);
    ASSERT_EQ(Service(1813, server, buffer, &length, &code), 0u);
    EXPECT_EQ(std::string(buffer, length), "hello");

    // A null buffer with size 0 only asks for the size needed.
    std::size_t size = 0;
    ASSERT_EQ(Service(1819, client, TLS_PROPERTY_PEER_CERTIFICATE, nullptr, &size, &code), 0u);
    EXPECT_GT(size, 100u);  // the server's certificate in DER

    // The closing message is also just waiting bytes, so the server notices it only after the
    // move.
    ASSERT_EQ(Service(1818, client, &code), 0u);
    Move(client, server);
    std::uint8_t closed = 0;
    ASSERT_EQ(Service(1820, server, &closed), 0u);
    EXPECT_EQ(closed, 1);
}

TEST_F(TlsServicesTest, ThePeerIsVerifiedByDefault)
{
    // The server's certificate names localhost only.
    ASSERT_EQ(CreateClient(u"other.example"), 0u);
    // Creating the client succeeds despite the wrong name; the mismatch appears only when the
    // certificate arrives during the handshake.
    EXPECT_EQ(Handshake(), TLS_E_CERTIFICATE);
}

}  // namespace
}  // namespace Brix::Kernel::ModuleHost
