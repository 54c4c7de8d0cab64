#pragma once

// Pieces of the statements the database module runs at its first start to
// add built-in rows a new installation lacks, in both dialects.

#include <memory>
#include <string>
#include <vector>

#include "database/dialect/DatabaseType.h"

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Database::FirstStart
{

/// A constant binary value, given as 32 hexadecimal digits, in the engine's
/// literal form.
std::string Binary(Brix::Database::Common::DAL::OdbcOtl::DatabaseType type, const char* hex);

/// What a SELECT of constants needs before a WHERE clause: MySQL selects a
/// constant row with a condition only from a table.
std::string ConstantRow(Brix::Database::Common::DAL::OdbcOtl::DatabaseType type);

/// "NOT EXISTS (...)": no row of the table has the value in the column.
std::string NotExists(const std::string& table, const std::string& column, const std::string& value);

/// " WHERE " and NotExists.
std::string Missing(const std::string& table, const std::string& column, const std::string& value);

/// Decorates the statements for the engine and runs them in one transaction
/// named `name`.
void Run(const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool,
         Brix::Database::Common::DAL::OdbcOtl::DatabaseType type, const char* name,
         const std::vector<std::string>& statements);

/// The statements decorated for the engine (schema-qualified table names).
std::vector<std::string> Decorated(Brix::Database::Common::DAL::OdbcOtl::DatabaseType type,
                                   const std::vector<std::string>& statements);

}  // namespace Brix::Database::Database::FirstStart
