/*
 * Drives the TLS engine without sockets: a client and a server session live in one process, and
 * Move carries their bytes across through a memory buffer. Handshake alternates Move in both
 * directions until neither side has anything left to say, and HandshakeWith wraps that in creating
 * and freeing the sessions. The engine is initialized once for the suite. Trust locations and the
 * session cache are shared beyond a single session, so tests that touch them reset them at the
 * end.
 */
#include "infrastructure/net/TlsEngine.h"
#include "infrastructure/net/TlsVerifier.h"
#include "infrastructure/net/testing/TestCertificates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Brix::Testing::CertificateDirectory;
using Brix::Testing::ReadCertificateFile;

namespace
{
int TLS_HOOK_CALL AcceptAll(const void*, uint32_t, void* context, int)
{
    // The context is an optional counter: a test that passes an int learns how often the hook ran,
    // and null just accepts. Returning 0 lets the handshake go on.
    if (context)
        ++*static_cast<int*>(context);
    return 0;
}

int TLS_HOOK_CALL RejectAll(const void*, uint32_t, void*, int)
{
    // Any test using this hook expects the non-zero answer to come back from the handshake as
    // TLS_E_CERTIFICATE.
    return 1;
}

// Records the chain the hook was shown.
int TLS_HOOK_CALL RecordChain(const void* chain, uint32_t length, void* context, int)
{
    auto* out = static_cast<std::vector<unsigned char>*>(context);
    const auto* bytes = static_cast<const unsigned char*>(chain);
    // Copied into the test's vector so that it can be examined after the handshake. The length is
    // in bytes and covers the size prefix in front of the certificate as well.
    out->assign(bytes, bytes + length);
    return 0;
}

class TlsEngineTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(TlsInitializeDefault(), TLS_OK);
        CertificateDirectory();
    }

    // Builds a context from the files name.pem and name.key; the caller frees it. It serves for
    // client contexts too, when the client has a certificate to offer. A failure is recorded with
    // EXPECT, since ASSERT cannot be used in a function that returns a value, and the caller then
    // receives whatever the pointer holds.
    TlsContext* ServerContext(const std::string& name = "server",
                              uint32_t flags = 0x30 | TLS_FLAG_NO_DH_GENERATION)
    {
        const std::string certificate = ReadCertificateFile(name + ".pem");
        const std::string key = ReadCertificateFile(name + ".key");
        TlsContext* context = nullptr;
        EXPECT_EQ(TlsContextCreate(certificate.data(), static_cast<uint32_t>(certificate.size()),
                                   TLS_CERT_PEM, key.data(), static_cast<uint32_t>(key.size()), TLS_KEY_PEM,
                                   nullptr, nullptr, flags, &context),
                  TLS_OK);
        return context;
    }

    // Moves every waiting byte from one session to the other; the last feed result.
    static int Move(TlsSession* from, TlsSession* to)
    {
        // With nothing waiting the loop is skipped and the result is TLS_OK.
        int code = TLS_OK;
        std::vector<unsigned char> buffer(4096);
        while (TlsHasOutgoing(from) > 0)
        {
            // The length goes in as capacity and comes out as the count read, so it must be set
            // again on every pass; otherwise one short read would shrink all later ones.
            size_t length = buffer.size();
            EXPECT_EQ(TlsReadOutgoing(from, buffer.data(), &length), TLS_OK);
            code = TlsWriteIncoming(to, buffer.data(), length);
            // Needing more data is no failure here, because a chunk may end inside a record: 5000
            // waiting bytes travel as 4096 and then 904, and the first feed may be incomplete
            // until the second arrives.
            if (code != TLS_OK && code != TLS_E_NEED_MORE_DATA)
                return code;
        }
        return code;
    }

    // Runs the handshake to its end; the first failing feed result, else 0.
    static int Handshake(TlsSession* client, TlsSession* server)
    {
        EXPECT_EQ(TlsStartHandshake(server), TLS_OK);
        EXPECT_EQ(TlsStartHandshake(client), TLS_OK);
        // Waiting output keeps the loop going even when both handshakes are finished, so that last
        // messages still get delivered. Ten rounds bound an exchange that never settles; running
        // out of them also returns TLS_OK, so a test that needs proof of completion asks
        // TlsHandshakeInProgress itself.
        for (int round = 0; round < 10 && (TlsHandshakeInProgress(client) || TlsHandshakeInProgress(server) ||
                                           TlsHasOutgoing(client) || TlsHasOutgoing(server));
             ++round)
        {
            // The client moves first because its hello opens the exchange. A failing feed ends the
            // handshake at once, and its code is what the tests compare.
            int code = Move(client, server);
            if (code != TLS_OK && code != TLS_E_NEED_MORE_DATA)
                return code;
            code = Move(server, client);
            if (code != TLS_OK && code != TLS_E_NEED_MORE_DATA)
                return code;
        }
        return TLS_OK;
    }

    // A server with the named certificate and a client session for the host
    // with the given hook (0x30 protocols): the handshake's result.
    int HandshakeWith(const char* certificate, const char* host, TlsVerifyHook hook, void* hookContext)
    {
        TlsContext* serverContext = ServerContext(certificate);
        TlsSession* server = nullptr;
        TlsSession* client = nullptr;
        // Stays -1 when either session cannot be created, since no handshake runs then.
        int code = -1;
        if (TlsServerSessionCreate(serverContext, nullptr, nullptr, &server, nullptr) == TLS_OK &&
            TlsSessionCreate(host, nullptr, nullptr, nullptr, 0x30, hook, hookContext, &client, nullptr) ==
                TLS_OK)
            code = Handshake(client, server);
        // Reached on every path. If creating the server fails, the client is never attempted and
        // is still null here. Sessions go before the context they were made from.
        TlsSessionFree(client);
        TlsSessionFree(server);
        TlsContextFree(serverContext);
        return code;
    }

    static std::string ReadAll(TlsSession* session)
    {
        std::string text;
        // Long text comes out in pieces of at most 256 bytes, so 300 bytes take at least two
        // reads. The break on an error matters: pending bytes that cannot be read would otherwise
        // keep the loop running forever.
        while (TlsPendingPlaintext(session) > 0)
        {
            char buffer[256];
            size_t length = sizeof(buffer);
            if (TlsReadPlaintext(session, buffer, &length) != TLS_OK)
                break;
            text.append(buffer, length);
        }
        return text;
    }
};

