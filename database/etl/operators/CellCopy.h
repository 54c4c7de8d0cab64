#pragma once

#include <cstdint>
#include <vector>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

class AbstractTable;

/// Writes the listed input rows of a column into output rows 0, 1, 2 ...
/// of a column, by value: a null stays null, any other cell is read through
/// the input dictionary and stored under the output dictionary's code. The
/// value type is the input column's; "Type does not exist" outside 0 to 19.
void CopyColumnRows(AbstractTable& input, std::uint64_t inputColumn, AbstractTable& output,
                    std::uint64_t outputColumn, const std::vector<std::uint64_t>& rows);

/// Copies one cell by value, as CopyColumnRows does.
void CopyCellByValue(AbstractTable& input, std::uint64_t inputColumn, std::uint64_t inputRow,
                     AbstractTable& output, std::uint64_t outputColumn, std::uint64_t outputRow);

/// The value of an integer cell as a signed 64-bit number, through its
/// column's dictionary; the cell must not be null. Throws "Type does not
/// exist" for a column type outside 0 to 19 and the message for a column
/// that holds no integers.
std::int64_t ReadInteger(AbstractTable& table, std::uint64_t column, std::uint64_t row, const char* message);

/// Stores the integer under its code in the column's dictionary, in the
/// column's value type; the message for a column that holds no integers.
void WriteInteger(AbstractTable& table, std::uint64_t column, std::uint64_t row, std::int64_t value,
                  const char* message);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
