/*
 * Runs small HTTP servers and a proxy on loopback for tests, with real sockets and optional TLS. A
 * TestServer accepts on one thread and gives each connection a worker thread, which runs the
 * handler on a ServerConnection. That class collects incoming plaintext in m_in, from which heads
 * and bodies are cut, so bytes read too early stay for the next request. Recorded requests are
 * shared between threads under a mutex. The proxy is a handler on such a server that answers
 * requests itself or relays a CONNECT tunnel.
 */
#include "infrastructure/net/testing/TestServers.h"

#include "infrastructure/net/testing/TestCertificates.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace Brix::Testing
{
namespace
{
// Bounds each wait for a silent peer to ten seconds, so a stuck test fails instead of hanging.
constexpr int kWaitMs = 10000;

bool WaitReadable(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, timeoutMs) > 0;
}

// Repeats because send may take only part of the data. MSG_NOSIGNAL turns a write to a closed peer
// into an error instead of a SIGPIPE that would end the test program. Errors are not reported; the
// caller notices at its next read.
void SendAll(int fd, const char* data, size_t length)
{
    while (length > 0)
    {
        const ssize_t sent = send(fd, data, length, MSG_NOSIGNAL);
        if (sent <= 0)
            return;
        data += sent;
        length -= static_cast<size_t>(sent);
    }
}

// Finds a header without regard to case and returns its value without leading spaces, or an empty
// string when it is absent. The search starts behind the first line break, so the request line is
// never taken for a header.
std::string HeaderValue(const std::string& head, const char* name)
{
    const size_t length = strlen(name);
    size_t at = 0;
    while ((at = head.find("\r\n", at)) != std::string::npos)
    {
        at += 2;
        // The colon test keeps a name from matching a longer one that begins with it.
        if (strncasecmp(head.c_str() + at, name, length) == 0 && head[at + length] == ':')
        {
            size_t start = at + length + 1;
            while (start < head.size() && head[start] == ' ')
                ++start;
            return head.substr(start, head.find("\r\n", start) - start);
        }
    }
    return {};
}

int ConnectLoopback(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    {
        close(fd);
        return -1;
    }
    return fd;
}
}  // namespace

ServerConnection::~ServerConnection()
{
    Close();
}

void ServerConnection::Close()
{
    if (m_tls)
    {
        TlsSessionFree(m_tls);
        m_tls = nullptr;
    }
    if (m_fd != -1)
    {
        close(m_fd);
        m_fd = -1;
    }
}

// Does nothing on a plain connection, so callers need not ask whether TLS is on.
void ServerConnection::Flush()
{
    std::vector<unsigned char> buffer(16384);
    while (m_tls && TlsHasOutgoing(m_tls) > 0)
    {
        size_t length = buffer.size();
        if (TlsReadOutgoing(m_tls, buffer.data(), &length) != TLS_OK || length == 0)
            return;
        SendAll(m_fd, reinterpret_cast<const char*>(buffer.data()), length);
    }
}

// Adds at least one read's worth of plaintext to m_in, or returns false on a time-out, a close or
// a TLS error. On TLS it may loop, since a read can hold only part of a record or no application
// data.
bool ServerConnection::Fill()
{
    if (m_fd == -1)
        return false;
    for (;;)
    {
        // Checked before waiting: one read may have brought several records, and the socket could
        // stay silent while their data is already here.
        if (m_tls && TlsPendingPlaintext(m_tls) > 0)
        {
            char plain[16384];
            size_t length = sizeof(plain);
            if (TlsReadPlaintext(m_tls, plain, &length) != TLS_OK)
                return false;
            m_in.append(plain, length);
            return true;
        }
        if (!WaitReadable(m_fd, kWaitMs))
            return false;
        char raw[16384];
        const ssize_t received = recv(m_fd, raw, sizeof(raw), 0);
        if (received <= 0)
            return false;
        if (!m_tls)
        {
            m_in.append(raw, static_cast<size_t>(received));
            return true;
        }
        const int fed = TlsWriteIncoming(m_tls, raw, static_cast<size_t>(received));
        // Sent before the result is judged, so that an alert queued for a failed record still
        // reaches the client.
        Flush();
        if (fed != TLS_OK && fed != TLS_E_NEED_MORE_DATA)
            return false;
    }
}

