/*
 * Builds the SQL fragments that differ between the two dialects and runs finished statements in
 * one transaction. Callers join fragments into insert-if-missing statements, pass them through
 * Decorated and give the result to Run, which executes the text unchanged.
 */
#include "database/module/FirstStartSql.h"

#include "database/dialect/SqlHelpers.h"
#include "database/odbc/OtlConnect.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Database::FirstStart
{

using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;

std::string Binary(DatabaseType type, const char* hex)
{
    // The digits 7F01 become UNHEX('7F01') for MySQL and 0x7F01 otherwise.
    return type == DatabaseType::MySQL ? std::string("UNHEX('") + hex + "')" : std::string("0x") + hex;
}

std::string ConstantRow(DatabaseType type)
{
    return type == DatabaseType::MySQL ? " FROM DUAL" : "";
}

std::string NotExists(const std::string& table, const std::string& column, const std::string& value)
{
    // The value is pasted in as SQL text, so callers pass a finished literal such as Binary
    // returns.
    return "NOT EXISTS (SELECT 1 FROM " + table + " WHERE " + column + " = " + value + ")";
}

std::string Missing(const std::string& table, const std::string& column, const std::string& value)
{
    return " WHERE " + NotExists(table, column, value);
}

std::vector<std::string> Decorated(DatabaseType type, const std::vector<std::string>& statements)
{
    std::vector<std::string> decorated;
    for (const auto& statement : statements)
    {
        decorated.push_back(Brix::Database::Common::DAL::OdbcOtl::GetDecoratedStatement(type, statement));
    }
    return decorated;
}

void Run(const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool, DatabaseType type,
         const char* name, const std::vector<std::string>& statements)
{
    Brix::Database::Common::DAL::OdbcOtl::CTransactionWork work(type, pool, name, nullptr, nullptr);
    for (const auto& statement : statements)
    {
        work.GetConnection().direct_exec(statement.c_str());
    }
    // An exception from a statement leaves before this line, so a partly run list is not
    // committed.
    work.Commit();
}

}  // namespace Brix::Database::Database::FirstStart
