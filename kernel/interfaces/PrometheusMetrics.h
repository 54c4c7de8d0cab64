#pragma once

#include <memory>

#include "kernel/interfaces/Resource.h"

namespace prometheus
{
class Registry;
}

namespace Brix::Common::Kernel
{

/// The metrics registry as it sits in the resource collection (type 13);
/// present only when QUOR_PROMETHEUS_PORT is set.
class IPrometheusMetricsResource : public IResource
{
public:
    /// The one registry of the process; every call returns the same one.
    virtual std::shared_ptr<prometheus::Registry> GetRegistry() const = 0;
};

}  // namespace Brix::Common::Kernel