TEST_F(TlsEngineTest, PolicyNamesAndProtocolBitsAreExclusive)
{
    TlsContext* context = nullptr;
    // A policy name together with protocol bits is refused, and so is neither of them; exactly one
    // must be given. An unknown name gets the same code.
    EXPECT_EQ(TlsContextCreateFromText("Default", 0x10, &context), TLS_E_INVALID_ARGUMENT);
    EXPECT_EQ(TlsContextCreateFromText(nullptr, 0, &context), TLS_E_INVALID_ARGUMENT);
    EXPECT_EQ(TlsContextCreateFromText("NoSuchPolicy", 0, &context), TLS_E_INVALID_ARGUMENT);
    // None of the refused calls stored a context, so there is nothing to free.
    EXPECT_EQ(context, nullptr);
    for (const char* name :
         {"Default", "QuorReplicationStandardSecurity", "QuorReplicationAdvancedSecurity_10_1"})
    {
        EXPECT_EQ(TlsContextCreateFromText(name, 0, &context), TLS_OK) << name;
        TlsContextFree(context);
        context = nullptr;
    }
    EXPECT_EQ(TlsContextCreateFromText(nullptr, 0x30, &context), TLS_OK);
    TlsContextFree(context);
}

// The byte 0xC3 as a signed char is -61, which widens to 0xFFFFFFC3, so the exclusive-or also
// flips the upper 24 bits. Reading it as unsigned would use 0x000000C3 and give a different hash
// for names outside ASCII.
TEST_F(TlsEngineTest, PolicyHashIsFnv1OverSignedBytes)
{
    EXPECT_EQ(TlsPolicyHash(""), 0x811C9DC5u);
    // One step by hand: multiply by the prime, then exclusive-or with 'a'.
    EXPECT_EQ(TlsPolicyHash("a"), (0x811C9DC5u * 16777619u) ^ 0x61u);
    // A byte above 0x7F is taken as a negative char.
    EXPECT_EQ(TlsPolicyHash("\xC3"), (0x811C9DC5u * 16777619u) ^ 0xFFFFFFC3u);
}

