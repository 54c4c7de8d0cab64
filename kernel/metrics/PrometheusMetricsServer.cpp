/*
 * Serves the metrics registry over HTTP with asynchronous operations that one background thread
 * runs. Start builds a CImpl, whose Listen binds the port, queues the first accept and starts the
 * thread. Each accepted socket becomes a CSession that alternates between Read and Answer and
 * collects the registry afresh for each GET, whatever path was asked for. Start, Stop and GetPort
 * share m_impl without a lock, so callers must not run them at the same time.
 */
#include "kernel/metrics/PrometheusMetricsServer.h"

#include <spdlog/spdlog.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>

#include "kernel/metrics/Registry.h"
#include "kernel/metrics/TextSerializer.h"

namespace Brix::Kernel
{

namespace
{

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

constexpr int kBacklog = 128;
constexpr auto kSessionTimeout = std::chrono::seconds(30);

// One client connection: reads requests and answers each until the client
// closes, errs or stays silent past the time-out.
class CSession : public std::enable_shared_from_this<CSession>
{
public:
    CSession(tcp::socket socket, std::shared_ptr<prometheus::Registry> registry)
        : m_stream(std::move(socket)), m_registry(std::move(registry))
    {
    }

    void Read()
    {
        // The session serves one request after another, so the fields of the last one must go
        // first. m_buffer stays, as it may already hold bytes of the next request.
        m_request = {};
        // The deadline also covers writing the answer, since nothing resets it before the next
        // Read.
        m_stream.expires_after(kSessionTimeout);
        // The captured pointer keeps the session alive while the read is pending. After an error
        // no further operation starts, so the last pointer goes and the socket closes.
        http::async_read(m_stream, m_buffer, m_request,
                         [self = shared_from_this()](beast::error_code error, std::size_t)
                         {
                             if (!error)
                             {
                                 self->Answer();
                             }
                         });
    }

private:
    void Answer()
    {
        auto response = std::make_shared<http::response<http::string_body>>();
        response->version(m_request.version());
        // Set after the version, because the Connection field needed depends on it.
        response->keep_alive(m_request.keep_alive());
        if (m_request.method() == http::verb::get || m_request.method() == http::verb::head)
        {
            response->result(http::status::ok);
            response->set(http::field::content_type, "text/plain; version=0.0.4; charset=utf-8");
            if (m_request.method() == http::verb::get)
            {
                response->body() = prometheus::SerializeFamilies(m_registry->Collect());
            }
        }
        else
        {
            response->result(http::status::method_not_allowed);
            response->set(http::field::allow, "GET, HEAD");
        }
        // Must follow the setting of the body, from which it derives Content-Length.
        response->prepare_payload();
        // async_write refers to the message without copying it, so the handler holds the response
        // until the write is done.
        http::async_write(m_stream, *response,
                          [self = shared_from_this(), response](beast::error_code error, std::size_t)
                          {
                              if (!error && response->keep_alive())
                              {
                                  self->Read();
                              }
                              else
                              {
                                  beast::error_code ignored;
                                  self->m_stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
                              }
                          });
    }

    beast::tcp_stream m_stream;
    beast::flat_buffer m_buffer;
    http::request<http::string_body> m_request;
    std::shared_ptr<prometheus::Registry> m_registry;
};

}  // namespace

class CPrometheusMetricsServer::CImpl
{
public:
    explicit CImpl(std::shared_ptr<prometheus::Registry> registry) : m_registry(std::move(registry)) {}

    void Listen(std::uint16_t port)
    {
        const tcp::endpoint endpoint(asio::ip::address_v4::any(), port);
        m_acceptor.open(endpoint.protocol());
        m_acceptor.set_option(asio::socket_base::reuse_address(true));
        m_acceptor.bind(endpoint);
        m_acceptor.listen(kBacklog);
        // Asks the socket, because with port 0 the system chooses the number.
        m_port = m_acceptor.local_endpoint().port();
        // Queued before the thread starts, as run() returns at once when it has no work.
        Accept();
        m_thread = std::thread([this] { m_io.run(); });
    }

    void Stop()
    {
        asio::post(m_io,
                   [this]
                   {
                       beast::error_code ignored;
                       m_acceptor.close(ignored);
                   });
        // Makes run() return without waiting for open sessions; after the join no handler can
        // still be using this object, so it may be destroyed.
        m_io.stop();
        if (m_thread.joinable())
        {
            m_thread.join();
        }
    }

    std::uint16_t Port() const { return m_port; }

private:
    void Accept()
    {
        m_acceptor.async_accept(
            [this](beast::error_code error, tcp::socket socket)
            {
                if (error == asio::error::operation_aborted)
                {
                    return;
                }
                if (!error)
                {
                    std::make_shared<CSession>(std::move(socket), m_registry)->Read();
                }
                Accept();
            });
    }

    std::shared_ptr<prometheus::Registry> m_registry;
    // Declared before the acceptor, which is built on it and has to be destroyed first. A single
    // thread runs it, so handlers never overlap and sessions need no locks.
    asio::io_context m_io{1};
    tcp::acceptor m_acceptor{m_io};
    std::thread m_thread;
    std::uint16_t m_port = 0;
};

CPrometheusMetricsServer::CPrometheusMetricsServer(std::shared_ptr<spdlog::logger> logger,
                                                   std::shared_ptr<prometheus::Registry> registry)
    : m_logger(std::move(logger)), m_registry(std::move(registry))
{
}

CPrometheusMetricsServer::~CPrometheusMetricsServer()
{
    Stop();
}

bool CPrometheusMetricsServer::Start(std::int32_t port)
{
    // Releases the old port first, so that a restart can use the same one. If the new start then
    // fails, the old endpoint is gone too.
    Stop();
    // For example, 74626 (65536 + 9090) gives 9090, and -1 gives 65535.
    const auto tcpPort = static_cast<std::uint16_t>(port & 0xFFFF);
    m_logger->info("CPrometheusMetricsServer: Starting server on port {}", tcpPort);
    auto impl = std::make_unique<CImpl>(m_registry);
    try
    {
        impl->Listen(tcpPort);
    }
    catch (const std::exception& error)
    {
        m_logger->error("CPrometheusMetricsServer: Failed to start server on port {} - error {}", tcpPort,
                        error.what());
        return false;
    }
    // Stored only once listening has worked, so a null m_impl means "not running" to Stop and
    // GetPort.
    m_impl = std::move(impl);
    return true;
}

void CPrometheusMetricsServer::Stop()
{
    if (!m_impl)
    {
        return;
    }
    m_logger->info("CPrometheusMetricsServer: Stopping server");
    m_impl->Stop();
    m_impl.reset();
}

std::uint16_t CPrometheusMetricsServer::GetPort() const
{
    return m_impl ? m_impl->Port() : 0;
}

}  // namespace Brix::Kernel
