#pragma once

#include <cstdint>
#include <memory>

#include "database/mappers/types/Mapper.h"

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
    /// database error (never raises for one).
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
    /// the server's defaults. Raises the database error when that fails.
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
    virtual const char* GetResetStatement() const = 0;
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
    /// Session settings a holder may change, back to the server's defaults.
    static constexpr const char* kResetStatement =
        "SET SESSION autocommit=0, tx_isolation='READ-COMMITTED', foreign_key_checks=DEFAULT, "
        "unique_checks=DEFAULT, sql_mode=DEFAULT, time_zone=DEFAULT, max_statement_time=DEFAULT, "
        "innodb_lock_wait_timeout=DEFAULT, lock_wait_timeout=DEFAULT, group_concat_max_len=DEFAULT, "
        "sql_safe_updates=DEFAULT, sql_select_limit=DEFAULT, max_join_size=DEFAULT, "
        "sql_auto_is_null=DEFAULT, big_tables=DEFAULT";

protected:
    const char* GetCheckStatement() const override { return kCheckStatement; }
    const char* GetResetStatement() const override { return kResetStatement; }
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
    const char* GetResetStatement() const override { return kResetStatement; }
    bool AppendsNativeCode() const override { return true; }
};

}  // namespace Brix::Database::DALOdbcOtlMSSQL::Common
