#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/mappers/types/Mapper.h"

class otl_connect;

namespace Brix::Common::Database
{
class IConnection;
}

namespace Brix::Database::Common
{

class IAcquisitionStrategy;

/// What a connection check found.
enum class ConnectionState : std::int32_t
{
    Ok = 0,
    Failed = 1,
    ReadOnly = 2,
};

/// Everything the pool and the connection creator need to know about one
/// database engine. Stateless; any thread may call it, but the connection
/// operations only on a connection the caller holds.
class IConnectionPoolMapper : public virtual Brix::Common::Database::IMapper
{
public:
    ~IConnectionPoolMapper() override = default;

    /// Runs the engine's trivial query and commits: Ok, or Failed on any
    /// database error (never raises for one). The query is prepared at a
    /// connection's first check and kept on the connection for the next
    /// ones; a failed check drops it with the connection.
    virtual ConnectionState CheckConnection(
        const std::shared_ptr<Brix::Common::Database::IConnection>& connection) = 0;
    /// The server's connection limit; raises std::runtime_error
    /// "Cannot obtain max_connections." or the cleaned database message.
    virtual std::int32_t GetMaxConnections(
        const std::shared_ptr<Brix::Common::Database::IConnection>& connection) = 0;
    /// A new floating strategy (8, 24, 2) on every call.
    virtual std::shared_ptr<IAcquisitionStrategy> CreateAcquisitionStrategy() = 0;
    virtual bool IsConnectionCheckEnabled() = 0;
    virtual std::int32_t GetConnectionCheckPeriod() = 0;
    virtual std::int32_t GetEvictionPeriod() = 0;
    virtual std::int32_t GetMaxIdleTime() = 0;
    virtual std::int32_t GetMaxConnectAttempts() = 0;
    virtual std::int32_t GetMaxConnectSeconds() = 0;
    /// Puts a connection that comes back to the pool into the state a new
    /// one has: what is still open rolled back, auto-commit off, read
    /// committed, and the session settings a holder may have changed back at
    /// the server's defaults. Sends nothing for what the holder left as it
    /// found it: no roll-back when no statement ran since the last commit or
    /// roll-back, no settings when only data statements ran. A failed
    /// roll-back marks the connection for replacement; the database error of
    /// either step is raised (a failed settings reset is tried again at the
    /// next return).
    virtual void ResetSession(const std::shared_ptr<Brix::Common::Database::IConnection>& connection) = 0;
};

}  // namespace Brix::Database::Common

namespace Brix::Database::Common::DAL::OdbcOtl
{

/// The numbers and the statement texts both engines share.
class COtlConnectionPoolMapperBase : public Brix::Database::Common::IConnectionPoolMapper
{
public:
    std::int32_t GetMapperType() override { return 2; }
    ConnectionState CheckConnection(
        const std::shared_ptr<Brix::Common::Database::IConnection>& connection) override;
    std::int32_t GetMaxConnections(
        const std::shared_ptr<Brix::Common::Database::IConnection>& connection) override;
    std::shared_ptr<IAcquisitionStrategy> CreateAcquisitionStrategy() override;
    bool IsConnectionCheckEnabled() override { return true; }
    std::int32_t GetConnectionCheckPeriod() override { return 300; }
    std::int32_t GetEvictionPeriod() override { return 120; }
    std::int32_t GetMaxIdleTime() override { return 600; }
    std::int32_t GetMaxConnectAttempts() override { return 3; }
    std::int32_t GetMaxConnectSeconds() override { return 120; }
    void ResetSession(const std::shared_ptr<Brix::Common::Database::IConnection>& connection) override;

protected:
    virtual const char* GetCheckStatement() const = 0;
    /// The statements that put a session's settings back, in order. Called
    /// once per connection, on the connection: an engine may ask the server
    /// which one it is.
    virtual std::vector<std::string> CreateResetStatements(otl_connect& connect) = 0;
    /// Whether a failed limit query names the driver's native code.
    virtual bool AppendsNativeCode() const = 0;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl

namespace Brix::Database::DALOdbcOtlMySQL::Common
{

class COtlMySQLConnectionPoolMapper
    : public Brix::Database::Common::DAL::OdbcOtl::COtlConnectionPoolMapperBase
{
public:
    static constexpr const char* kCheckStatement = "SELECT NOW()";
    /// Accepted by MySQL 5.7, MySQL 8 and MariaDB alike.
    static constexpr const char* kIsolationStatement =
        "SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED";
    /// Asked once per connection: the statement time limit has a different
    /// name on each server.
    static constexpr const char* kServerQuery = "SELECT @@version, @@version_comment";

    /// Whether the answers to kServerQuery name a MariaDB server.
    static bool IsMariaDb(const std::string& version, const std::string& versionComment);
    /// The reset for a MariaDB server or a MySQL server: the isolation
    /// statement, then the session settings a holder may change back at the
    /// server's defaults, with the statement time limit under the server's
    /// own name (max_statement_time on MariaDB, max_execution_time on MySQL).
    static std::vector<std::string> GetResetStatements(bool mariaDb);

protected:
    const char* GetCheckStatement() const override { return kCheckStatement; }
    std::vector<std::string> CreateResetStatements(otl_connect& connect) override;
    bool AppendsNativeCode() const override { return false; }
};

}  // namespace Brix::Database::DALOdbcOtlMySQL::Common

namespace Brix::Database::DALOdbcOtlMSSQL::Common
{

class COtlMSSQLConnectionPoolMapper
    : public Brix::Database::Common::DAL::OdbcOtl::COtlConnectionPoolMapperBase
{
public:
    static constexpr const char* kCheckStatement = "SELECT CURRENT_TIMESTAMP";
    static constexpr const char* kResetStatement =
        "SET XACT_ABORT ON; SET TRANSACTION ISOLATION LEVEL READ COMMITTED; SET LOCK_TIMEOUT -1";

protected:
    const char* GetCheckStatement() const override { return kCheckStatement; }
    std::vector<std::string> CreateResetStatements(otl_connect&) override { return {kResetStatement}; }
    bool AppendsNativeCode() const override { return true; }
};

}  // namespace Brix::Database::DALOdbcOtlMSSQL::Common
