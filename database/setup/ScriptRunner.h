#pragma once

// Running routine scripts and catalogue-driven statements inside the
// caller's transaction. Nothing here commits or rolls back: the caller does.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "database/dialect/DatabaseType.h"
#include "database/setup/SqlStreamTokenizer.h"

class otl_connect;

namespace Brix::Setup::Common::Database::Framework
{

/// The database name that the installation gives the server's database by
/// default (the run and test commands create it). Scripts must never name
/// it: a customer's database may be called otherwise.
inline constexpr const char* kDefaultDatabaseName = "brix_test";

/// Executes one statement text as it is, reading no rows.
using StatementExecutor = std::function<void(const std::string&)>;

/// Asks the tokenizer for one piece after the other and executes each,
/// passing over calls of sys.sp_addextendedproperty. A piece that names the
/// default database name stops the run with a runtime error (pieces run
/// before it stay executed in the transaction); a database error stops it
/// with the layer's exception.
void RunScript(const std::string& script, ISqlStreamTokenizer& tokenizer, const StatementExecutor& execute);
void RunScript(const std::string& script, ISqlStreamTokenizer& tokenizer, otl_connect& connection);

/// Appends the first column of every row of the query, read as text.
void ReadNameList(const std::string& query, otl_connect& connection, std::vector<std::string>& names);

/// Runs the template once per name, "%1%" replaced by the name quoted as an
/// identifier of the engine (after checking that it is one). A template
/// without "%1%" raises Boost.Format's error.
void ExecuteForEachName(const std::string& statementTemplate, otl_connect& connection,
                        const std::vector<std::string>& names,
                        Brix::Database::Common::DAL::OdbcOtl::DatabaseType type);

/// The name quoted as an identifier: `name` on MySQL, [name] on SQL Server,
/// the closing quote doubled. Raises std::runtime_error for an empty name,
/// one longer than 128 characters or one with control characters.
std::string QuoteIdentifier(const std::string& name, Brix::Database::Common::DAL::OdbcOtl::DatabaseType type);

// The same operations on a transaction (anything with GetConnection()
// returning the otl_connect it runs on).
template <class Transaction>
requires requires(Transaction& t)
{
    t.GetConnection();
}
void RunScript(const std::string& script, ISqlStreamTokenizer& tokenizer, Transaction& transaction)
{
    RunScript(script, tokenizer, static_cast<otl_connect&>(transaction.GetConnection()));
}
template <class Transaction>
requires requires(Transaction& t)
{
    t.GetConnection();
}
void ReadNameList(const std::string& query, Transaction& transaction, std::vector<std::string>& names)
{
    ReadNameList(query, static_cast<otl_connect&>(transaction.GetConnection()), names);
}
template <class Transaction>
requires requires(Transaction& t)
{
    t.GetConnection();
}
void ExecuteForEachName(const std::string& statementTemplate, Transaction& transaction,
                        const std::vector<std::string>& names,
                        Brix::Database::Common::DAL::OdbcOtl::DatabaseType type)
{
    ExecuteForEachName(statementTemplate, static_cast<otl_connect&>(transaction.GetConnection()), names,
                       type);
}

/// Whole milliseconds from the time point to now, toward zero (negative for
/// a time point in the future).
std::int64_t MillisecondsSince(std::chrono::system_clock::time_point since);

/// Empties the working containers of the dynamic-group memory store: the
/// key-to-list table, the counter, the entry table and the list (whose
/// capacity is kept for the next match).
template <class KeyToList, class Counter, class Entries, class List>
void ClearStoreCaches(KeyToList& keyToList, Counter& counter, Entries& entries, List& list)
{
    keyToList.clear();
    counter = 0;
    entries.clear();
    list.clear();
}

}  // namespace Brix::Setup::Common::Database::Framework
