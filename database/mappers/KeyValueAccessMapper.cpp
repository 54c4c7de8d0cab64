/*
 * Reads and writes single values of the key/value table, each call in a transaction of its own.
 * The engine type and pool fixed at construction feed a lambda that opens the transaction, runs
 * one key/value function on its connection and commits. The retry helper may run that lambda
 * again, so the transaction is created inside it.
 */
#include "database/mappers/KeyValueAccessMapper.h"

#include "database/mappers/KeyValuePairs.h"
#include "database/transactions/Transaction.h"
#include "database/transactions/TransactionRetry.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

CKeyValueAccessMapper::CKeyValueAccessMapper(DatabaseType type,
                                             std::shared_ptr<Brix::Database::Common::IConnectionPool> pool)
    : m_type(static_cast<std::int32_t>(type)), m_pool(std::move(pool))
{
}

std::int32_t CKeyValueAccessMapper::GetMapperType()
{
    return static_cast<std::int32_t>(Brix::Common::Database::MapperType::KeyValueAccessMapper);
}

std::string CKeyValueAccessMapper::GetValue(const std::string& key)
{
    const auto engine = static_cast<DatabaseType>(m_type);
    std::string value;
    ExecuteWithTransactionRetry(engine,
                                [&]
                                {
                                    CTransaction transaction(m_pool, "CKeyValueAccessMapper::GetValue");
                                    // Assigned rather than appended, so a repeated attempt
                                    // replaces whatever an earlier one had read.
                                    value = ReadKeyValue(transaction.GetConnection(), engine, key);
                                    transaction.Commit();
                                });
    return value;
}

void CKeyValueAccessMapper::SetValue(const std::string& key, const std::string& value)
{
    const auto engine = static_cast<DatabaseType>(m_type);
    ExecuteWithTransactionRetry(engine,
                                [&]
                                {
                                    CTransaction transaction(m_pool, "CKeyValueAccessMapper::SetValue");
                                    // The lookup and the write inside this call share one
                                    // transaction; a repeat runs both again and chooses between
                                    // update and insert afresh.
                                    UpsertKeyValue(transaction.GetConnection(), engine, key, value);
                                    transaction.Commit();
                                });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
