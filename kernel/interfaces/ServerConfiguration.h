#pragma once

#include <memory>

#include "kernel/interfaces/Resource.h"

namespace Brix::Common::Kernel
{

/// The server's stored settings as modules see them (resource type 10).
class IConfigurationResource : public IResource
{
};

/// The server configuration: the settings the kernel itself reads.
class IServerConfigurationResource : public IConfigurationResource
{
public:
    /// The configured trace-log level, 0 (trace) to 5 (critical).
    virtual int GetTraceLogVerbosity() const = 0;
    /// Whether crash reports may be sent to the maker.
    virtual bool IsTelemetryEnabled() const = 0;
};

using IConfigurationResourcePtr = std::shared_ptr<IConfigurationResource>;
using IServerConfigurationResourcePtr = std::shared_ptr<IServerConfigurationResource>;

}  // namespace Brix::Common::Kernel
