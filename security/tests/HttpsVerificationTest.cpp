// The chain an HTTPS host presents, judged by the security module: a
// loopback HTTPS server serves a certificate of an authority the module made.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include "infrastructure/net/testing/TestServers.h"
#include "kernel/testing/LogCapture.h"
#include "kernel/testing/TempDirectory.h"
#include "security/tests/CertificateRequests.h"

namespace Brix::Testing
{
namespace
{

using Brix::Common::DataDefinition::Common::Product;

/// The chain the server on 127.0.0.1:`port` presents, as chain records (a
/// 32-bit little-endian length and one DER certificate, leaf first).
std::vector<std::uint8_t> PresentedChain(int port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Throwing here tells a server that cannot be reached apart from a handshake that failed,
    // which ends in an empty result instead.
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
        throw std::runtime_error("cannot connect to the HTTPS server");
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL* ssl = SSL_new(context);
    SSL_set_fd(ssl, socket);
    // The module judges the chain, not this client.
    SSL_set_verify(ssl, SSL_VERIFY_NONE, nullptr);
    std::vector<std::uint8_t> blob;
    // A failed handshake does not throw but leaves the blob empty, so the caller has to check for
    // that before using the chain.
    if (SSL_connect(ssl) == 1)
    {
        // On the client side this chain includes the server's own certificate, at index 0. The
        // pointer is borrowed from the connection, so it is not freed here and must not be used
        // after SSL_free. For a null chain sk_X509_num gives -1 and the loop does not run.
        STACK_OF(X509)* chain = SSL_get_peer_cert_chain(ssl);
        for (int i = 0; i < sk_X509_num(chain); ++i)
        {
            // A null pointer makes i2d_X509 allocate the buffer itself, which is why OPENSSL_free
            // has to follow once the bytes are copied.
            unsigned char* der = nullptr;
            const int length = i2d_X509(sk_X509_value(chain, i), &der);
            // Lowest byte first: a certificate of 1000 bytes, 0x3E8, gets the prefix E8 03 00 00.
            for (int shift = 0; shift < 32; shift += 8)
                blob.push_back(static_cast<std::uint8_t>((length >> shift) & 0xFF));
            blob.insert(blob.end(), der, der + length);
            OPENSSL_free(der);
        }
        SSL_shutdown(ssl);
    }
    // SSL_set_fd does not hand over the descriptor, so freeing the connection leaves it open and
    // it is closed separately below.
    SSL_free(ssl);
    SSL_CTX_free(context);
    ::close(socket);
    return blob;
}

TEST(HttpsVerificationTest, ChainsOfTheServersAuthoritiesAreValidForTheirHostsOnly)
{
    CLogCapture log;
    // Declared before the kernel so that the directory outlives it: locals are destroyed in
    // reverse order.
    CTempDirectory temp;
    CSecurityKernel kernel(temp.Path().string() + "/");
    kernel.Start();
    CertificateClient client{kernel, nullptr};
    client.SignIn();
    const std::string authority = client.CreateAuthority("Web Authority", "authority pass");
    const auto web = client.ExportPem(client.CreatePeer(authority, "authority pass", Product::SERVER,
                                                        "web server", "localhost 127.0.0.1", "web"),
                                      "web");
    ASSERT_EQ(TlsInitializeDefault(), TLS_OK);
    TlsContext* tls = nullptr;
    ASSERT_EQ(TlsContextCreate(web.chain.data(), static_cast<std::uint32_t>(web.chain.size()), TLS_CERT_PEM,
                               web.key.data(), static_cast<std::uint32_t>(web.key.size()), TLS_KEY_PEM,
                               nullptr, nullptr, 0x30 | TLS_FLAG_NO_DH_GENERATION, &tls),
              TLS_OK);
    TestServer server(Always(Response("200 OK", "", "")), tls);  // owns the context
    const std::vector<std::uint8_t> chain = PresentedChain(server.Port());
    ASSERT_FALSE(chain.empty());

    // With valid false, an empty reason accepts whatever non-empty failure text comes back, while
    // a given reason is compared with the whole text.
    struct Case
    {
        std::vector<std::uint8_t> chain;
        std::string host;
        bool valid;
        std::string reason;  // the start of the failure text
    };
    // The fourth case lacks both inputs and so pins the order of the checks: the empty chain is
    // reported before the empty host name.
    const std::vector<Case> cases = {
        {chain, "localhost", true, ""},
        {chain, "wrong.example", false, ""},
        {{}, "localhost", false, "Certificate chain is empty"},
        {{}, "", false, "Certificate chain is empty"},
        {chain, "", false, "Target host name is empty"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.host + (c.chain.empty() ? " without chain" : ""));
        auto request = std::make_shared<CertificateMessages::CVerifyHttpsCertificateRequest>();
        request->SetCertificateChain(c.chain);
        request->SetTargetHostName(c.host);
        const auto response = client.AskFor<CertificateMessages::CVerifyHttpsCertificateResponse>(request);
        EXPECT_EQ(response->GetIsValid(), c.valid) << response->GetFailureReason();
        if (c.valid)
            EXPECT_EQ(response->GetFailureReason(), "");
        else if (c.reason.empty())
            EXPECT_FALSE(response->GetFailureReason().empty());
        else
            EXPECT_EQ(response->GetFailureReason(), c.reason);
    }
}

}  // namespace
}  // namespace Brix::Testing
