/*
 * Runs a piece of database work in a transaction of its own and repeats it when the retry logic
 * asks for it. A hook can step in between the work and its commit.
 */
#include "database/transactions/RetriedAttempts.h"

#include "database/transactions/DatabaseRetryException.h"
#include "database/transactions/Transaction.h"
#include "database/transactions/TransactionRetry.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{

void CAttemptHook::Set(Hook hook)
{
    std::lock_guard lock(m_mutex);
    m_hook = std::move(hook);
}

// The hook is copied under the lock and called without it, so a hook may itself call Set and a
// slow one blocks nobody.
void CAttemptHook::Run(const char* operation) const
{
    Hook hook;
    {
        std::lock_guard lock(m_mutex);
        hook = m_hook;
    }
    if (hook)
        hook(operation);
}

void RunRetriedAttempts(DatabaseType type,
                        const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool,
                        const char* connectionName, const CAttemptHook& hook, const char* operation,
                        const std::function<void(otl_connect&)>& attempt, bool commit, std::string* retryText)
{
    ExecuteWithTransactionRetry(type,
                                [&]
                                {
                                    try
                                    {
                                        // Made inside the repeated function, so each attempt
                                        // starts with a fresh transaction. It is destroyed before
                                        // the catch block runs.
                                        CTransaction transaction(pool, connectionName);
                                        attempt(transaction.GetConnection());
                                        // If the hook throws, the commit below is skipped, as it
                                        // is when the attempt itself throws.
                                        hook.Run(operation);
                                        if (commit)
                                            transaction.Commit();
                                    }
                                    catch (const CDatabaseRetryException& retry)
                                    {
                                        // Later retries overwrite the text, and a final success
                                        // leaves the last reason in place.
                                        if (retryText != nullptr)
                                            *retryText = retry.what();
                                        // Passing the exception on is what lets
                                        // ExecuteWithTransactionRetry learn of it.
                                        throw;
                                    }
                                });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl
