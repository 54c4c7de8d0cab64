/*
 * Runs the HTTP client against loopback servers and compares result codes, stored bodies and the
 * exact bytes that the servers received. Url, Local and Secure build targets, and Fetch makes a
 * complete exchange in one call; the streaming tests instead open a handle, write or read through
 * it and close it. Scripted handlers on server threads choose the replies, so a test states both
 * sides of the conversation. The suite setup initializes the client and loads the test CA before
 * the first fixture test, and the HTTPS tests depend on it.
 */
#include "infrastructure/net/HttpClient.h"
#include "infrastructure/net/TlsVerifier.h"
#include "infrastructure/net/testing/TestCertificates.h"
#include "infrastructure/net/testing/TestServers.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

using namespace Brix::Testing;
using Brix::Testing::CertificateDirectory;

// Result codes are checked as the numbers that callers see (HttpResult.h),
// so a renumbered code fails here.
namespace
{
constexpr int32_t kTimeout = 5;
// The header line that the credentials "user" and "pass" must produce. A search for it also
// matches the tail of a Proxy-Authorization line with the same token, so use it only on requests
// that carry no proxy headers.
const std::string kBasic = "Authorization: Basic dXNlcjpwYXNz\r\n";

// Lets a unique_ptr release a target with free() instead of delete, also when a failed ASSERT
// leaves the test early.
struct TargetDeleter
{
    void operator()(_HTTP_TARGET_A* target) const { free(target); }
};
using Target = std::unique_ptr<_HTTP_TARGET_A, TargetDeleter>;

// Builds a target with the try-every-address option off; tests that need the option call
// HttpParseUrl themselves. A temporary Url(...) passed to a call stays alive until that full
// statement ends, so its get() pointer is valid for the whole Fetch.
Target Url(const std::string& url, const char* proxyHost = nullptr, int32_t proxyPort = 0,
           bool fallback = false)
{
    return Target(HttpParseUrl(url.c_str(), proxyHost, proxyPort, false, fallback));
}

std::string Local(int port, const std::string& path = "/")
{
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

// Uses the name localhost, which is what the certificate is checked against and what appears in a
// CONNECT line.
std::string Secure(int port, const std::string& path = "/")
{
    return "https://localhost:" + std::to_string(port) + path;
}

// A one-call request; the body stored goes to *body.
int Fetch(int method, const _HTTP_TARGET_A* target, std::string* body = nullptr,
          const _HTTP_CREDENTIALS_A* credentials = nullptr, const std::string& post = "",
          const char* query = nullptr, _HTTP_RESULT_A* result = nullptr,
          const _HTTP_VERIFIER_A* verifier = nullptr, bool keepBody = false)
{
    // One MiB holds the largest body used here, 100000 bytes, with room to spare. The buffer
    // belongs to this call, so the bytes must be copied out before it returns.
    std::vector<char> buffer(1 << 20);
    // An empty post passes null for both the data and the content type, so a GET announces no
    // body. A query goes in its own field and is not part of the post data.
    _HTTP_EXCHANGE_A exchange{post.size(),   post.empty() ? nullptr : post.data(),
                              query,         post.empty() ? nullptr : "text/plain",
                              buffer.size(), buffer.data(),
                              keepBody};
    const int code =
        HttpRequest(method, target, credentials, &exchange, nullptr, kTimeout, nullptr, verifier, result);
    // After the call responseSize tells how many bytes were stored. It is 0 when an error body was
    // not kept, so *body becomes empty rather than keeping an earlier result.
    if (body)
        body->assign(buffer.data(), exchange.responseSize);
    return code;
}

// Sends the raw reply after the first request and closes.
TestServer::Handler Once(const std::string& reply)
{
    // The reply is captured by value because the handler runs on a server thread after Once has
    // returned. The request is read in full before the close: closing a socket with unread input
    // can reset the connection and lose the reply. The close itself marks the end of bodies that
    // have no length.
    return [reply](TestServer& server, ServerConnection& connection)
    {
        server.Record(connection.ReadRequest());
        connection.Send(reply);
        connection.Close();
    };
}

// Shared by all tests that talk to a server. The setup is static and runs once for the suite, so
// the tests share the client's process-wide state and must not depend on each other's order.
class HttpClientTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // A failed initialization ends the setup here, before the trust locations are set.
        ASSERT_EQ(HttpInitialize(0), HTTP_OK);
        TlsSetTrustLocations((CertificateDirectory() + "/ca.pem").c_str(), nullptr);
    }
};

// Checks how a URL is split, and that the proxy and both option flags reach the target unchanged.
TEST_F(HttpClientTest, ParsesUrls)
{
    struct Case
    {
        const char* url;
        const char* host;
        int32_t port;
        const char* path;
        bool https;
    };
    // A missing port follows the scheme (443 or 80), a missing path becomes "/", and an IPv6 host
    // loses its brackets. The port is read up to the first character that is not a digit, so "81x"
    // gives 81. A redirect is stricter: "99x" in a Location is refused, as
    // FollowsRedirectsWithinBounds shows.
    const Case cases[] = {
        {"https://example.test", "example.test", 443, "/", true},
        {"http://[::1]:8080/a?b=c", "::1", 8080, "/a?b=c", false},
        {"http://[::1]/x", "::1", 80, "/x", false},
        {"http://host:81x/p", "host", 81, "/p", false},
        {"http://h/", "h", 80, "/", false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.url);
        Target target(HttpParseUrl(test.url, "proxy.test", 3128, true, true));
        ASSERT_TRUE(target);
        EXPECT_STREQ(target->host, test.host);
        EXPECT_EQ(target->port, test.port);
        EXPECT_STREQ(target->path, test.path);
        EXPECT_EQ(target->https, test.https);
        EXPECT_STREQ(target->proxyHost, "proxy.test");
        EXPECT_EQ(target->proxyPort, 3128);
        EXPECT_TRUE(target->tryEveryAddress);
        EXPECT_TRUE(target->proxyFallback);
    }
    for (const char* bad : {"ftp://h/", "HTTP://h/", "h/", ""})
        EXPECT_EQ(HttpParseUrl(bad, nullptr, 0, false, false), nullptr) << bad;
    EXPECT_EQ(HttpParseUrl(nullptr, nullptr, 0, false, false), nullptr);
}

