/*
 * Runs the metrics resource with a real listener on the loopback interface and reads it over HTTP.
 * The port comes from an environment variable when the resource is constructed, and failures there
 * are logged rather than thrown, leaving a usable registry and port 0. Log output is collected in
 * a string that the fixture shares with the loggers, so tests can compare the messages.
 */
#include <gtest/gtest.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstdlib>
#include <string>

#include "kernel/metrics/Registry.h"
#include "kernel/resources/PrometheusMetricsResource.h"

using Brix::Kernel::CPrometheusMetricsResource;
namespace http = boost::beast::http;

namespace
{

// Gives a logger that appends to the shared string. Only the raw message and a newline are kept,
// without time or level, so tests can compare whole lines exactly.
std::shared_ptr<spdlog::logger> TestLogger(std::shared_ptr<std::string> lines)
{
    // base_sink holds its mutex while sink_it_ runs, so messages logged from different threads do
    // not mix in the string.
    class CSink : public spdlog::sinks::base_sink<std::mutex>
    {
    public:
        explicit CSink(std::shared_ptr<std::string> lines) : m_lines(std::move(lines)) {}

    protected:
        void sink_it_(const spdlog::details::log_msg& message) override
        {
            m_lines->append(message.payload.data(), message.payload.size()).append("\n");
        }
        void flush_() override {}

    private:
        std::shared_ptr<std::string> m_lines;
    };
    return std::make_shared<spdlog::logger>("Common", std::make_shared<CSink>(std::move(lines)));
}

// Sends one blocking request on a fresh connection and returns the whole response. The 11 stands
// for HTTP/1.1, and connection errors surface as exceptions that fail the test.
http::response<http::string_body> Get(std::uint16_t port, http::verb verb = http::verb::get)
{
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    socket.connect({boost::asio::ip::address_v4::loopback(), port});
    http::request<http::empty_body> request(verb, "/metrics", 11);
    request.set(http::field::host, "127.0.0.1");
    http::write(socket, request);
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(socket, buffer, response);
    return response;
}

class MetricsResourceTest : public testing::Test
{
protected:
    void TearDown() override { unsetenv("QUOR_PROMETHEUS_PORT"); }
    std::shared_ptr<std::string> m_lines = std::make_shared<std::string>();
};

}  // namespace

TEST_F(MetricsResourceTest, ServesTheRegistryInTextForm)
{
    // Port 0 lets the system pick a free port, so GetPort must report the one really bound and not
    // the configured 0.
    setenv("QUOR_PROMETHEUS_PORT", "0", 1);
    CPrometheusMetricsResource resource(TestLogger(m_lines));
    ASSERT_NE(resource.GetPort(), 0);
    EXPECT_EQ(resource.GetRegistry(), resource.GetRegistry());
    // The help text is empty, which is why the expected body has a TYPE line but no HELP line.
    resource.GetRegistry()->AddCounterFamily("brix_test_total", "", {}).Add({}).Increment(3);

    const auto response = Get(resource.GetPort());
    EXPECT_EQ(response.result(), http::status::ok);
    EXPECT_EQ(response.body(), "# TYPE brix_test_total counter\nbrix_test_total 3\n");
    EXPECT_NE(response[http::field::content_type].find("text/plain"), boost::beast::string_view::npos);
    EXPECT_EQ(Get(resource.GetPort(), http::verb::post).result(), http::status::method_not_allowed);
    EXPECT_NE(m_lines->find("CPrometheusMetricsServer: Starting server on port 0"), std::string::npos);
}

TEST_F(MetricsResourceTest, InvalidPortLeavesOnlyTheRegistry)
{
    // No digits, no text at all, and a number too large for a port.
    for (const char* value : {"letters", "", "99999999999"})
    {
        SCOPED_TRACE(value);
        // The log is compared as a whole below, so lines from the previous value must go.
        m_lines->clear();
        setenv("QUOR_PROMETHEUS_PORT", value, 1);
        CPrometheusMetricsResource resource(TestLogger(m_lines));
        EXPECT_EQ(resource.GetPort(), 0);
        EXPECT_NE(resource.GetRegistry(), nullptr);
        EXPECT_EQ(*m_lines, "CPrometheusMetricsResource: invalid port number\n");
    }
}

TEST_F(MetricsResourceTest, LeadingBlanksAndTrailingLettersStillGiveThePort)
{
    // Parsing skips the blanks and stops at the first letter, leaving 0, which again means a port
    // picked by the system.
    setenv("QUOR_PROMETHEUS_PORT", "  0abc", 1);
    CPrometheusMetricsResource resource(TestLogger(m_lines));
    EXPECT_NE(resource.GetPort(), 0);
}

TEST_F(MetricsResourceTest, PortInUseIsLoggedAndTheResourceStays)
{
    setenv("QUOR_PROMETHEUS_PORT", "0", 1);
    CPrometheusMetricsResource first(TestLogger(m_lines));
    ASSERT_NE(first.GetPort(), 0);
    // A second listener on the very same port cannot bind.
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor blocker(io);
    blocker.open(boost::asio::ip::tcp::v4());
    blocker.bind({boost::asio::ip::address_v4::any(), 0});
    blocker.listen();
    const auto taken = blocker.local_endpoint().port();
    setenv("QUOR_PROMETHEUS_PORT", std::to_string(taken).c_str(), 1);
    // Drops what the first resource logged, so the search below sees only the second one's
    // messages.
    m_lines->clear();
    CPrometheusMetricsResource second(TestLogger(m_lines));
    EXPECT_EQ(second.GetPort(), 0);
    // The match stops after "error " because the rest depends on the system.
    EXPECT_NE(m_lines->find("CPrometheusMetricsServer: Failed to start server on port " +
                            std::to_string(taken) + " - error "),
              std::string::npos);
}
