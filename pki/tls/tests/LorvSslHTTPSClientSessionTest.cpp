/*
 * Sends HTTPS requests from a client session to a local test server, directly and through a
 * CONNECT proxy, and checks what each side saw. The fixture points SSL_CERT_FILE at the test
 * authority before each test and clears it afterwards; the sessions of a test share the fixture's
 * context. Get drives a whole exchange, so a refused certificate surfaces there as an exception.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/StreamCopier.h>

#include <sstream>
#include <string>

#include "infrastructure/net/TlsEngine.h"
#include "infrastructure/net/testing/TestCertificates.h"
#include "infrastructure/net/testing/TestServers.h"
#include "pki/tls/LorvSslException.h"
#include "pki/tls/LorvSslHTTPSClientSession.h"
#include "pki/tls/testing/TestTlsProvider.h"

namespace
{

using Poco::Net::CLorvSslContext;
using Poco::Net::CLorvSslHTTPSClientSession;

class LorvSslHTTPSClientSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps the test body from running without an initialised TLS
        // library.
        ASSERT_EQ(TlsInitializeDefault(), TLS_OK);
        ::setenv("SSL_CERT_FILE", (Brix::Testing::CertificateDirectory() + "/ca.pem").c_str(), 1);
    }
    void TearDown() override { ::unsetenv("SSL_CERT_FILE"); }

    /// GET / through the session: the status and the body.
    static std::pair<int, std::string> Get(CLorvSslHTTPSClientSession& session)
    {
        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, "/",
                                       Poco::Net::HTTPMessage::HTTP_1_1);
        session.sendRequest(request);
        Poco::Net::HTTPResponse response;
        // The stream belongs to the session, so it is drained into text before the session goes
        // away.
        auto& body = session.receiveResponse(response);
        std::ostringstream text;
        Poco::StreamCopier::copyStream(body, text);
        return {response.getStatus(), text.str()};
    }

    // Built with the fixture object, thus before SetUp runs.
    Poco::AutoPtr<CLorvSslContext> m_context{
        new CLorvSslContext(Brix::Testing::MakeStandInTlsProvider(), 0, "", "", 0, "Default")};
};

TEST_F(LorvSslHTTPSClientSessionTest, VerifiesTheSessionsHostDirectlyAndThroughAProxy)
{
    Brix::Testing::TestServer server(Brix::Testing::Always(Brix::Testing::Response("200 OK", "", "hello")),
                                     Brix::Testing::MakeServerContext("server"));
    Brix::Testing::TestProxy proxy(false);
    for (const bool throughProxy : {false, true})
    {
        SCOPED_TRACE(throughProxy ? "through the proxy" : "directly");
        // A fresh session per pass keeps the first, direct connection from being reused for the
        // proxied one.
        CLorvSslHTTPSClientSession session("localhost", static_cast<Poco::UInt16>(server.Port()), m_context);
        if (throughProxy)
        {
            session.setProxy("127.0.0.1", static_cast<Poco::UInt16>(proxy.Port()));
        }
        EXPECT_TRUE(session.secure());
        EXPECT_EQ(Get(session), (std::pair<int, std::string>{200, "hello"}));
    }
    // Requests carry only the path, also through the tunnel.
    for (const auto& request : server.Requests())
    {
        EXPECT_THAT(request, ::testing::StartsWith("GET / HTTP/1.1\r\n"));
    }
    EXPECT_EQ(server.Requests().size(), 2u);
    // Only the second pass goes through the proxy, so one CONNECT stands against two requests at
    // the server.
    EXPECT_THAT(proxy.Requests(), ::testing::ElementsAre(::testing::StartsWith("CONNECT localhost:")));
}

TEST_F(LorvSslHTTPSClientSessionTest, AServerForAnotherNameIsRefusedThroughTheProxyToo)
{
    Brix::Testing::TestServer server(Brix::Testing::Always(Brix::Testing::Response("200 OK", "", "hello")),
                                     Brix::Testing::MakeServerContext("wrong"));
    Brix::Testing::TestProxy proxy(false);
    CLorvSslHTTPSClientSession session("localhost", static_cast<Poco::UInt16>(server.Port()), m_context);
    session.setProxy("127.0.0.1", static_cast<Poco::UInt16>(proxy.Port()));
    EXPECT_THROW(Get(session), LorvSsl::LorvSslException);
}

}  // namespace
