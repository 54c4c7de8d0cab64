#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "infrastructure/net/HttpClient.h"
#include "infrastructure/net/TlsVerifier.h"
#include "infrastructure/net/testing/TestCertificates.h"
#include "infrastructure/net/testing/TestServers.h"
#include "kernel/testing/TempDirectory.h"
#include "pki/download/GetFile.h"

namespace
{

using namespace Brix::Common::Library::GetFile;
using Brix::Testing::Response;
using Brix::Testing::ServerConnection;
using Brix::Testing::TestServer;

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// A handler that answers each request of a connection with what `reply`
/// makes of it and closes the connection after each answer, so that a
/// reply may also cut a body short.
TestServer::Handler OnePerConnection(std::function<std::string(const std::string&)> reply)
{
    return [reply](TestServer& server, ServerConnection& connection)
    {
        const std::string request = connection.ReadHead();
        if (request.empty())
        {
            return;
        }
        server.Record(request);
        connection.Send(reply(request));
        connection.Close();
    };
}

/// A loopback port that nothing listens on: bound by the system, then closed.
int ClosedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

bool Has(const std::string& request, const std::string& line)
{
    return request.find(line) != std::string::npos;
}

class GetFileTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(HttpInitialize(0), HTTP_OK);
        TlsSetTrustLocations((Brix::Testing::CertificateDirectory() + "/ca.pem").c_str(), nullptr);
    }

    static std::string Url(bool https, int port, const std::string& path)
    {
        return std::string(https ? "https" : "http") + "://127.0.0.1:" + std::to_string(port) + path;
    }

    /// The text of the exception that `call` throws; empty when it throws none.
    static std::string Failure(const std::function<void()>& call)
    {
        try
        {
            call();
        }
        catch (const std::exception& error)
        {
            return error.what();
        }
        return {};
    }

    std::string Destination() const { return (m_dir.Path() / "out.bin").string(); }

    Brix::Testing::CTempDirectory m_dir;
};

TEST_F(GetFileTest, RequestCarriesTheConfiguredHeadersAndNoQuery)
{
    const struct
    {
        const char* name;
        bool spreadControl;
        bool token;
        std::string path;
        std::string requestLine;
    } cases[] = {
        {"defaults", false, false, "/dir/file.bin?x=1#part", "GET /dir/file.bin HTTP/1.1\r\n"},
        {"spread control, token, escaped path", true, true, "/dir/a b(1).bin?x=1",
         "GET /dir/a%20b%281%29.bin HTTP/1.1\r\n"},
    };
    for (const auto& c : cases)
    {
        TestServer server(
            OnePerConnection([](const std::string&) { return Response("200 OK", "", "payload"); }));
        CGetFile download(6, nullptr);
        download.SetUrl(Url(false, server.Port(), c.path), Destination());
        download.SetSpreadControl(c.spreadControl);
        if (c.token)
        {
            download.SetAuthToken("t0k");
        }
        EXPECT_TRUE(download.Download(nullptr)) << c.name;
        EXPECT_EQ(ReadFile(Destination()), "payload") << c.name;
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u) << c.name;
        EXPECT_EQ(requests[0].rfind(c.requestLine, 0), 0u) << requests[0];
        EXPECT_TRUE(Has(requests[0], "\r\nUser-Agent: brix\r\n")) << requests[0];
        EXPECT_EQ(Has(requests[0], "\r\nVarn-Spread-Control: yes; domain=production\r\n"), c.spreadControl)
            << requests[0];
        EXPECT_EQ(Has(requests[0], "\r\nx-auth-token: t0k\r\n"), c.token) << requests[0];
    }
}