TEST_F(TlsEngineTest, ClientSessionWithContextOfOtherFlagsIsRefused)
{
    TlsContext* context = nullptr;
    ASSERT_EQ(TlsContextCreateFromText(nullptr, 0x30, &context), TLS_OK);
    TlsSession* session = nullptr;
    // Starts at -1 so that the 0 expected below proves the call wrote it, even though the call
    // failed.
    int detail = -1;
    EXPECT_EQ(
        TlsSessionCreate("localhost", nullptr, context, nullptr, 0x10, nullptr, nullptr, &session, &detail),
        TLS_E_FLAGS_DIFFER);
    EXPECT_EQ(session, nullptr);
    EXPECT_EQ(detail, 0);
    // No context is passed, so the refusal cannot come from differing flags; it is the flag value
    // itself that is not supported.
    EXPECT_EQ(
        TlsSessionCreate("localhost", nullptr, nullptr, nullptr, 0x210, nullptr, nullptr, &session, nullptr),
        TLS_E_NOT_SUPPORTED);
    TlsContextFree(context);
}

TEST_F(TlsEngineTest, StartingAClientHandshakeLeavesTheClientHelloWaiting)
{
    TlsSession* session = nullptr;
    ASSERT_EQ(
        TlsSessionCreate("localhost", nullptr, nullptr, nullptr, 0x30, nullptr, nullptr, &session, nullptr),
        TLS_OK);
    EXPECT_EQ(TlsStartHandshake(session), TLS_OK);
    // The client speaks first, so its opening message is produced without any input from a peer,
    // and the handshake stays in progress until an answer is fed in.
    EXPECT_GT(TlsHasOutgoing(session), 0u);
    EXPECT_TRUE(TlsHandshakeInProgress(session));
    TlsSessionFree(session);
}

TEST_F(TlsEngineTest, ServerWithoutCertificateIsRefused)
{
    TlsContext* context = nullptr;
    ASSERT_EQ(TlsContextCreateFromText(nullptr, 0x30, &context), TLS_OK);
    TlsSession* session = nullptr;
    // A context that holds no certificate and no context at all are reported alike.
    EXPECT_EQ(TlsServerSessionCreate(context, nullptr, nullptr, &session, nullptr), TLS_E_NO_CERTIFICATE);
    EXPECT_EQ(TlsServerSessionCreate(nullptr, nullptr, nullptr, &session, nullptr), TLS_E_NO_CERTIFICATE);
    TlsContextFree(context);
}

TEST_F(TlsEngineTest, CredentialsOfUnknownKindOrDamagedAreRejected)
{
    const std::string certificate = ReadCertificateFile("server.pem");
    TlsContext* context = nullptr;
    // Valid PEM data under an unknown kind: here 7 is the kind. In the next call 7 is the byte
    // length of "garbage", whose kind is right but whose content does not parse.
    EXPECT_EQ(TlsContextCreate(certificate.data(), static_cast<uint32_t>(certificate.size()), 7, nullptr, 0,
                               0, nullptr, nullptr, 0x30, &context),
              TLS_E_CERTIFICATE);
    EXPECT_EQ(TlsContextCreate("garbage", 7, TLS_CERT_PEM, nullptr, 0, 0, nullptr, nullptr, 0x30, &context),
              TLS_E_CERTIFICATE);
    // Missing data is an argument error rather than a certificate error. The same goes for the
    // call after it, which names a key kind without supplying a key.
    EXPECT_EQ(TlsContextCreate(nullptr, 0, TLS_CERT_PEM, nullptr, 0, 0, nullptr, nullptr, 0x30, &context),
              TLS_E_INVALID_ARGUMENT);
    EXPECT_EQ(TlsContextCreate(certificate.data(), static_cast<uint32_t>(certificate.size()), TLS_CERT_PEM,
                               nullptr, 0, TLS_KEY_PEM, nullptr, nullptr, 0x30, &context),
              TLS_E_INVALID_ARGUMENT);
    EXPECT_EQ(context, nullptr);
}

