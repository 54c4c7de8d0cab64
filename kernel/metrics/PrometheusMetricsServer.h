#pragma once

#include <cstdint>
#include <memory>
#include <thread>

namespace spdlog
{
class logger;
}

namespace prometheus
{
class Registry;
}

namespace Brix::Kernel
{

/// The metrics HTTP endpoint: answers every GET with the registry in the
/// Prometheus text form, from a thread of its own.
class CPrometheusMetricsServer
{
public:
    CPrometheusMetricsServer(std::shared_ptr<spdlog::logger> logger,
                             std::shared_ptr<prometheus::Registry> registry);
    CPrometheusMetricsServer(const CPrometheusMetricsServer&) = delete;
    CPrometheusMetricsServer& operator=(const CPrometheusMetricsServer&) = delete;
    ~CPrometheusMetricsServer();

    /// Listens on every IPv4 address at `port` (its low 16 bits). A failure
    /// is logged, not raised; the endpoint then stays stopped. Returns
    /// whether the endpoint runs.
    bool Start(std::int32_t port);
    /// Ends the thread; does nothing when the endpoint is not running.
    void Stop();
    /// The port actually bound (0 when not running); differs from the
    /// requested one only when that was 0.
    std::uint16_t GetPort() const;

private:
    class CImpl;

    std::shared_ptr<spdlog::logger> m_logger;
    std::shared_ptr<prometheus::Registry> m_registry;
    std::unique_ptr<CImpl> m_impl;
};

}  // namespace Brix::Kernel
