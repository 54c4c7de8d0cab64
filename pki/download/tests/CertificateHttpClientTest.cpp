#include "pki/download/CertificateHttpClient.h"

#include "infrastructure/net/testing/TestServers.h"
#include "pki/chain/TrustResult.h"

#include <gtest/gtest.h>

namespace Brix::Pki
{
namespace
{

using Testing::ServerConnection;
using Testing::TestServer;

TestServer::Handler Reply(const std::string& reply)
{
    return [reply](TestServer& server, ServerConnection& connection)
    {
        for (;;)
        {
            const std::string request = connection.ReadRequest();
            if (request.empty())
                return;
            server.Record(request);
            connection.Send(reply);
        }
    };
}

std::string Url(const TestServer& server, const std::string& path)
{
    return "http://127.0.0.1:" + std::to_string(server.Port()) + path;
}

TEST(CertificateHttpClientTest, GetsTheBodyFromTheUrlsPortWithTheHeaders)
{
    TestServer server(Reply("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody"));
    StaticUserAgentProvider agent("Brix Hub", "1.2");
    CertificateHttpClient client(&agent);
    ByteArray body;
    ASSERT_EQ(client.Get(body, Url(server, "/a/b.crt").c_str(), 60, 100, "Origin:x", 1), LVT_Trusted);
    EXPECT_TRUE(body.Equals(4, "body"));
    const std::string request = server.Requests().at(0);
    EXPECT_EQ(request.rfind("GET /a/b.crt HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("\r\nUser-Agent:Brix Hub cUpdate/1.2\r\n"), std::string::npos) << request;
    EXPECT_NE(request.find("\r\nOrigin:x\r\n"), std::string::npos) << request;

    // Kind 0 sends no User-Agent.
    ASSERT_EQ(client.Get(body, Url(server, "/c").c_str(), 60, 100, nullptr, 0), LVT_Trusted);
    EXPECT_EQ(server.Requests().at(1).find("User-Agent"), std::string::npos);
}

TEST(CertificateHttpClientTest, ResultCodesOfUrlsAndAnswers)
{
    TestServer missing(Reply("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"));
    TestServer large(Reply("HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n0123456789a"));
    CertificateHttpClient client;
    ByteArray body;
    EXPECT_EQ(client.Get(body, nullptr, 60, 10, nullptr, 0), LVT_InvalidPointer);
    EXPECT_EQ(client.Get(body, "https://127.0.0.1/x", 60, 10, nullptr, 0), LVT_NotSupportedProtocol);
    EXPECT_EQ(client.Get(body, "HTTP://127.0.0.1/x", 60, 10, nullptr, 0), LVT_NotSupportedProtocol);
    EXPECT_EQ(client.Get(body, "127.0.0.1/x", 60, 10, nullptr, 0), LVT_NotSupportedProtocol);
    EXPECT_EQ(client.Get(body, "http://127.0.0.1", 60, 10, nullptr, 0), LVT_OutOfMemory);
    EXPECT_EQ(client.Get(body, Url(missing, "/x").c_str(), 60, 10, nullptr, 0), LVT_HttpErrorObjectNotFound);
    EXPECT_EQ(client.Get(body, Url(large, "/x").c_str(), 60, 10, nullptr, 0), LVT_OutOfMemory);
    EXPECT_EQ(client.Get(body, Url(large, "/x").c_str(), 60, 11, nullptr, 0), LVT_Trusted);
}

TEST(UserAgentProviderTest, FormsAndLimits)
{
    char text[200];
    StaticUserAgentProvider agent("P", "1.2");
    ASSERT_TRUE(agent.FormatUserAgent(text, sizeof text, 2));
    EXPECT_STREQ(text, "P cUpdate (Linux; A; 64bit; APP P; BPC 1.2)");
    EXPECT_FALSE(agent.FormatUserAgent(text, sizeof text, 3));
    EXPECT_TRUE(agent.FormatUserAgent(text, sizeof text, 0));
    EXPECT_FALSE(StaticUserAgentProvider("P", "").FormatUserAgent(text, sizeof text, 2));
    ASSERT_TRUE(StaticUserAgentProvider(std::string(40, 'n'), "1").FormatUserAgent(text, sizeof text, 1));
    EXPECT_EQ(std::string(text), std::string(31, 'n') + " cUpdate/1");
}

}  // namespace
}  // namespace Brix::Pki