TEST_F(GetFileTest, EntityTagAndNotModified)
{
    TlsContext* tls = Brix::Testing::MakeServerContext("server");
    for (const bool https : {false, true})
    {
        SCOPED_TRACE(https ? "https" : "http");
        TestServer server(
            OnePerConnection(
                [](const std::string& request)
                {
                    return Has(request, "\r\nIf-None-Match: \"v1\"\r\n")
                               ? std::string("HTTP/1.1 304 Not Modified\r\nContent-Length: 0\r\n\r\n")
                               : Response("200 OK", "ETag: \"v1\"\r\n", "version one");
                }),
            https ? tls : nullptr);
        CGetFile download(6, nullptr);
        download.SetUrl(Url(https, server.Port(), "/meta"), Destination());
        ResponseHeaders headers;
        EXPECT_TRUE(download.Download(&headers));
        EXPECT_EQ(headers["ETag"], "\"v1\"");
        EXPECT_EQ(ReadFile(Destination()), "version one");

        std::ofstream(Destination(), std::ios::trunc) << "kept";
        download.SetExtraHeaders("If-None-Match: " + headers["ETag"] + "\r\n");
        ResponseHeaders again{{"ETag", "older"}};
        EXPECT_FALSE(download.Download(&again));
        EXPECT_EQ(ReadFile(Destination()), "kept") << "a 304 leaves the destination alone";
        EXPECT_EQ(again["ETag"], "older");
    }
}

TEST_F(GetFileTest, BrokenBodyIsResumedWithARange)
{
    std::string content(5000, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
    {
        content[i] = static_cast<char>(i * 7 % 251);
    }
    const struct
    {
        const char* name;
        bool honourRange;
        std::string failure;
    } cases[] = {
        {"partial content", true, ""},
        {"whole file again", false,
         "GetFile: Failed to continue with download due to content size mismatch (expected=4000, "
         "current=5000)"},
    };
    for (const auto& c : cases)
    {
        TestServer server(OnePerConnection(
            [&](const std::string& request)
            {
                if (Has(request, "\r\nRange: bytes=1000-\r\n") && c.honourRange)
                {
                    return "HTTP/1.1 206 Partial Content\r\nContent-Length: 4000\r\n\r\n" +
                           content.substr(1000);
                }
                if (Has(request, "\r\nRange: "))
                {
                    return Response("200 OK", "", content);
                }
                return "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + content.substr(0, 1000);
            }));
        CGetFile download(6, nullptr);
        download.SetUrl(Url(false, server.Port(), "/big"), Destination());
        EXPECT_EQ(Failure([&] { download.Download(nullptr); }), c.failure) << c.name;
        const auto requests = server.Requests();
        ASSERT_GE(requests.size(), 2u) << c.name;
        EXPECT_TRUE(Has(requests[1], "\r\nRange: bytes=1000-\r\n")) << requests[1];
        if (c.honourRange)
        {
            EXPECT_EQ(requests.size(), 2u);
            EXPECT_EQ(ReadFile(Destination()), content);
        }
        else
        {
            EXPECT_EQ(requests.size(), 4u) << "the first request and three range attempts";
        }
    }
}

TEST_F(GetFileTest, FailuresNameTheObject)
{
    TestServer missing(
        OnePerConnection([](const std::string&) { return Response("404 Not Found", "", "no"); }));
    TlsContext* stranger = Brix::Testing::MakeServerContext("stranger");
    TestServer untrusted(OnePerConnection([](const std::string&) { return Response("200 OK", "", "x"); }),
                         stranger);
    const std::string missingUrl = Url(false, missing.Port(), "/missing");
    const std::string withSecret =
        "http://user:hunter2@127.0.0.1:" + std::to_string(missing.Port()) + "/missing";
    const std::string untrustedUrl = Url(true, untrusted.Port(), "/f");
    const struct
    {
        const char* name;
        std::string url;
        std::string failure;
    } cases[] = {
        {"not found", missingUrl, "GetFile: Object '" + missingUrl + "' not found [error code: 20011]"},
        {"credentials masked", withSecret,
         "GetFile: Object 'http://***@127.0.0.1:" + std::to_string(missing.Port()) +
             "/missing' not found [error code: 20011]"},
        {"untrusted server", untrustedUrl,
         "GetFile: Certificate for host '127.0.0.1' (" + untrustedUrl + ") is invalid [error code: 20031]"},
    };
    for (const auto& c : cases)
    {
        CGetFile download(6, nullptr);
        download.SetUrl(c.url, Destination());
        EXPECT_EQ(Failure([&] { download.Download(nullptr); }), c.failure) << c.name;
    }
    EXPECT_EQ(missing.Requests().size(), 6u) << "three attempts for each of the two URLs";
}

TEST_F(GetFileTest, UnreachableProxyFallsBackToADirectRequest)
{
    TestServer server(OnePerConnection([](const std::string&) { return Response("200 OK", "", "direct"); }));
    const int proxyPort = ClosedPort();
    const struct
    {
        bool fallback;
        std::string failure;
    } cases[] = {
        {true, ""},
        {false, "GetFile: Failed to connect to HTTP proxy server '127.0.0.1' (port: " +
                    std::to_string(proxyPort) + ") [error code: 20009]"},
    };
    for (const auto& c : cases)
    {
        CGetFile download(6, nullptr);
        download.SetUrl(Url(false, server.Port(), "/f"), Destination());
        download.SetProxy("127.0.0.1", proxyPort, "proxyuser", "proxysecret", c.fallback);
        EXPECT_EQ(Failure([&] { download.Download(nullptr); }), c.failure) << c.fallback;
        if (c.fallback)
        {
            EXPECT_EQ(ReadFile(Destination()), "direct");
        }
    }
}

TEST_F(GetFileTest, PermanentRedirectIsNotFoundWhileTheHttpClientFollowsIt)
{
    TestServer server(OnePerConnection(
        [](const std::string& request)
        {
            return request.rfind("GET /moved ", 0) == 0
                       ? Response("308 Permanent Redirect", "Location: /target\r\n", "")
                       : Response("200 OK", "", "arrived");
        }));
    const std::string moved = Url(false, server.Port(), "/moved");
    CGetFile download(6, nullptr);
    download.SetUrl(moved, Destination());
    EXPECT_EQ(Failure([&] { download.Download(nullptr); }),
              "GetFile: Object '" + moved + "' not found [error code: 20011]");
    const auto downloads = server.Requests();
    ASSERT_FALSE(downloads.empty());
    for (const std::string& request : downloads)
    {
        EXPECT_EQ(request.rfind("GET /moved ", 0), 0u) << request;
    }

    std::unique_ptr<_HTTP_TARGET_A, decltype(&free)> target(
        HttpParseUrl(moved.c_str(), nullptr, 0, false, false), &free);
    ASSERT_NE(target, nullptr);
    std::string body(64, '\0');
    _HTTP_EXCHANGE_A exchange{0, nullptr, nullptr, nullptr, body.size(), body.data(), false};
    EXPECT_EQ(
        HttpRequest(HTTP_METHOD_GET, target.get(), nullptr, &exchange, nullptr, 6, nullptr, nullptr, nullptr),
        HTTP_OK);
    EXPECT_EQ(body.substr(0, exchange.responseSize), "arrived");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), downloads.size() + 2);
    EXPECT_EQ(requests.back().rfind("GET /target ", 0), 0u) << requests.back();
}

