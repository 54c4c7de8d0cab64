#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kernel/interfaces/Resource.h"

namespace Brix::Common::Kernel
{

/// The database engine named in StartupConfiguration.ini.
enum class DatabaseType : std::int32_t
{
    None = 0,
    MySqlOdbc = 1,
    SQLiteNative = 2,
    MSSQLOdbc = 3,
};

/// The two settings the server needs before any module runs.
class IStartupConfiguration
{
public:
    virtual ~IStartupConfiguration() = default;

    virtual DatabaseType GetDatabaseType() const = 0;
    /// The ODBC connection string exactly as written; it holds credentials,
    /// so it is never logged.
    virtual std::string GetDatabaseConnectionString() const = 0;
};

/// The start-up configuration as it sits in the resource collection (type 6).
class IStartupConfigurationResource : public IStartupConfiguration, public IResource
{
};

using IStartupConfigurationResourcePtr = std::shared_ptr<IStartupConfigurationResource>;

}  // namespace Brix::Common::Kernel