// Compares whole requests byte by byte, so a change in header order, spacing or escaping fails
// here.
TEST_F(HttpClientTest, GetAndPostWriteExactHeads)
{
    TestServer server(Always(Response("200 OK", "Content-Type: text/plain\r\n", "body")));
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n";
    std::string body;
    auto target = Url(Local(server.Port(), "/a"));
    // The query is given apart from the path and joined with "?": "/a" and "b=c" become "/a?b=c".
    EXPECT_EQ(Fetch(HTTP_METHOD_GET, target.get(), &body, nullptr, "", "b=c"), HTTP_OK);
    EXPECT_EQ(body, "body");
    // Escaping keeps the separators "&" and "=" but encodes the space and the slash, so "a
    // b/c&d=e" is sent as "a%20b%2Fc&d=e".
    EXPECT_EQ(Fetch(HTTP_METHOD_GET, target.get(), &body, nullptr, "", "a b/c&d=e"), HTTP_OK);
    EXPECT_EQ(Fetch(HTTP_METHOD_POST, Url(Local(server.Port(), "/p")).get(), &body, nullptr, "hello"),
              HTTP_OK);
    // A POST with a query, or a method of its own, is refused before anything is sent.
    EXPECT_EQ(Fetch(HTTP_METHOD_POST, target.get(), &body, nullptr, "x", "q=1"), 20005);
    EXPECT_EQ(Fetch(7, target.get(), &body), 20005);
    const auto requests = server.Requests();
    // Five calls but three requests: the two that returned 20005 never reached the server. The
    // ASSERT also guards the indexing below.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0], "GET /a?b=c HTTP/1.1\r\n" + host + "Connection: Keep-Alive\r\n\r\n");
    EXPECT_EQ(requests[1], "GET /a?a%20b%2Fc&d=e HTTP/1.1\r\n" + host + "Connection: Keep-Alive\r\n\r\n");
    EXPECT_EQ(requests[2],
              "POST /p HTTP/1.1\r\n" + host +
                  "Content-Type: text/plain\r\nContent-Length: 5\r\nConnection: Keep-Alive\r\n\r\nhello");
}

// Covers each way in which the end of a body is found: chunks, a length, the close of the
// connection, or a status that has no body.
TEST_F(HttpClientTest, ReadsChunkedAndLengthFramedBodies)
{
    struct Case
    {
        std::string reply;
        std::string body;
    };
    // The chunk extension and the trailer are dropped, so chunks of 5 and 6 bytes give "hello
    // world". An interim 100 head is skipped. Content-Length follows C number prefixes: "010" is
    // octal and means 8 bytes, "0x10" means 16. With "gzip, chunked" the body is not decoded as
    // chunks but taken raw until the close, like the HTTP/1.0 reply without a length.
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6;ext=1\r\n "
         "world\r\n0\r\nX-Trailer: "
         "1\r\n\r\n",
         "hello world"},
        {Response("200 OK", "", std::string(100000, 'z')), std::string(100000, 'z')},
        {"HTTP/1.1 100 Continue\r\nX-Interim: 1\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", "ok"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 010\r\n\r\n12345678", "12345678"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 0x10\r\n\r\n0123456789abcdef", "0123456789abcdef"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\nuntil the end", "until the end"},
        {"HTTP/1.0 200 OK\r\n\r\nclose delimited", "close delimited"},
        {"HTTP/1.1 204 No Content\r\n\r\n", ""},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.reply.substr(0, 60));
        // Each case gets its own server, since the reply is fixed when the handler is built.
        TestServer server(Once(test.reply));
        std::string body;
        EXPECT_EQ(Fetch(HTTP_METHOD_GET, Url(Local(server.Port())).get(), &body), HTTP_OK);
        EXPECT_EQ(body, test.body);
    }
}