TEST_F(GetFileTest, LocalFilesAndUrlChecks)
{
    const std::string source = m_dir.Write("source.txt", "local content");
    CGetFile download(6, nullptr);
    download.SetUrl("file://" + source, Destination());
    EXPECT_TRUE(download.Download(nullptr));
    EXPECT_EQ(ReadFile(Destination()), "local content");

    const std::string gone = (m_dir.Path() / "gone").string();
    download.SetUrl("file://" + gone, Destination());
    EXPECT_EQ(Failure([&] { download.Download(nullptr); }),
              "GetFile: Source path '" + gone + "' does not exist");

    const struct
    {
        std::string url;
        std::string destination;
        std::string failure;
    } cases[] = {
        {"HTTP://host/file", "x", "GetFile: Unknown url scheme in 'HTTP://host/file'"},
        {"ftp://host/file", "x", "GetFile: Unknown url scheme in 'ftp://host/file'"},
        {"smb://host/share", "", "GetFile: Destination path is not set"},
        {"smb://host/share", "x",
         "GetFile: Downloading file using 'smb://' scheme is not supported on this platform"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Failure(
                      [&]
                      {
                          CGetFile other(6, nullptr);
                          other.SetUrl(c.url, c.destination);
                          other.Download(nullptr);
                      }),
                  c.failure)
            << c.url;
    }
}

}  // namespace
