#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "database/dialect/DatabaseType.h"

class otl_connect;

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl
{

/// A function that runs at the end of every attempt of a retried
/// transaction, before the transaction ends, with the operation's name, so
/// that tests can make attempts fail after their statements ran; none by
/// default. Set and run from any thread.
class CAttemptHook
{
public:
    using Hook = std::function<void(const std::string& operation)>;

    void Set(Hook hook);
    /// Calls a copy of the hook taken under the lock, so a hook may set another.
    void Run(const char* operation) const;

private:
    mutable std::mutex m_mutex;
    Hook m_hook;
};

/// Runs `attempt` under ExecuteWithTransactionRetry, each attempt on the
/// connection of a new transaction from `pool` named `connectionName`. After
/// the attempt the hook runs with `operation`; then the transaction commits,
/// or, when `commit` is false, is rolled back. `retryText`, when given,
/// receives the message of every retry request that ended an attempt.
void RunRetriedAttempts(DatabaseType type,
                        const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool,
                        const char* connectionName, const CAttemptHook& hook, const char* operation,
                        const std::function<void(otl_connect&)>& attempt, bool commit = true,
                        std::string* retryText = nullptr);

}  // namespace Brix::Database::Common::DAL::OdbcOtl