// Reads through a handle with a buffer smaller than the body, then checks what the end of the body
// does to the connection and the handle.
TEST_F(HttpClientTest, HandleReadsInPiecesAndHttp10Closes)
{
    // Both rounds send the same Keep-Alive header, so the version in the status line is the only
    // difference between them.
    for (const bool http10 : {false, true})
    {
        SCOPED_TRACE(http10);
        const std::string reply = std::string(http10 ? "HTTP/1.0" : "HTTP/1.1") +
                                  " 200 OK\r\nConnection: Keep-Alive\r\nContent-Type: application/x-test\r\n"
                                  "Content-Length: 600\r\n\r\n" +
                                  std::string(600, 'p');
        TestServer server(Always(reply));
        _HTTP_HANDLE_A* handle = nullptr;
        // The temporary target is freed when this statement ends, while the handle is used long
        // after it. The handle must therefore not need the caller's target once it is open.
        ASSERT_EQ(HttpOpenRequest(HTTP_METHOD_GET, Url(Local(server.Port(), "/h")).get(), nullptr, nullptr,
                                  &handle, nullptr, kTimeout, nullptr, nullptr, nullptr),
                  HTTP_OK);
        int64_t length = 0;
        EXPECT_EQ(HttpGetContentLength(handle, &length), HTTP_OK);
        EXPECT_EQ(length, 600);
        // The type, and the peer address below, are strings handed to the caller, who releases
        // them with free().
        char* type = nullptr;
        EXPECT_EQ(HttpGetContentType(handle, &type), HTTP_OK);
        EXPECT_STREQ(type, "application/x-test");
        free(type);
        char* address = nullptr;
        uint16_t port = 0;
        int32_t family = 0;
        EXPECT_EQ(HttpGetPeerAddress(handle, &address, &port, &family), HTTP_OK);
        EXPECT_STREQ(address, "127.0.0.1");
        EXPECT_EQ(port, server.Port());
        EXPECT_EQ(family, 1);
        free(address);
        std::string body;
        char piece[256];
        uint64_t count = 0;
        int code;
        // A read may return fewer bytes than the piece holds, so just count bytes are appended.
        // 600 bytes need at least three reads of up to 256, and the end is reported by a further
        // call with its own code, 20020, after all data has been delivered.
        while ((code = HttpReadResponse(handle, piece, sizeof(piece), &count, true, nullptr)) == HTTP_OK)
            body.append(piece, count);
        EXPECT_EQ(code, 20020);
        EXPECT_EQ(body, std::string(600, 'p'));
        // After a complete body the HTTP/1.1 connection stays open for reuse; the HTTP/1.0 one is
        // closed in spite of its Keep-Alive header.
        EXPECT_EQ(handle->transport->IsOpen(), !http10);
        // Reading past the reported end is an error that moves the handle to the failed state.
        // Closing such a handle still succeeds, and is still needed.
        EXPECT_EQ(HttpReadResponse(handle, piece, sizeof(piece), &count, true, nullptr), 20005);
        EXPECT_EQ(handle->state, HTTP_STATE_FAILED);
        EXPECT_EQ(HttpCloseRequest(handle), HTTP_OK);
    }
    EXPECT_EQ(HttpCloseRequest(nullptr), 20005);
}

// Walks the handle through its upload states. Each open first sends an empty probe POST and then
// the real head, so one upload shows up as two requests on the server.
TEST_F(HttpClientTest, StreamsUploadsWithLengthOrChunks)
{
    TestServer server(Always(Response("200 OK", "", "stored")));
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n";
    auto target = Url(Local(server.Port(), "/up"));
    // Chunked: the probe first, then the real head and the chunks.
    _HTTP_BODY_A chunked{-1, nullptr, nullptr, "application/octet-stream"};
    _HTTP_HANDLE_A* handle = nullptr;
    ASSERT_EQ(HttpOpenRequest(HTTP_METHOD_POST, target.get(), nullptr, &chunked, &handle, nullptr, kTimeout,
                              nullptr, nullptr, nullptr),
              HTTP_OK);
    // The length of -1 in the body description selects chunked writing.
    EXPECT_EQ(handle->state, HTTP_STATE_WRITING_CHUNKED);
    EXPECT_EQ(HttpWriteRequestBody(handle, "abc", 3), HTTP_OK);
    EXPECT_EQ(HttpWriteRequestBody(handle, std::string(5000, 'q').data(), 5000), HTTP_OK);
    // A write of no bytes ends a chunked body: it sends the zero chunk, and only then can the
    // response be read.
    EXPECT_EQ(HttpWriteRequestBody(handle, nullptr, 0), HTTP_OK);
    EXPECT_EQ(handle->state, HTTP_STATE_BODY_WRITTEN);
    char reply[64];
    uint64_t count = 0;
    EXPECT_EQ(HttpReadResponse(handle, reply, sizeof(reply), &count, true, nullptr), HTTP_OK);
    EXPECT_EQ(std::string(reply, count), "stored");
    HttpCloseRequest(handle);

    // Announced length: one byte too many fails, the exact total finishes.
    _HTTP_BODY_A sized{10, nullptr, nullptr, nullptr};
    ASSERT_EQ(HttpOpenRequest(HTTP_METHOD_POST, target.get(), nullptr, &sized, &handle, nullptr, kTimeout,
                              nullptr, nullptr, nullptr),
              HTTP_OK);
    // With a length of 10 the two writes of 5 reach the total, and the state changes by itself; no
    // empty write is needed as it is for chunks.
    EXPECT_EQ(HttpWriteRequestBody(handle, "01234", 5), HTTP_OK);
    EXPECT_EQ(HttpWriteRequestBody(handle, "56789", 5), HTTP_OK);
    EXPECT_EQ(handle->state, HTTP_STATE_BODY_WRITTEN);
    EXPECT_EQ(HttpReadResponse(handle, reply, sizeof(reply), &count, true, nullptr), HTTP_OK);
    HttpCloseRequest(handle);
    ASSERT_EQ(HttpOpenRequest(HTTP_METHOD_POST, target.get(), nullptr, &sized, &handle, nullptr, kTimeout,
                              nullptr, nullptr, nullptr),
              HTTP_OK);
    // 11 bytes against an announced 10 fail the write and the handle, which must still be closed.
    EXPECT_EQ(HttpWriteRequestBody(handle, "0123456789X", 11), 20025);
    EXPECT_EQ(handle->state, HTTP_STATE_FAILED);
    HttpCloseRequest(handle);

    const auto requests = server.Requests();
    // At least four, not exactly four: the failed third upload started with a probe too, and what
    // the server has recorded of it is not checked.
    ASSERT_GE(requests.size(), 4u);
    const std::string probe =
        "POST /up HTTP/1.1\r\n" + host + "Content-Length: 0\r\nConnection: Keep-Alive\r\n\r\n";
    EXPECT_EQ(requests[0], probe);
    // Each write becomes one chunk with its size in hexadecimal: 3 bytes give "3" and 5000 bytes
    // give "1388". The closing "0" chunk comes from the empty write.
    EXPECT_EQ(requests[1], "POST /up HTTP/1.1\r\n" + host +
                               "Content-Type: application/octet-stream\r\nTransfer-Encoding: chunked\r\n"
                               "Connection: Keep-Alive\r\n\r\n3\r\nabc\r\n1388\r\n" +
                               std::string(5000, 'q') + "\r\n0\r\n\r\n");
    EXPECT_EQ(requests[2], probe);
    EXPECT_EQ(requests[3], "POST /up HTTP/1.1\r\n" + host +
                               "Content-Length: 10\r\nConnection: Keep-Alive\r\n\r\n0123456789");
}