// Drives the server side of the handshake by feeding what the client sends and flushing the
// replies. A session left by a failure is freed by Close.
bool ServerConnection::StartTls(TlsContext* context)
{
    if (TlsServerSessionCreate(context, nullptr, nullptr, &m_tls, nullptr) != TLS_OK)
        return false;
    TlsStartHandshake(m_tls);
    while (TlsHandshakeInProgress(m_tls))
    {
        if (!WaitReadable(m_fd, kWaitMs))
            return false;
        char raw[16384];
        const ssize_t received = recv(m_fd, raw, sizeof(raw), 0);
        if (received <= 0)
            return false;
        const int fed = TlsWriteIncoming(m_tls, raw, static_cast<size_t>(received));
        Flush();
        if (fed != TLS_OK && fed != TLS_E_NEED_MORE_DATA)
            return false;
    }
    Flush();
    return true;
}

// Returns the head with its closing blank line and removes it from m_in; what follows stays as
// body or next request. An empty result means that no whole head arrived.
std::string ServerConnection::ReadHead()
{
    size_t end;
    while ((end = m_in.find("\r\n\r\n")) == std::string::npos)
        if (!Fill())
            return {};
    std::string head = m_in.substr(0, end + 4);
    m_in.erase(0, end + 4);
    return head;
}

// Needs the head that ReadHead just returned. A chunked body comes back with its chunk framing,
// not decoded. If the connection ends early, the part received so far is returned.
std::string ServerConnection::ReadBody(const std::string& head)
{
    if (strcasecmp(HeaderValue(head, "Transfer-Encoding").c_str(), "chunked") == 0)
    {
        // The last chunk "0\r\n\r\n" starts the buffer or follows a chunk's CR LF.
        auto last = [this]() -> size_t
        {
            if (m_in.rfind("0\r\n\r\n", 0) == 0)
                return 0;
            // For "5\r\nhello\r\n0\r\n\r\n" the match is at 8, so the last chunk starts at 10, and
            // adding its 5 characters gives the whole 15.
            const size_t at = m_in.find("\r\n0\r\n\r\n");
            return at == std::string::npos ? std::string::npos : at + 2;
        };
        while (last() == std::string::npos)
            if (!Fill())
                return m_in;
        std::string body = m_in.substr(0, last() + 5);
        m_in.erase(0, body.size());
        return body;
    }
    const std::string length = HeaderValue(head, "Content-Length");
    // Without a Content-Length the body is taken as empty, as for a plain GET.
    const size_t wanted = length.empty() ? 0 : std::stoul(length);
    while (m_in.size() < wanted)
        if (!Fill())
            break;
    std::string body = m_in.substr(0, wanted);
    m_in.erase(0, body.size());
    return body;
}

std::string ServerConnection::ReadRequest()
{
    const std::string head = ReadHead();
    if (head.empty())
        return {};
    return head + ReadBody(head);
}

void ServerConnection::Send(const std::string& data)
{
    if (m_fd == -1)
        return;
    if (!m_tls)
    {
        SendAll(m_fd, data.data(), data.size());
        return;
    }
    if (!data.empty())
        TlsWritePlaintext(m_tls, data.data(), data.size());
    Flush();
}

// Takes ownership of tls, which the destructor frees. The socket listens before the constructor
// returns, so a client may connect at once.
TestServer::TestServer(Handler handler, TlsContext* tls) : m_handler(std::move(handler)), m_tls(tls)
{
    m_listen = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname reads back below; test programs
    // can thus run side by side.
    address.sin_port = 0;
    if (bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(m_listen, 64) != 0)
        throw std::runtime_error("cannot listen on loopback");
    socklen_t length = sizeof(address);
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    // Started last, because Run uses the listening socket set up above.
    m_thread = std::thread([this] { Run(); });
}

// The accept thread is joined first, as it alone adds workers. The socket and the TLS context go
// last, since the threads use them until they end. A worker ends when its handler returns, so an
// idle open client can delay this.
TestServer::~TestServer()
{
    m_stop = true;
    m_thread.join();
    for (std::thread& worker : m_workers)
        worker.join();
    close(m_listen);
    TlsContextFree(m_tls);
}

void TestServer::Run()
{
    while (!m_stop)
    {
        // The short wait lets the loop notice m_stop within about 50 ms even when no client comes.
        if (!WaitReadable(m_listen, 50))
            continue;
        const int fd = accept(m_listen, nullptr, nullptr);
        if (fd < 0)
            continue;
        ++m_connections;
        m_workers.emplace_back(
            [this, fd]
            {
                // Lives on the worker's stack, so the descriptor is closed when the handler
                // returns.
                ServerConnection connection(fd);
                if (m_tls && !connection.StartTls(m_tls))
                    return;
                m_handler(*this, connection);
            });
    }
}

void TestServer::Record(const std::string& request)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.push_back(request);
}

std::vector<std::string> TestServer::Requests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

// Serves requests on one connection until the client closes or falls silent. Connections run on
// separate threads, so reply may be called concurrently and must guard state it shares.
TestServer::Handler Answer(std::function<std::string(const std::string& request)> reply)
{
    return [reply = std::move(reply)](TestServer& server, ServerConnection& connection)
    {
        for (;;)
        {
            const std::string request = connection.ReadRequest();
            if (request.empty())
                return;
            server.Record(request);
            connection.Send(reply(request));
        }
    };
}

TestServer::Handler Always(const std::string& reply)
{
    return Answer([reply](const std::string&) { return reply; });
}

TestProxy::TestProxy(bool requireCredentials)
    : m_server([requireCredentials](TestServer& server, ServerConnection& connection)
               { Handle(requireCredentials, server, connection); })
{
}

// Answers requests in a loop until a CONNECT succeeds; from then on the connection is a tunnel and
// ends with it.
void TestProxy::Handle(bool requireCredentials, TestServer& server, ServerConnection& connection)
{
    for (;;)
    {
        const std::string head = connection.ReadHead();
        if (head.empty())
            return;
        server.Record(head);
        if (requireCredentials && HeaderValue(head, "Proxy-Authorization") != "Basic dXNlcjpwYXNz")
        {
            connection.Send(
                "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic "
                "realm=\"proxy\"\r\nContent-Length: 0\r\n\r\n");
            // The connection stays open, so the client can repeat the request with credentials on
            // it.
            continue;
        }
        if (head.rfind("CONNECT ", 0) != 0)
        {
            // The body is read away so that it is not mistaken for the next request's head.
            connection.ReadBody(head);
            connection.Send(Response("200 OK", "", "proxied"));
            continue;
        }
        // The search starts at 8, the length of "CONNECT ". For "CONNECT example.test:8443
        // HTTP/1.1" stoi reads 8443 and stops at the space. The host name is ignored and loopback
        // is used, so tests can tunnel to any name.
        const size_t colon = head.find(':', 8);
        const int port = std::stoi(head.substr(colon + 1));
        const int upstream = ConnectLoopback(port);
        if (upstream < 0)
        {
            connection.Send("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
            continue;
        }
        connection.Send("HTTP/1.1 200 Connection established\r\n\r\n");
        const int client = connection.Descriptor();
        // Bytes the client sent right behind the CONNECT head are already in m_in and would be
        // missing from the tunnel if not passed on here.
        if (!connection.Buffered().empty())
            SendAll(upstream, connection.Buffered().data(), connection.Buffered().size());
        pollfd both[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
        char buffer[65536];
        for (;;)
        {
            if (poll(both, 2, kWaitMs) <= 0)
                break;
            bool done = false;
            for (int i = 0; i < 2; ++i)
            {
                // Hang-ups and errors also lead to recv, whose result then ends the relay.
                if (!(both[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t received = recv(both[i].fd, buffer, sizeof(buffer), 0);
                if (received <= 0)
                {
                    done = true;
                    break;
                }
                SendAll(both[1 - i].fd, buffer, static_cast<size_t>(received));
            }
            if (done)
                break;
        }
        close(upstream);
        return;
    }
}

// Loads the pair name.pem and name.key. The caller owns the result and usually passes it to a
// TestServer, which frees it.
TlsContext* MakeServerContext(const std::string& name)
{
    const std::string certificate = Brix::Testing::ReadCertificateFile(name + ".pem");
    const std::string key = Brix::Testing::ReadCertificateFile(name + ".key");
    TlsContext* context = nullptr;
    if (TlsContextCreate(certificate.data(), static_cast<uint32_t>(certificate.size()), TLS_CERT_PEM,
                         key.data(), static_cast<uint32_t>(key.size()), TLS_KEY_PEM, nullptr, nullptr,
                         0x30 | TLS_FLAG_NO_DH_GENERATION, &context) != TLS_OK)
        throw std::runtime_error("cannot make the server context " + name);
    return context;
}

// Each line in headers must end with its own CR LF, as Content-Length follows directly. The body
// "proxied" gives a Content-Length of 7.
std::string Response(const std::string& status, const std::string& headers, const std::string& body)
{
    return "HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}
}  // namespace Brix::Testing
