#pragma once

#include <memory>
#include <string>

#include "infrastructure/configuration/Configuration.h"
#include "kernel/interfaces/StartupConfiguration.h"

namespace Brix::Kernel::Common
{

/// The start-up configuration: DatabaseType and DatabaseConnectionString
/// read from StartupConfiguration.ini. Immutable once constructed.
class CStartupConfigurationResource : public Brix::Common::Kernel::IStartupConfigurationResource,
                                      public Products::Common::Brix::Configuration::Configuration
{
public:
    /// Reads `path`. Throws std::runtime_error "Invalid startup
    /// configuration. Cannot read input file or settings are incorrect.The
    /// expected filename was:<path>" when the file is missing or either value
    /// is absent or empty, and the reader's and parameters' errors (a line
    /// without "=", an unknown database type name) unchanged.
    explicit CStartupConfigurationResource(const std::string& path);

    Brix::Common::Kernel::DatabaseType GetDatabaseType() const override;
    std::string GetDatabaseConnectionString() const override;
    Brix::Common::Kernel::ResourceType GetResourceType() const override
    {
        return Brix::Common::Kernel::ResourceType::StartupConfiguration;
    }
};

}  // namespace Brix::Kernel::Common