// Follows a chain across two servers, then checks the redirect limit and the code for each kind of
// Location that is refused.
TEST_F(HttpClientTest, FollowsRedirectsWithinBounds)
{
    // This server and the string after it are declared before the redirecting server, whose
    // handler refers to them from its threads. Locals are destroyed in reverse order, so they
    // outlive it.
    TestServer final(Always(Response("200 OK", "", "arrived")));
    const std::string elsewhere = Local(final.Port(), "/end");
    TestServer server(Answer(
        [&](const std::string& request)
        {
            // The space after the path makes the prefix match that path alone, not a longer one
            // that begins the same way.
            if (request.rfind("GET /start ", 0) == 0)
                return Response("302 Found", "Location: /next\r\n", "");
            if (request.rfind("GET /next ", 0) == 0)
                return Response("301 Moved", "Location: " + elsewhere + "\r\n", "");
            if (request.rfind("GET /loop ", 0) == 0)
                return Response("307 Again", "Location: /loop\r\n", "");
            if (request.rfind("GET /ftp ", 0) == 0)
                return Response("302 Found", "Location: ftp://h/x\r\n", "");
            if (request.rfind("GET /badport ", 0) == 0)
                return Response("302 Found", "Location: http://127.0.0.1:99x/\r\n", "");
            // Other paths, such as /nolocation, get a redirect that names no destination.
            return Response("302 Found", "", "");
        }));
    std::string body;
    EXPECT_EQ(Fetch(HTTP_METHOD_GET, Url(Local(server.Port(), "/start")).get(), &body), HTTP_OK);
    EXPECT_EQ(body, "arrived");
    // The last hop leads to another port, so the Host header must be rebuilt from the Location and
    // not kept from the first request.
    EXPECT_EQ(final.Requests().at(0), "GET /end HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(final.Port()) +
                                          "\r\nConnection: Keep-Alive\r\n\r\n");
    const size_t before = server.Requests().size();
    EXPECT_EQ(Fetch(HTTP_METHOD_GET, Url(Local(server.Port(), "/loop")).get(), &body), 20012);
    // The first request is not a redirect, hence the one added to the limit. When the limit is
    // used up, the 307 itself is reported as 20012.
    EXPECT_EQ(server.Requests().size() - before, static_cast<size_t>(kHttpMaxRedirects) + 1);
    // A scheme that may not be followed gives 20022, a port with trailing characters 20007 and a
    // missing Location 20005.
    EXPECT_EQ(Fetch(HTTP_METHOD_GET, Url(Local(server.Port(), "/ftp")).get(), &body), 20022);
    EXPECT_EQ(Fetch(HTTP_METHOD_GET, Url(Local(server.Port(), "/badport")).get(), &body), 20007);
    EXPECT_EQ(Fetch(HTTP_METHOD_GET, Url(Local(server.Port(), "/nolocation")).get(), &body), 20005);
}

TEST_F(HttpClientTest, HttpsNeverRedirectsToHttp)
{
    TestServer plain(Always(Response("200 OK", "", "plain")));
    // The plain server comes first because its port is part of this reply. Its empty request list
    // below shows that the redirect was refused before any request was sent in the clear.
    TestServer secure(Always(Response("302 Found", "Location: " + Local(plain.Port()) + "\r\n", "")),
                      MakeServerContext("server"));
    std::string body;
    EXPECT_EQ(Fetch(HTTP_METHOD_GET, Url(Secure(secure.Port())).get(), &body), 20022);
    EXPECT_TRUE(plain.Requests().empty());
}

