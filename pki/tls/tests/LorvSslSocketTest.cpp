/*
 * Drives the TLS stream socket against peers on the loopback address: an openssl server process
 * for the full exchange, and a bare listener that hangs up during the handshake. The tests expect
 * connect to succeed even where the peer will be refused; the handshake failure then appears in
 * Get as an exception. Each connection gets its own context over one shared provider, so the chain
 * status read afterwards belongs to that connection. Further cases cover unusable arguments and an
 * unconnected socket.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <Poco/Net/NetException.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>

#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "infrastructure/net/testing/TestCertificates.h"
#include "pki/tls/LorvSslException.h"
#include "pki/tls/LorvSslStreamSocket.h"
#include "pki/tls/testing/TestTlsProvider.h"

namespace
{

using Poco::Net::CLorvSslContext;
using Poco::Net::CLorvSslStreamSocket;

/// `openssl s_server` on 127.0.0.1 (port chosen by the system) with the test
/// server certificate for localhost, answering requests with its status
/// page; stopped with the object.
class OpenSslServer
{
public:
    OpenSslServer()
    {
        const auto& directory = Brix::Testing::CertificateDirectory();
        Poco::Process::Args arguments{
            "s_server",
            "-accept",
            "127.0.0.1:0",
            "-cert",
            directory + "/server.pem",
            "-key",
            directory + "/server.key",
            "-www",
        };
        m_process.emplace(Poco::Process::launch("openssl", arguments, nullptr, &m_output, nullptr));
        Poco::PipeInputStream output(m_output);
        std::string line;
        // The server's own output serves as the ready signal. If the process ends first, its
        // output ends too, getline fails and the throw below is reached.
        while (std::getline(output, line))
        {
            // "ACCEPT 127.0.0.1:<port>" once it listens.
            if (line.rfind("ACCEPT ", 0) == 0)
            {
                m_address = Poco::Net::SocketAddress(line.substr(7));
                return;
            }
        }
        throw std::runtime_error("openssl s_server did not start");
    }
    ~OpenSslServer()
    {
        Poco::Process::kill(*m_process);
        // Collects the killed process, so no zombie is left for the rest of the run.
        m_process->wait();
    }

    const Poco::Net::SocketAddress& Address() const { return m_address; }

private:
    Poco::Pipe m_output;
    // Empty until launch returns, as a process handle cannot be made without a process.
    std::optional<Poco::ProcessHandle> m_process;
    Poco::Net::SocketAddress m_address;
};

class LorvSslSocketTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The built-in check trusts the test authority.
        ::setenv("SSL_CERT_FILE", (Brix::Testing::CertificateDirectory() + "/ca.pem").c_str(), 1);
    }
    void TearDown() override { ::unsetenv("SSL_CERT_FILE"); }

    Poco::AutoPtr<CLorvSslContext> ClientContext()
    {
        return Poco::AutoPtr<CLorvSslContext>(new CLorvSslContext(m_provider, 0, "", "", 0, "Default"));
    }

    /// Sends "GET / HTTP/1.0" and reads the reply up to the end of its page
    /// (the test server keeps the connection open).
    static std::string Get(CLorvSslStreamSocket& socket)
    {
        const std::string request = "GET / HTTP/1.0\r\n\r\n";
        EXPECT_EQ(socket.sendBytes(request.data(), static_cast<int>(request.size())),
                  static_cast<int>(request.size()));
        std::string reply;
        char buffer[4096];
        // The end marker is sought in the whole reply, so it is found even when split between two
        // reads. It is tested before receiveBytes, because one more read after the page would wait
        // on a connection that stays open.
        for (int read; reply.find("</HTML>") == std::string::npos &&
                       (read = socket.receiveBytes(buffer, sizeof(buffer))) > 0;)
        {
            reply.append(buffer, static_cast<std::size_t>(read));
        }
        return reply;
    }

    std::shared_ptr<Brix::Kernel::Common::TLSProviderResource> m_provider =
        Brix::Testing::MakeStandInTlsProvider();
};

TEST_F(LorvSslSocketTest, TalksHttpToAnOpenSslServerWhoseCertificateNamesThePeer)
{
    const struct
    {
        const char* host;
        bool verify;
        bool passes;
        std::uint32_t chainStatus;
    } cases[] = {
        {"localhost", true, true, 0},
        {"other.example", true, false, 0x400},
        // The named opt-out accepts any certificate.
        {"other.example", false, true, 0},
    };
    OpenSslServer server;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.host) + (c.verify ? "" : ", not verified"));
        auto context = ClientContext();
        CLorvSslStreamSocket socket(context);
        socket.setPeerHostName(c.host);
        socket.setVerify(c.verify);
        socket.connect(server.Address());
        EXPECT_TRUE(socket.secure());
        // connect stands outside the try, so an exception there breaks the test; a refused
        // certificate must show up in Get.
        try
        {
            EXPECT_THAT(Get(socket), ::testing::StartsWith("HTTP/1.0 200 ok"));
            // With other.example and verification on, getting here means the peer was accepted,
            // and the test fails.
            EXPECT_TRUE(c.passes);
        }
        catch (const LorvSsl::LorvSslException& error)
        {
            EXPECT_FALSE(c.passes) << error.message();
            EXPECT_THAT(error.message(),
                        ::testing::StartsWith("LorvSSL error occurred in completeHandshake."));
        }
        // Checked after success and refusal alike: the verified mismatch leaves 0x400, the
        // unverified one 0.
        EXPECT_EQ(context->LastChainStatus(), c.chainStatus);
    }
}

TEST_F(LorvSslSocketTest, APeerThatClosesAtOnceGivesBothAddresses)
{
    // Declared before the thread that uses it, so the thread is joined before the listener is
    // destroyed.
    Poco::Net::ServerSocket listener(Poco::Net::SocketAddress("127.0.0.1", 0));
    // Takes the client's hello and closes without an answer.
    std::jthread closer(
        [&]
        {
            auto connection = listener.acceptConnection();
            char hello[512];
            // Reading the hello first matters: closing with unread data would reset the connection
            // instead of ending it in order.
            connection.receiveBytes(hello, sizeof(hello));
            connection.close();
        });
    CLorvSslStreamSocket socket(ClientContext());
    socket.setPeerHostName("localhost");
    socket.connect(listener.address());
    // The local port is assigned by connect, so the address is read only after it.
    const std::string local = socket.address().toString();
    try
    {
        Get(socket);
        ADD_FAILURE() << "no exception";
    }
    catch (const LorvSsl::LorvSslException& error)
    {
        EXPECT_EQ(
            error.message(),
            "LorvSSL error occurred in completeHandshake.RecvEncryptedData (Handshake failed to complete)."
            "\n\tLocal: " +
                local + "\n\tPeer: " + listener.address().toString());
        EXPECT_EQ(error.code(), 206);
    }
}

TEST_F(LorvSslSocketTest, ContextsAndSocketsRefuseWhatTheyCannotUse)
{
    // A certificate without a key is refused with either usage, but the message differs: usage 1
    // reports missing server credentials, usage 0 an incomplete pair.
    const struct
    {
        int usage;
        const char* certificate;
        const char* key;
        const char* message;
    } cases[] = {
        {1, "certificate", "", "Empty server credentials, unable to continue."},
        {0, "", "key", "Only one of the pair: 'Certificate', 'Private Key' was set."},
        {0, "certificate", "", "Only one of the pair: 'Certificate', 'Private Key' was set."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        EXPECT_THAT([&] { CLorvSslContext(m_provider, c.usage, c.certificate, c.key, 0, "Default"); },
                    ::testing::Throws<Poco::Net::NetException>(
                        ::testing::Property(&Poco::Exception::message, std::string(c.message))));
    }
    // A default StreamSocket carries a plain implementation, which the TLS socket refuses to wrap.
    Poco::Net::StreamSocket plain;
    EXPECT_THAT([&] { CLorvSslStreamSocket socket(plain); },
                ::testing::Throws<Poco::InvalidArgumentException>(::testing::Property(
                    &Poco::Exception::message, std::string("Cannot assign incompatible socket"))));
}

TEST_F(LorvSslSocketTest, SendingOnAClosedSocketTakesEverythingAndSendsNothing)
{
    CLorvSslStreamSocket socket(ClientContext());
    // The socket was never connected, yet the core reports all 5 bytes as taken.
    EXPECT_EQ(socket.tlsImpl()->core().sendBytes("hello", 5, 0), 5);
}

}  // namespace
