/*
 * Asks a live database which tables of a given list it lacks and whether an existing table has
 * rows. Both functions pick the query text by engine and change nothing in the database.
 */
#include "database/starschema/ExistingTables.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "database/odbc/OtlConnect.h"
#include "database/odbc/OtlStream.h"
#include "database/setup/ScriptRunner.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

std::vector<std::string> ListMissingTables(otl_connect& connection, DatabaseType type,
                                           const std::vector<std::string>& names)
{
    // DATABASE() is the schema the MySQL connection has selected. With none selected it is NULL,
    // no row matches, and every requested name is reported missing.
    const char* query =
        type == DatabaseType::MySQL
            ? "SELECT TABLE_NAME FROM information_schema.tables WHERE TABLE_SCHEMA = DATABASE();"
            : "SELECT TABLE_NAME FROM information_schema.tables WHERE TABLE_SCHEMA = 'dbo';";
    std::vector<std::string> existing;
    Brix::Setup::Common::Database::Framework::ReadNameList(query, connection, existing);
    // Both engines compare table names without regard to case.
    const auto lower = [](std::string text)
    {
        // std::tolower is undefined for negative values, which a plain char can hold, hence the
        // unsigned char parameter.
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    };
    std::set<std::string> known;
    for (const auto& name : existing)
        known.insert(lower(name));
    std::vector<std::string> missing;
    // Lower case serves the lookup alone: the result keeps the caller's spelling, and a name
    // listed twice is reported twice.
    for (const auto& name : names)
        if (known.count(lower(name)) == 0)
            missing.push_back(name);
    return missing;
}

bool TableHoldsRows(otl_connect& connection, DatabaseType type, const std::string& name)
{
    const std::string table = Brix::Setup::Common::Database::Framework::QuoteIdentifier(name, type);
    // One row is enough to answer, so LIMIT 1 or TOP 1 spares reading a large table.
    const std::string query = type == DatabaseType::MySQL ? "SELECT 1 FROM " + table + " LIMIT 1;"
                                                          : "SELECT TOP 1 1 FROM dbo." + table + ";";
    otl_nocommit_stream stream(1, query.c_str(), connection);
    return !stream.eof();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