TEST_F(HttpClientTest, AnswersServerChallengeOnceWithBasic)
{
    // Digest is offered first and "basic" is in lower case, so the client has to look past a
    // scheme it does not answer and compare names without regard to case.
    const std::string challenge =
        Response("401 Unauthorized",
                 "WWW-Authenticate: Digest realm=\"x\"\r\nWWW-Authenticate: basic realm=\"x\"\r\n", "no");
    TestServer server(Answer(
        [&](const std::string& request)
        {
            // /always refuses even a correct answer, which is what would expose an endless retry.
            const bool authorized = request.find(kBasic) != std::string::npos;
            if (authorized && request.rfind("GET /always ", 0) != 0)
                return Response("200 OK", "", "welcome");
            return challenge;
        }));
    _HTTP_CREDENTIALS_A credentials{"user", "pass", nullptr, nullptr};
    std::string body;
    EXPECT_EQ(Fetch(HTTP_METHOD_GET, Url(Local(server.Port(), "/x")).get(), &body, &credentials), HTTP_OK);
    EXPECT_EQ(body, "welcome");
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // Credentials are held back until the server asks: the first request has no Authorization
    // line, and the second is the same request with the line added.
    EXPECT_EQ(requests[0].find("Authorization"), std::string::npos);
    EXPECT_EQ(requests[1], "GET /x HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) +
                               "\r\nConnection: Keep-Alive\r\n" + kBasic + "\r\n");
    // A second 401 after the answer is returned; so is one without credentials.
    EXPECT_EQ(Fetch(HTTP_METHOD_GET, Url(Local(server.Port(), "/always")).get(), &body, &credentials), 20015);
    // Two more requests, one bare and one with the answer, bring the total from 2 to 4. The call
    // without credentials adds just one, as there is nothing to answer with.
    EXPECT_EQ(server.Requests().size(), 4u);
    EXPECT_EQ(Fetch(HTTP_METHOD_GET, Url(Local(server.Port(), "/x")).get(), &body), 20015);
    EXPECT_EQ(server.Requests().size(), 5u);
}

TEST_F(HttpClientTest, CredentialsDoNotFollowARedirectToAnotherHost)
{
    TestServer other(Always(Response("401 Unauthorized", "WWW-Authenticate: Basic realm=\"o\"\r\n", "")));
    TestServer server(Always(Response("302 Found", "Location: " + Local(other.Port()) + "\r\n", "")));
    _HTTP_CREDENTIALS_A credentials{"user", "pass", nullptr, nullptr};
    std::string body;
    EXPECT_EQ(Fetch(HTTP_METHOD_GET, Url(Local(server.Port())).get(), &body, &credentials), 20015);
    const auto requests = other.Requests();
    // A single request means that the second server's challenge was not answered either; its 401
    // goes back to the caller as 20015.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].find("Authorization"), std::string::npos);
}

TEST_F(HttpClientTest, PlainRequestThroughProxyAnswers407Once)
{
    TestProxy proxy(true);
    // The first pair is for the server and the second for the proxy. Only the proxy pair is set
    // here.
    _HTTP_CREDENTIALS_A credentials{nullptr, nullptr, "user", "pass"};
    std::string body;
    // The proxy answers plain requests itself, so nothing has to listen at the target address.
    auto target = Url("http://127.0.0.1:9/x", "127.0.0.1", proxy.Port());
    EXPECT_EQ(Fetch(HTTP_METHOD_GET, target.get(), &body, &credentials), HTTP_OK);
    EXPECT_EQ(body, "proxied");
    const auto requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // Towards a proxy the request line carries the full URL instead of the path, and a
    // Proxy-Connection line is added.
    const std::string head =
        "GET http://127.0.0.1:9/x HTTP/1.1\r\nHost: 127.0.0.1:9\r\nConnection: Keep-Alive\r\n"
        "Proxy-Connection: Keep-Alive\r\n";
    EXPECT_EQ(requests[0], head + "\r\n");
    EXPECT_EQ(requests[1], head + "Proxy-Authorization: Basic dXNlcjpwYXNz\r\n\r\n");
    // Without credentials the 407 is final and is returned as 20004. The list above was copied
    // earlier, so this request does not change its count.
    EXPECT_EQ(Fetch(HTTP_METHOD_GET, target.get(), &body), 20004);
}

// Follows an HTTPS request through a proxy that demands credentials, and checks separately what
// the proxy and the server get to see.
TEST_F(HttpClientTest, TunnelCarriesTlsToTheServer)
{
    TestServer secure(Always(Response("200 OK", "", "secret")), MakeServerContext("server"));
    TestProxy proxy(true);
    _HTTP_CREDENTIALS_A credentials{nullptr, nullptr, "user", "pass"};
    std::string body;
    EXPECT_EQ(Fetch(HTTP_METHOD_GET, Url(Secure(secure.Port(), "/secure"), "127.0.0.1", proxy.Port()).get(),
                    &body, &credentials),
              HTTP_OK);
    EXPECT_EQ(body, "secret");
    const std::string authority = "localhost:" + std::to_string(secure.Port());
    const std::string connect = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority +
                                "\r\nContent-Length: 0\r\nProxy-Connection: Keep-Alive\r\n";
    // The proxy sees just the CONNECT exchange, once refused with 407 and once with the answer.
    // The real request travels inside the tunnel and is recorded by the server alone.
    const auto requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], connect + "\r\n");
    EXPECT_EQ(requests[1], connect + "Proxy-Authorization: Basic dXNlcjpwYXNz\r\n\r\n");
    ASSERT_EQ(secure.Requests().size(), 1u);
    // Inside the tunnel the request has the form of a direct one: path only, with no proxy
    // headers, so the proxy credentials do not reach the server.
    EXPECT_EQ(secure.Requests()[0],
              "GET /secure HTTP/1.1\r\nHost: " + authority + "\r\nConnection: Keep-Alive\r\n\r\n");
}