TEST_F(TlsEngineTest, HandshakeRecordsAndPeerCertificate)
{
    // One protocol bit at a time, so that each is negotiated by itself instead of the handshake
    // settling on one of the two.
    for (uint32_t protocols : {0x10u, 0x20u})
    {
        SCOPED_TRACE(protocols);
        TlsContext* serverContext = ServerContext();
        TlsSession* server = nullptr;
        ASSERT_EQ(TlsServerSessionCreate(serverContext, nullptr, nullptr, &server, nullptr), TLS_OK);
        std::vector<unsigned char> chain;
        TlsSession* client = nullptr;
        ASSERT_EQ(TlsSessionCreate("localhost", nullptr, nullptr, nullptr, protocols, RecordChain, &chain,
                                   &client, nullptr),
                  TLS_OK);
        ASSERT_EQ(Handshake(client, server), TLS_OK);
        EXPECT_FALSE(TlsHandshakeInProgress(client));
        EXPECT_FALSE(TlsHandshakeInProgress(server));
        ASSERT_GT(chain.size(), 4u);
        // Each certificate in the chain follows a four-byte length, lowest byte first: 2C 03 00 00
        // means 0x32C, or 812 bytes, and a chain of just that certificate measures 816.
        const uint32_t first = chain[0] | (chain[1] << 8) | (chain[2] << 16) | (chain[3] << 24);
        EXPECT_EQ(first + 4, chain.size());  // only the leaf was sent

        // The peer certificate: size first, then one byte short, then whole.
        size_t length = 0;
        // A null buffer with length 0 is a size query: it succeeds and stores the size needed.
        EXPECT_EQ(TlsGetProperty(client, TLS_PROPERTY_PEER_CERTIFICATE, nullptr, &length), TLS_OK);
        EXPECT_EQ(length, first);
        std::vector<unsigned char> der(length);
        size_t shorter = length - 1;
        EXPECT_EQ(TlsGetProperty(client, TLS_PROPERTY_PEER_CERTIFICATE, der.data(), &shorter),
                  TLS_E_BUFFER_TOO_SMALL);
        // The failed call replaces the short length with the full one, so a caller can allocate
        // again and retry.
        EXPECT_EQ(shorter, first);
        EXPECT_EQ(TlsGetProperty(client, TLS_PROPERTY_PEER_CERTIFICATE, der.data(), &length), TLS_OK);
        // Skipping the prefix, the hook saw the same bytes that the property returns.
        EXPECT_TRUE(std::equal(der.begin(), der.end(), chain.begin() + 4));
        size_t none = 1;
        EXPECT_EQ(TlsGetProperty(client, 12, der.data(), &none), TLS_E_INVALID_ARGUMENT);

        // A record fed in two halves: 209 first, then the plaintext.
        const std::string hello = "hello through memory";
        ASSERT_EQ(TlsWritePlaintext(client, hello.data(), hello.size()), TLS_OK);
        // Handshake drained the client's output, so what waits now comes from this one write, and
        // a buffer of that size takes it in a single read.
        std::vector<unsigned char> record(TlsHasOutgoing(client));
        size_t recordLength = record.size();
        ASSERT_EQ(TlsReadOutgoing(client, record.data(), &recordLength), TLS_OK);
        EXPECT_EQ(TlsWriteIncoming(server, record.data(), recordLength / 2), TLS_E_NEED_MORE_DATA);
        // Taking the remainder instead of a second half keeps an odd length whole: 43 bytes split
        // into 21 and 22.
        EXPECT_EQ(TlsWriteIncoming(server, record.data() + recordLength / 2, recordLength - recordLength / 2),
                  TLS_OK);
        EXPECT_EQ(TlsPendingPlaintext(server), hello.size());
        EXPECT_EQ(ReadAll(server), hello);

        // Close-notify reaches the peer.
        EXPECT_EQ(TlsSendCloseNotify(server), TLS_OK);
        Move(server, client);
        EXPECT_TRUE(TlsPeerClosed(client));
        TlsSessionFree(client);
        TlsSessionFree(server);
        TlsContextFree(serverContext);
    }
}

