/*
 * Runs a query and turns its result into text, so that a test can compare a whole result with one
 * string. ResultRows walks the rows and lets ReadColumn pick the right read for each column's
 * type; RowsText then joins the columns with | and the rows with a semicolon. CommittedRowsText
 * does both on a connection of its own.
 */
#include "database/testing/ResultRows.h"

#include <cstdint>
#include <cstdio>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/odbc/OtlConnect.h"

namespace Brix::Testing
{

namespace
{
using Brix::Database::Common::DAL::OdbcOtl::COtlNocommitLobStream;

std::string Hex(const std::vector<std::uint8_t>& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (auto b : bytes)
    {
        // The high half comes first and each byte gives two digits, so 10 becomes 0A.
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// Takes the next value from the stream, so it must be called once per column, in select order,
// with the type of just that column.
std::string ReadColumn(COtlNocommitLobStream& stream, int type)
{
    std::string text;
    switch (type)
    {
        case otl_var_int:
        case otl_var_short:
        case otl_var_unsigned_int:
        case otl_var_long_int:
        case otl_var_bigint:
        {
            long long value = 0;
            stream.read_integer(value, type);
            text = std::to_string(value);
            break;
        }
        case otl_var_double:
        case otl_var_float:
        {
            double value = 0;
            stream >> value;
            // std::to_string writes six decimals, so 1.5 becomes 1.500000.
            text = std::to_string(value);
            break;
        }
        case otl_var_timestamp:
        {
            otl_datetime value;
            stream >> value;
            char buffer[32];
            // Fractions of a second are not part of the text.
            std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", value.year, value.month,
                          value.day, value.hour, value.minute, value.second);
            text = buffer;
            break;
        }
        case otl_var_char:
        case otl_var_varchar_long:
        case otl_var_clob:
            // Long texts as well: the plain stream reads both kinds.
            static_cast<otl_nocommit_stream&>(stream) >> text;
            break;
        // Other types, such as binary columns, are read as bytes and shown in hexadecimal.
        default:
        {
            std::vector<std::uint8_t> bytes;
            stream >> bytes;
            text = Hex(bytes);
        }
    }
    // is_null speaks of the value read last, so the read has to come first even for a NULL; what
    // the branch put into the text is then dropped.
    return stream.is_null() ? "NULL" : text;
}

}  // namespace

std::vector<ResultRow> ResultRows(otl_connect& connection, const std::string& sql)
{
    COtlNocommitLobStream stream(1, sql.c_str(), connection, true, 1 << 20);
    int count = 0;
    stream.describe_out_vars(count);
    std::vector<ResultRow> rows;
    // A query without rows skips the loop, and RowsText makes an empty string of the result.
    while (!stream.eof())
    {
        ResultRow row;
        // The type of the column that the next read takes.
        for (int column = 0; column < count; ++column)
            row.push_back(ReadColumn(stream, stream.describe_next_out_var()->ftype));
        rows.push_back(row);
    }
    return rows;
}

std::string HexText(const std::string& bytes)
{
    // The bytes become unsigned here, so values from 128 up give valid positions in the digit
    // table.
    return Hex(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

std::string RowsText(const std::vector<ResultRow>& rows)
{
    std::string text;
    for (const auto& row : rows)
    {
        if (!text.empty())
            text += ';';
        // The rows {1, a} and {2, b} become 1|a;2|b.
        for (std::size_t i = 0; i < row.size(); ++i)
            text += (i ? "|" : "") + row[i];
    }
    return text;
}

std::string CommittedRowsText(const std::string& connectionString, const std::string& sql)
{
    // A separate session does not see the open transaction of the connection under test, so only
    // committed rows show up.
    otl_connect connection;
    connection.rlogon(connectionString.c_str(), 0);
    const std::string rows = RowsText(ResultRows(connection, sql));
    connection.logoff();
    return rows;
}

}  // namespace Brix::Testing