TEST_F(HttpClientTest, ProxyFallbackConnectsDirectly)
{
    TestServer server(Always(Response("200 OK", "", "direct")));
    std::string body;
    // Port 1 on loopback refuses: the proxy is unreachable.
    EXPECT_EQ(Fetch(HTTP_METHOD_GET, Url(Local(server.Port()), "127.0.0.1", 1, true).get(), &body), HTTP_OK);
    EXPECT_EQ(body, "direct");
    // The direct request must be built anew for the server; a leftover proxy header would show
    // here.
    EXPECT_EQ(server.Requests().at(0).find("Proxy"), std::string::npos);
    // With fallback off, a proxy that refuses the connection gives 20009 and one whose name cannot
    // be resolved gives 20008. The ".invalid" domain is reserved and does not resolve.
    EXPECT_EQ(Fetch(HTTP_METHOD_GET, Url(Local(server.Port()), "127.0.0.1", 1, false).get(), &body), 20009);
    EXPECT_EQ(
        Fetch(HTTP_METHOD_GET, Url(Local(server.Port()), "no-such-host.invalid", 1, false).get(), &body),
        20008);
}

// Sends each status over a real connection and checks that the result structure is filled in for
// failures as well as for success.
TEST_F(HttpClientTest, MapsStatusesToCodes)
{
    struct Case
    {
        int status;
        int code;
    };
    const Case cases[] = {{404, 20011}, {401, 20015}, {403, 20016}, {407, 20004},  {502, 20032},
                          {503, 20033}, {304, 20034}, {500, 20017}, {405, 20023},  {511, 20035},
                          {202, 20014}, {305, 20013}, {410, 20011}, {206, HTTP_OK}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.status);
        const std::string status = std::to_string(test.status) + " Reason";
        // A 304 has no body by definition, so it is the one case sent without one.
        TestServer server(
            Once(Response(status, "Retry-After: 120\r\nETag: \"v1\"\r\nLast-Modified: yesterday\r\n",
                          test.status == 304 ? "" : "x")));
        _HTTP_RESULT_A result;
        EXPECT_EQ(
            Fetch(HTTP_METHOD_GET, Url(Local(server.Port())).get(), nullptr, nullptr, "", nullptr, &result),
            test.code);
        EXPECT_EQ(result.status, test.status);
        // Retry-After is sent with every status but reported only for 503; the others leave 0. The
        // entity tag keeps its quotes, and the date is passed on as text without being parsed.
        EXPECT_EQ(result.retryAfter, test.status == 503 ? 120 : 0);
        EXPECT_EQ(result.entityTag, "\"v1\"");
        EXPECT_EQ(result.lastModified, "yesterday");
    }
    // Every status maps to one code of the table.
    EXPECT_EQ(HttpStatusToResult(201), 20012);
    // Values at the edges of the ranges, and numbers that are no valid status at all, still give a
    // code.
    EXPECT_EQ(HttpStatusToResult(199), 20011);
    EXPECT_EQ(HttpStatusToResult(399), 20011);
    EXPECT_EQ(HttpStatusToResult(499), 20014);
    EXPECT_EQ(HttpStatusToResult(-1), 20017);
    EXPECT_EQ(HttpStatusToResult(999), 20017);
}

// Uses no fixture, because the mapping is a plain function that needs neither the client's setup
// nor a server.
TEST(HttpStatusTableTest, DownloadTableGivesEachRowsCode)
{
    // One row per code, with the first and last status of each range.
    const struct
    {
        std::vector<int> statuses;
        int code;
    } rows[] = {
        {{100, 199, 300, 308, 399}, 20011},
        {{200, 203, 206}, HTTP_OK},
        {{201}, 20012},
        {{202, 207, 299}, 20014},
        {{301, 302, 307}, 20012},
        {{303, 306}, 20011},
        {{304}, 20034},
        {{305}, 20013},
        {{400, 402, 406, 408, 410, 499}, 20014},
        {{401}, 20015},
        {{403}, 20016},
        {{404}, 20011},
        {{405}, 20023},
        {{407}, 20004},
        {{502}, 20032},
        {{503}, 20033},
        {{-1, 0, 99, 500, 501, 504, 511, 599, 600}, 20017},
    };
    // The status is printed on failure, since one row checks several of them.
    for (const auto& row : rows)
        for (const int status : row.statuses)
            EXPECT_EQ(HttpStatusToResult(status, HTTP_STATUS_TABLE_DOWNLOAD), row.code) << status;
    // Where the tables differ, the platform selector (and an unknown one)
    // keeps the platform client's codes.
    const struct
    {
        int status;
        int code;
    } platform[] = {{308, 20012}, {410, 20011}, {511, 20035}, {99, 20011}};
    // The same statuses differ in the download table: 308 gives 20011 there, 410 gives 20014, and
    // 511 and 99 give 20017. The call without a selector must agree with the platform table, and
    // so must the unknown selector 7.
    for (const auto& c : platform)
        for (const int32_t table : {int32_t{HTTP_STATUS_TABLE_PLATFORM}, int32_t{7}})
        {
            EXPECT_EQ(HttpStatusToResult(c.status, table), c.code) << c.status << " table " << table;
            EXPECT_EQ(HttpStatusToResult(c.status), c.code) << c.status;
        }
}

// The same reply is fetched twice; the last argument of Fetch decides whether the text of the 404
// is stored. The code is 20011 both times.
TEST_F(HttpClientTest, ErrorBodyKeptOnlyWhenAsked)
{
    TestServer server(Always(Response("404 Not Found", "", "missing page")));
    std::string body;
    EXPECT_EQ(Fetch(HTTP_METHOD_GET, Url(Local(server.Port())).get(), &body), 20011);
    EXPECT_EQ(body, "");
    EXPECT_EQ(Fetch(HTTP_METHOD_GET, Url(Local(server.Port())).get(), &body, nullptr, "", nullptr, nullptr,
                    nullptr, true),
              20011);
    EXPECT_EQ(body, "missing page");
}