TEST_F(TlsEngineTest, RejectingHookFailsTheHandshakeWithCertificateCode)
{
    TlsContext* serverContext = ServerContext();
    TlsSession* server = nullptr;
    ASSERT_EQ(TlsServerSessionCreate(serverContext, nullptr, nullptr, &server, nullptr), TLS_OK);
    TlsSession* client = nullptr;
    ASSERT_EQ(
        TlsSessionCreate("localhost", nullptr, nullptr, nullptr, 0x10, RejectAll, nullptr, &client, nullptr),
        TLS_OK);
    // The client runs the hook while it is fed the server's messages, so the code comes from the
    // move towards the client and Handshake passes it on unchanged.
    EXPECT_EQ(Handshake(client, server), TLS_E_CERTIFICATE);
    TlsSessionFree(client);
    TlsSessionFree(server);
    TlsContextFree(serverContext);
}

// A client session without a hook of its own verifies the server: its chain
// must lead to the trust store, the leaf must be issued for the session's
// server name and allow server authentication.
TEST_F(TlsEngineTest, SessionWithoutHookChecksTrustNameAndPurpose)
{
    // One handshake per row: trusted picks ca.pem or rogue.pem as the trust store, and accepted is
    // the expected outcome.
    struct Case
    {
        const char* certificate;
        const char* host;
        bool trusted;
        bool accepted;
    };
    // The server certificate passes by name and by IP address, and fails for another name, another
    // address or another trust store. A session without a server name is refused even though the
    // chain is trusted, as there is nothing to match the leaf against.
    const Case cases[] = {
        {"server", "localhost", true, true},      {"server", "127.0.0.1", true, true},
        {"server", "127.0.0.2", true, false},     {"server", "otherhost", true, false},
        {"wrong", "localhost", true, false},      {"stranger", "localhost", true, false},
        {"server", "localhost", false, false},    {"clientonly", "localhost", true, false},
        {"clientonly", "127.0.0.1", true, false}, {"server", nullptr, true, false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(std::string(test.certificate) + " " + (test.host ? test.host : "(no name)") +
                     (test.trusted ? " trusted" : " untrusted"));
        TlsSetTrustLocations(test.trusted ? (CertificateDirectory() + "/ca.pem").c_str()
                                          : (CertificateDirectory() + "/rogue.pem").c_str(),
                             nullptr);
        // The null hook is what selects the engine's own verification.
        EXPECT_EQ(HandshakeWith(test.certificate, test.host, nullptr, nullptr),
                  test.accepted ? TLS_OK : TLS_E_CERTIFICATE);
    }
    // The locations apply to later sessions as well, so the defaults return before another test
    // runs.
    TlsSetTrustLocations(nullptr, nullptr);
}

// The default verifier as a caller's own hook, with the name as its context,
// and the named opt-out that accepts any chain.
TEST_F(TlsEngineTest, DefaultVerifierAsHookAndTheNamedOptOut)
{
    struct Case
    {
        const char* certificate;
        TlsVerifyHook hook;
        bool accepted;
    };
    // The stranger and clientonly certificates appear under both hooks. That they connect with the
    // opt-out shows that their refusal comes from verification and not from unusable credentials.
    const Case cases[] = {
        {"server", TlsDefaultVerify, true},
        {"clientonly", TlsDefaultVerify, false},
        {"stranger", TlsDefaultVerify, false},
        {"stranger", TlsAcceptAnyCertificate, true},
        {"clientonly", TlsAcceptAnyCertificate, true},
    };
    TlsSetTrustLocations((CertificateDirectory() + "/ca.pem").c_str(), nullptr);
    for (const Case& test : cases)
    {
        SCOPED_TRACE(std::string(test.certificate) + (test.hook == TlsDefaultVerify ? " default" : " any"));
        // A writable array, because the hook context is a non-const pointer. It serves as both
        // server name and context, and it outlives the handshake.
        char host[] = "localhost";
        EXPECT_EQ(HandshakeWith(test.certificate, host, test.hook, host),
                  test.accepted ? TLS_OK : TLS_E_CERTIFICATE);
    }
    TlsSetTrustLocations(nullptr, nullptr);
}

TEST_F(TlsEngineTest, ClientCertificateRequestedByServerGoesToItsHook)
{
    // The server asks for a client certificate because of the request flag; its hook then judges
    // what the client sends.
    TlsContext* serverContext =
        ServerContext("server", 0x10 | TLS_FLAG_NO_DH_GENERATION | TLS_FLAG_REQUEST_CLIENT_CERTIFICATE);
    int seen = 0;
    TlsSession* server = nullptr;
    ASSERT_EQ(TlsServerSessionCreate(serverContext, AcceptAll, &seen, &server, nullptr), TLS_OK);
    // The client offers its own certificate through its context.
    TlsContext* clientContext = ServerContext("wrong", 0x10);
    TlsSession* client = nullptr;
    // The protocol flags must equal those of the client context, or the session is refused with
    // TLS_E_FLAGS_DIFFER. The client's hook gets no counter, so seen counts the server's calls
    // alone.
    ASSERT_EQ(TlsSessionCreate("localhost", nullptr, clientContext, nullptr, 0x10, AcceptAll, nullptr,
                               &client, nullptr),
              TLS_OK);
    EXPECT_EQ(Handshake(client, server), TLS_OK);
    EXPECT_EQ(seen, 1);
    TlsSessionFree(client);
    TlsSessionFree(server);
    TlsContextFree(clientContext);
    TlsContextFree(serverContext);
}

TEST_F(TlsEngineTest, CachedTicketIsHandedOutOnceForItsServerName)
{
    TlsContext* serverContext = ServerContext("server", 0x20 | TLS_FLAG_NO_DH_GENERATION);
    TlsContext* clientContext = nullptr;
    ASSERT_EQ(TlsContextCreateFromText(nullptr, 0x20 | TLS_FLAG_SESSION_CACHE, &clientContext), TLS_OK);
    // A resumed session is not verified again: the hook counts full handshakes.
    int verified = 0;
    // Each call makes fresh sessions on the two shared contexts, so whatever lets a later
    // connection resume comes from the cache. A failed ASSERT leaves just this lambda, not the
    // test.
    auto connect = [&](const char* name)
    {
        TlsSession* server = nullptr;
        ASSERT_EQ(TlsServerSessionCreate(serverContext, nullptr, nullptr, &server, nullptr), TLS_OK);
        TlsSession* client = nullptr;
        ASSERT_EQ(TlsSessionCreate(name, nullptr, clientContext, nullptr, 0x20 | TLS_FLAG_SESSION_CACHE,
                                   AcceptAll, &verified, &client, nullptr),
                  TLS_OK);
        ASSERT_EQ(Handshake(client, server), TLS_OK);
        // Tickets come after the handshake; a round of application data takes them in.
        const char ping[] = "x";
        // The server is the one that writes, because the client has to read in order to process
        // the tickets queued ahead of the data.
        TlsWritePlaintext(server, ping, 1);
        Move(server, client);
        EXPECT_EQ(ReadAll(client), "x");
        TlsSessionFree(client);
        TlsSessionFree(server);
    };
    connect("cache.test");
    EXPECT_EQ(verified, 1);
    connect("cache.test");
    EXPECT_EQ(verified, 1);  // resumed from the first connection's ticket
    connect("other.test");
    EXPECT_EQ(verified, 2);  // tickets are kept per server name
    // Empties the cache so that no ticket from this test can shorten a handshake in another.
    TlsSessionCacheClear();
    TlsContextFree(clientContext);
    TlsContextFree(serverContext);
}
}  // namespace
