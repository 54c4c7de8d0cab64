/*
 * Runs database scripts piece by piece and applies statement templates to lists of names, all on a
 * connection that the caller passes in. The script path pulls pieces from a tokenizer, filters
 * them and hands the rest to an executor, which for a connection is a direct execution. The
 * catalogue path has two halves: a query fills a vector of names, and that vector then drives one
 * quoted statement per name.
 */
#include "database/setup/ScriptRunner.h"

#include <boost/format.hpp>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/odbc/OtlConnect.h"
#include "database/odbc/TextConversion.h"

namespace Brix::Setup::Common::Database::Framework
{

using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;

namespace
{

const std::regex& SkipPattern()
{
    // Compiled once, on first use, whichever thread comes first.
    static const std::regex pattern(R"(sys\.sp_addextendedproperty)", std::regex::ECMAScript);
    return pattern;
}

}  // namespace

void RunScript(const std::string& script, ISqlStreamTokenizer& tokenizer, const StatementExecutor& execute)
{
    const std::regex& skip = SkipPattern();
    std::istringstream input(script);
    std::string statement;
    while (tokenizer.GetNextStatement(input, statement))
    {
        // The search matches anywhere in the piece, so the whole piece is dropped, other
        // statements in it included. Because this comes before the name check, a dropped piece may
        // contain the default name without stopping the run.
        if (std::regex_search(statement, skip))
            continue;
        // A plain, case-sensitive substring test: "brix_test2" or a mention inside a comment or
        // literal stops the run too.
        if (statement.find(kDefaultDatabaseName) != std::string::npos)
            throw std::runtime_error(
                std::string("RunScript: A statement names the default database name \"") +
                kDefaultDatabaseName +
                "\". Statements containing it must not be executed because the customer's "
                "database may have another name.");
        execute(statement);
    }
}

void RunScript(const std::string& script, ISqlStreamTokenizer& tokenizer, otl_connect& connection)
{
    RunScript(script, tokenizer,
              [&connection](const std::string& statement)
              { otl_cursor::direct_exec(connection, statement.c_str()); });
}

void ReadNameList(const std::string& query, otl_connect& connection, std::vector<std::string>& names)
{
    otl_nocommit_stream stream(1, query.c_str(), connection);
    while (stream.eof() == 0)
    {
        std::string name;
        stream >> name;
        names.push_back(std::move(name));
    }
}

std::string QuoteIdentifier(const std::string& name, DatabaseType type)
{
    if (type != DatabaseType::MSSQL && type != DatabaseType::MySQL)
        throw std::runtime_error("QuoteIdentifier: Unknown database type.");
    // Length is counted in UTF-16 units, not bytes, so a character outside the basic plane counts
    // as two towards the 128.
    const std::u16string units = Brix::Database::Common::DAL::OdbcOtl::Utf8ToUtf16(name);
    if (name.empty() || units.size() > 128)
        throw std::runtime_error("QuoteIdentifier: \"" + name + "\" is not a valid identifier.");
    for (char16_t c : units)
        if (c < 0x20 || c == 0x7F)
            throw std::runtime_error("QuoteIdentifier: an identifier contains a control character.");
    const char open = type == DatabaseType::MSSQL ? '[' : '`';
    const char close = type == DatabaseType::MSSQL ? ']' : '`';
    std::string quoted(1, open);
    // Only the closing quote needs doubling: on SQL Server a]b becomes [a]]b]. Going byte by byte
    // is fine for UTF-8, whose multi-byte sequences never contain ASCII bytes.
    for (char c : name)
    {
        quoted.push_back(c);
        if (c == close)
            quoted.push_back(c);
    }
    quoted.push_back(close);
    return quoted;
}

void ExecuteForEachName(const std::string& statementTemplate, otl_connect& connection,
                        const std::vector<std::string>& names, DatabaseType type)
{
    for (const std::string& name : names)
    {
        // Boost.Format parses only the template, so a percent sign in a name stays literal, while
        // one in the template must be written "%%".
        const std::string sql = (boost::format(statementTemplate) % QuoteIdentifier(name, type)).str();
        otl_nocommit_stream stream(1, sql.c_str(), connection);
        stream.close();
    }
}

std::int64_t MillisecondsSince(std::chrono::system_clock::time_point since)
{
    const auto nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now() - since)
            .count();
    return nanoseconds / 1000000;
}

}  // namespace Brix::Setup::Common::Database::Framework
