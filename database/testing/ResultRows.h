#pragma once

#include <string>
#include <vector>

class otl_connect;

namespace Brix::Testing
{

/// One result row, every column as text: integers in decimal, date-times as
/// "YYYY-MM-DD hh:mm:ss", binary values as upper-case hexadecimal digits,
/// character values as they are and NULL as "NULL".
using ResultRow = std::vector<std::string>;

/// Every row that the statement returns on the connection, a CALL of a
/// routine included; reads nothing else and commits nothing.
std::vector<ResultRow> ResultRows(otl_connect& connection, const std::string& sql);

/// The bytes as upper-case hexadecimal digits, as ResultRows shows binary
/// values and as UNHEX() takes them.
std::string HexText(const std::string& bytes);

/// The rows joined into one text, columns by "|" and rows by ";", for
/// compact expectations.
std::string RowsText(const std::vector<ResultRow>& rows);

/// The statement's rows as RowsText joins them, read on a connection of
/// their own to the database, so that only committed changes show.
std::string CommittedRowsText(const std::string& connectionString, const std::string& sql);

}  // namespace Brix::Testing