// The server sends the X-Bypass-Cache header every time, so only the client's own bound ends the
// repetition. The ten requests include the first, and the result is an error although each reply
// was a 200.
TEST_F(HttpClientTest, BypassCacheRepeatsAtMostTenTimes)
{
    TestServer server(Always(Response("200 OK", "X-Bypass-Cache: 1\r\n", "again")));
    EXPECT_EQ(Fetch(HTTP_METHOD_GET, Url(Local(server.Port())).get()), 20024);
    EXPECT_EQ(server.Requests().size(), 10u);
}

TEST_F(HttpClientTest, VerifiesServerCertificates)
{
    struct Case
    {
        const char* certificate;
        int code;
    };
    // Both refused certificates give the same code, so a caller cannot tell the reasons apart by
    // the number.
    const Case cases[] = {{"server", HTTP_OK}, {"wrong", 20031}, {"stranger", 20031}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.certificate);
        TestServer secure(Always(Response("200 OK", "", "tls")), MakeServerContext(test.certificate));
        std::string body;
        EXPECT_EQ(Fetch(HTTP_METHOD_GET, Url(Secure(secure.Port())).get(), &body), test.code);
        // After a refused certificate no part of the body may reach the caller.
        EXPECT_EQ(body, test.code == HTTP_OK ? "tls" : "");
    }
    // By address: the certificate names 127.0.0.1 too.
    TestServer secure(Always(Response("200 OK", "", "tls")), MakeServerContext("server"));
    EXPECT_EQ(Fetch(HTTP_METHOD_GET, Url("https://127.0.0.1:" + std::to_string(secure.Port()) + "/").get()),
              HTTP_OK);
    // A caller's own verifier decides instead.
    TestServer stranger(Always(Response("200 OK", "", "tls")), MakeServerContext("stranger"));
    // Static because the callback below must convert to a plain function pointer, which a lambda
    // with captures cannot do.
    static int calls = 0;
    // Returning 0 accepts the certificate. The attribute gives the callback the Microsoft calling
    // convention, and it is part of the function's type, so it has to match the verifier's field.
    _HTTP_VERIFIER_A accept{[](const void*, uint32_t, void*, int) __attribute__((ms_abi)){return ++calls, 0;
}
, nullptr
};  // namespace
EXPECT_EQ(Fetch(HTTP_METHOD_GET, Url(Secure(stranger.Port())).get(), nullptr, nullptr, "", nullptr, nullptr,
                &accept),
          HTTP_OK);
// The callback has to run exactly once for the connection. This also shows that it was consulted,
// and not that the certificate passed by other means.
EXPECT_EQ(calls, 1);
}

// The head announces 10 bytes and 4 arrive before the close. The short body is reported as 20019
// instead of passing for a complete one.
TEST_F(HttpClientTest, EarlyCloseIsIncomplete)
{
    TestServer server(Once("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nfour"));
    std::string body;
    EXPECT_EQ(Fetch(HTTP_METHOD_GET, Url(Local(server.Port())).get(), &body), 20019);
}

TEST_F(HttpClientTest, MalformedRepliesGiveCodesAndNeverHang)
{
    struct Case
    {
        std::string reply;
        int code;
    };
    // One header line of 70000 bytes, to exceed what the client accepts in a head. Bodies have no
    // such bound: 100000 bytes are read in full in ReadsChunkedAndLengthFramedBodies.
    const std::string longLine = "X-Long: " + std::string(70000, 'l') + "\r\n";
    // Each interim head is valid and would be skipped on its own, so only a bound on their total
    // stops the client. 20000 heads of 25 bytes make 500000 bytes.
    std::string manyHeads;
    for (int i = 0; i < 20000; ++i)
        manyHeads += "HTTP/1.1 100 Continue\r\n\r\n";
    // Bad syntax gives 20007, and so do numbers that are too large: twenty nines exceed 64 bits,
    // and the chunk size 1FFFFFFFF exceeds 32. Two different lengths are refused even though the
    // six bytes sent would satisfy either. A close inside a head or a chunk gives 20019, but a
    // close after a whole chunk, where the next size should follow, gives 20010.
    const Case cases[] = {
        {"HTTP/2 200\r\n\r\n", 20007},
        {"HTTP/1.1\r\n\r\n", 20007},
        {"HTTP/x.1 200 OK\r\n\r\n", 20007},
        {"HTTP/1.1 OK\r\n\r\n", 20007},
        {"SMTP ready\r\n\r\n", 20011},  // no status line: status 0
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello!", 20007},
        {"HTTP/1.1 200 OK\r\nContent-Length: lots\r\n\r\n", 20007},
        {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", 20007},
        {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n", 20007},
        {"HTTP/1.1 200 OK\r\n" + longLine + "\r\n", 20007},
        {manyHeads, 20007},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 20007},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1FFFFFFFF\r\n", 20007},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhelloXX\r\n", 20007},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel", 20019},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n", 20010},
        {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n", 20019},
        {"HTTP/1.1 200 OK\n\n\n", 20019},  // LF alone never ends a head
        {"", 20019},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.reply.substr(0, 60));
        TestServer server(Once(test.reply));
        // The server closes after its reply, so a client that waits for more input sees the end of
        // the connection.
        EXPECT_EQ(Fetch(HTTP_METHOD_GET, Url(Local(server.Port())).get()), test.code);
    }
}

TEST_F(HttpClientTest, UnreachableAndUnknownHosts)
{
    // A refused connection gives 20003 and an unknown name 20002. The same failures at a proxy
    // have codes of their own, 20009 and 20008.
    EXPECT_EQ(Fetch(HTTP_METHOD_GET, Url("http://127.0.0.1:1/").get()), 20003);
    EXPECT_EQ(Fetch(HTTP_METHOD_GET, Url("http://no-such-host.invalid/").get()), 20002);
}

