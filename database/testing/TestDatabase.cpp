/*
 * Builds the connection strings of the test server from one environment variable, and throws when
 * it is unset or empty. TestConnectionStringFor replaces the database name alone, so the other
 * settings stay the same.
 */
#include "database/testing/TestDatabase.h"

#include <cstdlib>
#include <regex>
#include <stdexcept>

namespace Brix::Testing
{

std::string TestConnectionString()
{
    const char* value = std::getenv("BRIX_TEST_ODBC");
    if (value == nullptr || *value == '\0')
        throw std::runtime_error(
            "BRIX_TEST_ODBC is not set: run the tests through scripts/test.sh, which starts the test "
            "database");
    return value;
}

std::string TestConnectionStringFor(const std::string& database)
{
    const std::string base = TestConnectionString();
    // The value runs to the next semicolon or the end: "Database=a;Option=3" with "b" becomes
    // "Database=b;Option=3". The key matches in any letter case and is kept as written.
    const std::regex name("(Database=)[^;]*", std::regex::icase);
    const std::string connectionString = std::regex_replace(base, name, "$1" + database);
    if (connectionString == base)
        throw std::runtime_error("the test connection string names no Database");
    return connectionString;
}

}  // namespace Brix::Testing
