#include "kernel/resources/PrometheusMetricsResource.h"

#include <spdlog/spdlog.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>

#include "kernel/Environment.h"
#include "kernel/metrics/PrometheusMetricsServer.h"
#include "kernel/metrics/Registry.h"

namespace Brix::Kernel
{

namespace
{

// Reads the number the way the C library's text-to-integer conversion does:
// leading white space and a sign, then digits up to the first other
// character. Nothing when no digit is read or the number leaves 32 bits.
std::optional<std::int32_t> ParsePort(const std::string& text)
{
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
    {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace

CPrometheusMetricsResource::CPrometheusMetricsResource(std::shared_ptr<spdlog::logger> logger)
    : m_logger(std::move(logger)),
      m_registry(std::make_shared<prometheus::Registry>()),
      m_server(std::make_unique<CPrometheusMetricsServer>(m_logger, m_registry))
{
    const auto variable = Common::GetEnvironmentVariable("QUOR_PROMETHEUS_PORT");
    const auto port = variable ? ParsePort(*variable) : std::nullopt;
    if (!port)
    {
        m_logger->warn("CPrometheusMetricsResource: invalid port number");
        return;
    }
    m_server->Start(*port);
}

CPrometheusMetricsResource::~CPrometheusMetricsResource()
{
    m_server->Stop();
}

std::uint16_t CPrometheusMetricsResource::GetPort() const
{
    return m_server->GetPort();
}

}  // namespace Brix::Kernel
