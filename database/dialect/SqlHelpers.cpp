/*
 * Builds the SQL fragments that differ between MySQL and SQL Server and converts UUIDs between
 * written and 16-byte form. Nearly all SQL helpers go through Pick, which runs the variant for the
 * given engine and throws the helper's own message for an unknown one. The helpers for creating,
 * filling and dropping a temporary table decorate the name in the same way, so callers pass the
 * same bare name to each. Names, columns and arguments are inserted as they stand.
 */
#include "database/dialect/SqlHelpers.h"

#include "infrastructure/platform/Strings.h"

#include <boost/uuid/nil_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <cctype>
#include <stdexcept>

namespace Brix::Database::Common::DAL::OdbcOtl
{

namespace
{

// Picks the text for the engine; the message names the calling helper.
template <class My, class Ms>
std::string Pick(DatabaseType type, const char* error, My mysql, Ms mssql)
{
    // There is no default case, so a compiler can warn when an enumerator is added. The throw
    // below catches numbers cast to the enum that match no enumerator.
    switch (type)
    {
        case DatabaseType::MySQL:
            return mysql();
        case DatabaseType::MSSQL:
            return mssql();
    }
    throw std::runtime_error(error);
}

// The position is a zero-based index into the input. As next() has already moved on, callers pass
// pos - 1 for a wrong character and pos for missing or extra input.
[[noreturn]] void Invalid(std::size_t position, const char* reason)
{
    throw std::runtime_error("Invalid UUID string at position " + std::to_string(position) + ": " + reason);
}

// 32 hexadecimal digits, optionally in braces, with no dashes or with a dash
// after the 4th, 6th, 8th and 10th byte.
boost::uuids::uuid Parse(const std::string& text)
{
    boost::uuids::uuid u{};
    std::size_t pos = 0;
    // The only place that reads the input, so the end of the text is checked for every character.
    auto next = [&]() -> char
    {
        if (pos >= text.size())
            Invalid(pos, "unexpected end of input");
        return text[pos++];
    };
    char c = next();
    const bool brace = c == '{';
    if (brace)
        c = next();
    bool dashes = false;
    for (int i = 0; i < 16; ++i)
    {
        if (i != 0)
            c = next();
        if (i == 4)
        {
            // The character before the fifth byte settles the style. With a dash here the other
            // three are required; without one, a later dash fails as a non-digit.
            dashes = c == '-';
            if (dashes)
                c = next();
        }
        else if ((i == 6 || i == 8 || i == 10) && dashes)
        {
            // For "01020304-05060708..." the character after the sixth byte is 0, so this reports
            // a missing dash at position 13.
            if (c != '-')
                Invalid(pos - 1, "dash expected");
            c = next();
        }
        const int high = HexDigitValue(c);
        if (high < 0)
            Invalid(pos - 1, "hex digit expected");
        c = next();
        const int low = HexDigitValue(c);
        if (low < 0)
            Invalid(pos - 1, "hex digit expected");
        // Two digits make one byte: "a" and "f" give 10 * 16 + 15 = 175.
        u.data[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    // The closing brace is demanded only after an opening one; a lone closing brace is reported as
    // extra input below.
    if (brace)
    {
        c = next();
        if (c != '}')
            Invalid(pos - 1, "closing brace expected");
    }
    if (pos != text.size())
        Invalid(pos, "unexpected extra input");
    return u;
}

}  // namespace

std::string GetDecoratedTableName(DatabaseType type, const std::string& name)
{
    return Pick(
        type, "GetDecoratedTableName(): Unknown database type.", [&] { return name; },
        [&] { return "dbo." + name; });
}

// Puts "dbo." before each table name starting with tbl_ in a whole SQL Server statement; for MySQL
// the statement is returned unchanged.
std::string GetDecoratedStatement(DatabaseType type, const std::string& statement)
{
    return Pick(
        type, "GetDecoratedStatement(): Unknown database type.", [&] { return statement; },
        [&]
        {
            std::string decorated;
            for (std::size_t i = 0; i < statement.size(); ++i)
            {
                // The prefix has to begin a word. A preceding letter, digit or underscore means
                // the middle of a name, and a dot means the name is already qualified: "JOIN
                // tbl_a" becomes "JOIN dbo.tbl_a", while "dbo.tbl_a" and "my_tbl_a" stay as they
                // are.
                const bool wordStart =
                    i == 0 || !(std::isalnum(static_cast<unsigned char>(statement[i - 1])) ||
                                statement[i - 1] == '_' || statement[i - 1] == '.');
                // Near the end compare() simply sees fewer than four characters and reports a
                // difference, so no length check is needed.
                if (wordStart && statement.compare(i, 4, "tbl_") == 0)
                    decorated += "dbo.";
                decorated += statement[i];
            }
            return decorated;
        });
}

std::string GetDecoratedTempTableName(DatabaseType type, const std::string& name)
{
    return Pick(
        type, "GetDecoratedTempTableName(): Unknown database type.", [&] { return name; },
        [&] { return "dbo.#" + name; });
}

// The variants differ on repetition. MySQL keeps an existing table with its rows and accepts
// duplicate ids; SQL Server fails if the table still exists, and its primary key rejects duplicate
// and null ids.
std::string GetCreateTableStatementForTableIds(DatabaseType type, const std::string& name)
{
    return Pick(
        type, "GetCreateTableStatementForTableIds: Unknown database type.",
        [&] { return "CREATE TEMPORARY TABLE IF NOT EXISTS " + name + " (id int);"; },
        [&] { return "CREATE TABLE dbo.#" + name + " (id INT NOT NULL PRIMARY KEY);"; });
}

// Both variants do nothing when the table does not exist. SQL Server keeps temporary tables in
// tempdb, so OBJECT_ID needs that database name to find one from another database.
std::string GetDropTableStatementForTableIDs(DatabaseType type, const std::string& name)
{
    // A plain DROP TABLE commits the open transaction on MySQL and MariaDB;
    // DROP TEMPORARY TABLE does not.
    return Pick(
        type, "GetDropTableStatementForTableIDs: Unknown database type.",
        [&] { return "DROP TEMPORARY TABLE IF EXISTS " + name + ";"; },
        [&] { return "IF OBJECT_ID('tempdb.dbo.#" + name + "') IS NOT NULL DROP TABLE dbo.#" + name + ";"; });
}

std::string GetTableNameForInsertStatementOfIDs(DatabaseType type, const std::string& name)
{
    return Pick(
        type, "GetTableNameForInsertStatementOfIDs: Unknown database type.", [&] { return name + " (id)"; },
        [&] { return "dbo.#" + name + " (id)"; });
}

// The columns come as a comma-separated list without parentheses, which are added here.
std::string GetTableNameForInsertStatement(DatabaseType type, const std::string& name,
                                           const std::string& columns)
{
    return Pick(
        type, "GetTableNameForInsertStatement: Unknown database type.",
        [&] { return name + " (" + columns + ")"; }, [&] { return "dbo.#" + name + " (" + columns + ")"; });
}

// MySQL takes the arguments in parentheses, EXEC takes them bare after the name, so the caller
// passes only the list itself.
std::string GetProcedureCallSql(DatabaseType type, const std::string& routine, const std::string& arguments)
{
    return Pick(
        type, "GetProcedureCallSql: Unknown database type",
        [&] { return "CALL " + routine + "(" + arguments + ");"; },
        [&] { return "EXEC dbo." + routine + " " + arguments + ";"; });
}

std::string GetTableComputersIdsName(DatabaseType type)
{
    return Pick(
        type, "GetTableComputersIdsName: Unknown database type.", [] { return "tbl_computers_ids (id)"; },
        [] { return "dbo.#tbl_computers_ids (id)"; });
}

std::string GetTableGroupsIdsName(DatabaseType type)
{
    return Pick(
        type, "GetTableGroupsIdsName: Unknown database type.", [] { return "tbl_groups_ids (id)"; },
        [] { return "dbo.#tbl_groups_ids (id)"; });
}

std::string GetTableAllGroupIdsName(DatabaseType type)
{
    // Static storage lets the lambdas below use the list without capturing it. The order of the
    // columns is the order in which inserted values have to be supplied.
    static const std::string columns =
        " (id, access_read, access_use, access_write, group_type, computers_count)";
    return Pick(
        type, "GetTableAllGroupIdsName: Unknown database type.", [] { return "tbl_all_group_ids" + columns; },
        [] { return "dbo.#tbl_all_group_ids" + columns; });
}

// MySQL gets an empty string, meaning there is no statement to run, so callers have to check
// before executing the result.
std::string GetCreateTableServerTriggersTemptable(DatabaseType type)
{
    return Pick(
        type, "GetCreateTableServerTriggersTemptable: Unknown database type.", [] { return std::string(); },
        []
        {
            return std::string(
                "CREATE TABLE dbo.#tbl_server_triggers_temptable (trigger_uuid binary(16), trigger_type int, "
                "trigger_name nvarchar(1024), trigger_description nvarchar(1024), trigger_is_valid int, "
                "trigger_invalid_reason bigint);");
        });
}

// These are the engines' native error numbers for a transaction chosen as deadlock victim. They
// must not be mixed up: 1205 on MySQL is a lock wait timeout.
int GetDeadlockedTransactionCode(DatabaseType type)
{
    switch (type)
    {
        case DatabaseType::MySQL:
            return 1213;
        case DatabaseType::MSSQL:
            return 1205;
    }
    throw std::runtime_error("GetDeadlockedTransactionCode: Unknown database type");
}

// Accepts only the enum's own numbers. A start-up configuration value must be mapped first, since
// its 1 for MySQL would select SQL Server here without an error.
DatabaseType TranslateDatabaseType(int type)
{
    switch (type)
    {
        case 0:
            return DatabaseType::MySQL;
        case 1:
            return DatabaseType::MSSQL;
        default:
            throw std::runtime_error("TranslateDatabaseType : Unknown database type");
    }
}

std::string BinaryToUuid(const std::string& bytes)
{
    if (bytes.size() != 16)
        throw std::runtime_error("BinaryToUuid: input binary uuid is not valid");
    static const char digits[] = "0123456789abcdef";
    std::string text;
    // 32 digits and 4 dashes.
    text.reserve(36);
    for (std::size_t i = 0; i < 16; ++i)
    {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text.push_back('-');
        // Unsigned, because a byte above 0x7F could otherwise turn negative and index before the
        // digit table.
        const auto b = static_cast<unsigned char>(bytes[i]);
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 0x0F]);
    }
    return text;
}

// Never throws for malformed text, so the result can go straight into a query. An empty string
// counts as malformed here and gives sixteen 0xFF bytes, unlike in ParseUuid.
std::string UuidToBinary(const std::string& text)
{
    try
    {
        const boost::uuids::uuid u = Parse(text);
        return std::string(reinterpret_cast<const char*>(u.data), 16);
    }
    catch (const std::runtime_error&)
    {
        // Not a UUID: a value that matches no stored identifier.
        return std::string(16, '\xFF');
    }
}

// Empty text stands for the nil UUID; anything else that is malformed throws with the position of
// the error.
boost::uuids::uuid ParseUuid(const std::string& text)
{
    if (text.empty())
        return boost::uuids::nil_uuid();
    return Parse(text);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl
