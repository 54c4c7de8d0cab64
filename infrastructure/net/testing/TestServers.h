#pragma once
// Loopback servers for the HTTP client tests: a scripted HTTP or HTTPS server
// whose handler runs once per accepted connection on its own thread, and an
// HTTP proxy with CONNECT tunnels and optional Basic authentication. All
// listen on 127.0.0.1 with a port chosen by the system.
#include "infrastructure/net/TlsEngine.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Brix::Testing
{
class ServerConnection
{
public:
    explicit ServerConnection(int fd) : m_fd(fd) {}
    ~ServerConnection();

    /// Runs the server side of a TLS handshake; false when it fails.
    bool StartTls(TlsContext* context);
    /// The next request head, "\r\n\r\n" included; empty when the peer closed.
    std::string ReadHead();
    /// The body that the head announces (Content-Length or chunked, raw).
    std::string ReadBody(const std::string& head);
    /// Head and body.
    std::string ReadRequest();
    void Send(const std::string& data);
    /// Closes the connection (the handler's end).
    void Close();
    int Descriptor() const { return m_fd; }
    /// Bytes received but not yet consumed.
    std::string& Buffered() { return m_in; }

private:
    bool Fill();
    void Flush();

    int m_fd;
    TlsSession* m_tls = nullptr;
    std::string m_in;
};

class TestServer
{
public:
    using Handler = std::function<void(TestServer&, ServerConnection&)>;
    explicit TestServer(Handler handler, TlsContext* tls = nullptr);
    ~TestServer();

    int Port() const { return m_port; }
    void Record(const std::string& request);
    std::vector<std::string> Requests();
    int Connections() const { return m_connections; }

private:
    void Run();

    Handler m_handler;
    TlsContext* m_tls;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::vector<std::thread> m_workers;
};

/// A CONNECT proxy; plain absolute-form requests are answered by the proxy
/// itself with 200 and the body "proxied". With credentials required, every
/// request without "Proxy-Authorization: Basic dXNlcjpwYXNz" gets a 407.
class TestProxy
{
public:
    explicit TestProxy(bool requireCredentials);
    int Port() const { return m_server.Port(); }
    std::vector<std::string> Requests() { return m_server.Requests(); }

private:
    static void Handle(bool requireCredentials, TestServer& server, ServerConnection& connection);
    TestServer m_server;
};

/// A handler that records each request on a connection and answers it with
/// what `reply` makes of it, until the peer closes.
TestServer::Handler Answer(std::function<std::string(const std::string& request)> reply);
/// A handler that answers every request on a connection with the same reply
/// and records each request.
TestServer::Handler Always(const std::string& reply);

/// A server context with the named test certificate (TLS 1.2 and 1.3).
TlsContext* MakeServerContext(const std::string& name);
/// An HTTP response with the given status line remainder, headers and body
/// (Content-Length added).
std::string Response(const std::string& status, const std::string& headers, const std::string& body);
}  // namespace Brix::Testing
