#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Brix::Database::Common
{

class CConnectionResource;

/// Connection parameters that the database module hands to the builder.
struct BuildInfo
{
    std::string connectionString;  ///< holds the password: never logged
    std::int32_t maxConnectAttempts = 3;
    std::int32_t maxConnectSeconds = 120;
};

/// Makes every new database connection of the server.
class IConnectionCreator
{
public:
    virtual ~IConnectionCreator() = default;

    /// A new connection, logged on; raises when every allowed attempt failed.
    /// Safe to call from several threads at once.
    virtual std::shared_ptr<CConnectionResource> CreateConnection() = 0;
    /// The resource cloned for each connection; set once, before any
    /// connection is created.
    virtual void SetConnectionPrototype(std::shared_ptr<CConnectionResource> prototype) = 0;
    /// Raises when the ODBC driver manager cannot be relied upon.
    virtual void CheckDriverManager() = 0;
};

}  // namespace Brix::Database::Common
