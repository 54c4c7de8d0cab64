#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/connection/ConnectionResource.h"
#include "database/connection/OtlConnection.h"
#include "database/odbc/OtlStream.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{

/// What the pool's session reset keeps per connection.
struct SessionResetState
{
    /// The statements that put the session's settings back, chosen once for
    /// the server this connection reached; empty until the first reset.
    std::vector<std::string> statements;
    /// A failed reset of this connection was logged at warning level.
    bool failureReported = false;
};

/// A connection to the server's database through the ODBC driver manager.
/// Logged on with auto-commit off and read-committed isolation; one holder
/// at a time (the pool decides who). The connection string is never logged.
class COtlConnectionResource : public CConnectionResource, public IOtlConnection
{
public:
    COtlConnectionResource();
    ~COtlConnectionResource() override;

    void BeginTransaction() override;
    /// Commits what is open and logs off; nothing when not connected.
    void Disconnect() override;
    void Commit() override;
    /// A failing roll-back marks the connection for recycling, then raises.
    void Rollback() override;
    void SetIsolationLevel(Brix::Common::Database::IsolationLevel level) override;
    std::int64_t GetTransactionId() override;

    std::shared_ptr<CConnectionResource> CreateNew() override;
    void Connect(const std::string& connectionString) override;
    std::shared_ptr<otl_connect> GetOtlConnect() override;
    virtual bool IsOtlConnection() { return true; }

    Brix::Common::Database::IsolationLevel GetIsolationLevel() const { return m_isolationLevel; }
    /// The last driver error that could not be raised because another
    /// exception was already unwinding (empty when none).
    const std::string& GetSuppressedError() const { return m_suppressedError; }
    /// Belongs to the connection's holder, like the connection itself.
    SessionResetState& GetSessionResetState() { return m_sessionReset; }
    /// The pool's connection check statement, prepared on this connection at
    /// its first check and executed again at the next ones; empty before the
    /// first check and after a failed one. Belongs to the holder; closed
    /// before the connection logs off or logs on again.
    std::unique_ptr<otl_nocommit_stream>& GetCheckStatement() { return m_checkStatement; }

    /// The maximum size of long values that a new connection starts with.
    static constexpr int kMaxLongSize = 1048576;

protected:
    /// The connection string handed to the driver: the configured one with
    /// uncached results asked for (NO_CACHE), so that statements that ask
    /// for a streamed result get one; every other statement keeps its result
    /// cached on the client (otl_connect::set_result_cursor).
    virtual std::string DriverConnectionString(const std::string& configured) const;
    virtual void OnBeforeConnect() {}
    virtual void OnAfterConnect() {}

    std::shared_ptr<otl_connect> m_connect;
    Brix::Common::Database::IsolationLevel m_isolationLevel =
        Brix::Common::Database::IsolationLevel::ReadCommitted;
    std::string m_suppressedError;
    SessionResetState m_sessionReset;
    // After the connection, so that the statement is freed before it.
    std::unique_ptr<otl_nocommit_stream> m_checkStatement;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl
