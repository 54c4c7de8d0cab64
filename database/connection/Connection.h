#pragma once

#include <cstdint>

namespace Brix::Common::Database
{

/// Transaction isolation levels of a connection.
enum class IsolationLevel : int
{
    Serializable = 0,
    RepeatableRead = 1,
    ReadCommitted = 2,
    ReadUncommitted = 3,
};

/// One open database connection as transactions see it. With auto-commit
/// off a transaction is always open; Commit and Rollback end it and the next
/// one begins at once.
class IConnection
{
public:
    virtual ~IConnection() = default;

    virtual void BeginTransaction() = 0;
    virtual void Disconnect() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    /// Raises "Unknown isolation level." for a value outside the enumeration.
    virtual void SetIsolationLevel(IsolationLevel level) = 0;
    /// The engine's identifier of the open transaction, -1 when the engine
    /// does not report one.
    virtual std::int64_t GetTransactionId() = 0;
};

}  // namespace Brix::Common::Database
