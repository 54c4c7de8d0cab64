/*
 * Fetches the metrics text over a new blocking connection: it connects, sends one GET, reads one
 * whole response and hands back its body.
 */
#include "kernel/testing/MetricsEndpoint.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace Brix::Testing
{

std::string GetMetricsText(std::uint16_t port)
{
    namespace http = boost::beast::http;
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    socket.connect({boost::asio::ip::address_v4::loopback(), port});
    // The 11 is Beast's way of writing HTTP/1.1, a version that requires the Host field set below.
    http::request<http::empty_body> request(http::verb::get, "/metrics", 11);
    request.set(http::field::host, "127.0.0.1");
    http::write(socket, request);
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(socket, buffer, response);
    return response.body();
}

}  // namespace Brix::Testing
