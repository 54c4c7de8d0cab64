#pragma once

#include <memory>

#include "kernel/interfaces/PrometheusMetrics.h"

namespace spdlog
{
class logger;
}

namespace Brix::Kernel
{

class CPrometheusMetricsServer;

/// Owns the metrics registry and the endpoint that publishes it on the port
/// named by QUOR_PROMETHEUS_PORT.
class CPrometheusMetricsResource : public Brix::Common::Kernel::IPrometheusMetricsResource
{
public:
    /// Creates the registry and starts the endpoint when the variable holds a
    /// number; otherwise logs "CPrometheusMetricsResource: invalid port
    /// number" and leaves the endpoint stopped. Never throws for a bad port.
    explicit CPrometheusMetricsResource(std::shared_ptr<spdlog::logger> logger);
    ~CPrometheusMetricsResource() override;
    CPrometheusMetricsResource(const CPrometheusMetricsResource&) = delete;
    CPrometheusMetricsResource& operator=(const CPrometheusMetricsResource&) = delete;

    Brix::Common::Kernel::ResourceType GetResourceType() const override
    {
        return Brix::Common::Kernel::ResourceType::Metrics;
    }
    std::shared_ptr<prometheus::Registry> GetRegistry() const override { return m_registry; }

    /// The endpoint's port, 0 when it does not run.
    std::uint16_t GetPort() const;

private:
    std::shared_ptr<spdlog::logger> m_logger;
    std::shared_ptr<prometheus::Registry> m_registry;
    std::unique_ptr<CPrometheusMetricsServer> m_server;
};

}  // namespace Brix::Kernel