TEST_F(HttpClientTest, TryEveryAddressPutsTheAddressInTheHostHeader)
{
    TestServer server(Always(Response("200 OK", "", "each")));
    // Built directly because Url leaves the option off. The URL string is gone after this
    // statement, so the target has to hold its own copy of the parts.
    Target target(HttpParseUrl(("http://localhost:" + std::to_string(server.Port()) + "/").c_str(), nullptr,
                               0, true, false));
    std::string body;
    EXPECT_EQ(Fetch(HTTP_METHOD_GET, target.get(), &body), HTTP_OK);
    EXPECT_EQ(body, "each");
    // The URL says localhost, but the header shows the numeric address that the client connected
    // to. Without the option the name would be sent.
    EXPECT_NE(server.Requests().at(0).find("Host: 127.0.0.1:"), std::string::npos);
}
}  // namespace

namespace
{
// First connection: a 401 that closes; later ones accept the Basic answer.
TestServer::Handler ChallengeThenClose()
{
    // The choice depends on the header, not on a count of connections: a request without the Basic
    // answer gets the 401 and a close, wherever it comes. Requests with it are served on the same
    // connection until the peer closes.
    return [](TestServer& server, ServerConnection& connection)
    {
        for (;;)
        {
            const std::string request = connection.ReadRequest();
            // An empty request means that the peer has closed; it is not recorded, so the counts
            // in the tests stay exact.
            if (request.empty())
                return;
            server.Record(request);
            if (request.find(kBasic) == std::string::npos)
            {
                // The "Connection: close" line announces the close, so the client knows that its
                // answer needs a new connection.
                connection.Send(Response("401 Unauthorized",
                                         "WWW-Authenticate: Basic realm=\"s\"\r\nConnection: close\r\n", ""));
                connection.Close();
                return;
            }
            connection.Send(Response("200 OK", "", "inside"));
        }
    };
}

TEST_F(HttpClientTest, TunnelIsRebuiltAfterTheServerClosesOnAChallenge)
{
    TestServer secure(ChallengeThenClose(), MakeServerContext("server"));
    TestProxy proxy(true);
    // Server and proxy get the same pair, but each is sent in its own header and to its own
    // recipient.
    _HTTP_CREDENTIALS_A credentials{"user", "pass", "user", "pass"};
    std::string body;
    EXPECT_EQ(Fetch(HTTP_METHOD_GET, Url(Secure(secure.Port(), "/s"), "127.0.0.1", proxy.Port()).get(), &body,
                    &credentials),
              HTTP_OK);
    EXPECT_EQ(body, "inside");
    const auto connects = proxy.Requests();
    // The first CONNECT is refused with 407 and the second opens the tunnel that the server closes
    // after its 401. The third opens a new tunnel for the answer. Without the stored proxy
    // authorization there would be a fourth.
    ASSERT_EQ(connects.size(), 3u);
    // The second tunnel sends the stored proxy authorization at once.
    EXPECT_EQ(connects[0].find("Proxy-Authorization"), std::string::npos);
    EXPECT_NE(connects[1].find("Proxy-Authorization: Basic dXNlcjpwYXNz"), std::string::npos);
    EXPECT_NE(connects[2].find("Proxy-Authorization: Basic dXNlcjpwYXNz"), std::string::npos);
    // Two connections reached the server, one for each tunnel that was opened.
    EXPECT_EQ(secure.Connections(), 2);
    ASSERT_EQ(secure.Requests().size(), 2u);
    EXPECT_NE(secure.Requests()[1].find(kBasic), std::string::npos);
}

// The challenge is settled on the empty probes, so the streamed body is sent once and only with a
// head that already has the authorization.
TEST_F(HttpClientTest, StreamedPostCarriesTheProbesAuthorization)
{
    TestServer server(ChallengeThenClose());
    _HTTP_CREDENTIALS_A credentials{"user", "pass", nullptr, nullptr};
    _HTTP_BODY_A body{4, nullptr, nullptr, "text/plain"};
    _HTTP_HANDLE_A* handle = nullptr;
    ASSERT_EQ(HttpOpenRequest(HTTP_METHOD_POST, Url(Local(server.Port(), "/crash")).get(), &credentials,
                              &body, &handle, "X-Extra: 1\r\n", kTimeout, nullptr, nullptr, nullptr),
              HTTP_OK);
    // Four bytes match the announced length, so this single write completes the body and the
    // response can be read.
    EXPECT_EQ(HttpWriteRequestBody(handle, "dump", 4), HTTP_OK);
    char reply[32];
    uint64_t count = 0;
    EXPECT_EQ(HttpReadResponse(handle, reply, sizeof(reply), &count, true, nullptr), HTTP_OK);
    EXPECT_EQ(std::string(reply, count), "inside");
    HttpCloseRequest(handle);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);  // probe, probe with the answer, the real request
    EXPECT_NE(requests[1].find(kBasic), std::string::npos);
    // The real request follows the accepted probe with the Basic line already in place. The
    // caller's extra header comes last, after the client's own lines.
    EXPECT_EQ(requests[2],
              "POST /crash HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) +
                  "\r\nContent-Type: text/plain\r\nContent-Length: 4\r\nConnection: Keep-Alive\r\n" + kBasic +
                  "X-Extra: 1\r\n\r\ndump");
}
}  // namespace
