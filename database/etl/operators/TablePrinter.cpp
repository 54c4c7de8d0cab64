/*
 * Renders the input table as text on standard output. GetNext picks the columns, measures each one
 * with ValueWidth over the rows it will print, defines them all in a CTextTable and then feeds
 * that table cell by cell, row after row. CellText and ValueWidth both choose their handling by
 * the column's value type and look the values up through the column's dictionary. Init must have
 * linked the single input first.
 */
#include "database/etl/operators/TablePrinter.h"

#include <algorithm>
#include <iomanip>
#include <iostream>
#include <sstream>

#include <boost/date_time/posix_time/posix_time_io.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "database/etl/operators/OperatorSupport.h"
#include "database/etl/operators/TextTable.h"
#include "database/etl/operators/ValueDispatch.h"
#include "database/etl/plan/PrintPlanNode.h"
#include "database/etl/store/AbstractTable.h"
#include "database/etl/store/BaseDictionary.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

namespace
{

// Formats into a stream of its own, so the hexadecimal and fill settings never reach std::cout.
std::string CellText(AbstractTable& table, std::uint64_t column, std::uint64_t row)
{
    if (table.isNullValue(column, row))
        return "NULL";
    return VisitValueType(table.getColumnDescription(column, 0).dataType,
                          [&]<class T>()
                          {
                              const T value =
                                  dynamic_cast<const BaseDictionary<T>&>(*table.getDictionary(column, 0))
                                      .getValueForCode(table.getSurrogateValue(column, row));
                              std::ostringstream text;
                              if constexpr (std::is_same_v<T, brix_blob_t>)
                              {
                                  // The first 20 bytes in hexadecimal.
                                  text << "0x" << std::uppercase << std::hex << std::setfill('0');
                                  // setw holds for one output only and is repeated for each byte,
                                  // while hex and the fill character stay set. The cast makes a
                                  // byte print as a number instead of a character, so 0x0A becomes
                                  // "0A".
                                  for (std::size_t i = 0; i < value.size() && i < 20; ++i)
                                      text << std::setw(2) << static_cast<unsigned>(value[i]);
                                  return text.str();
                              }
                              else
                              {
                                  if constexpr (std::is_same_v<T, std::int16_t>)
                                      text << static_cast<std::int32_t>(value);
                                  else
                                      text << value;
                                  std::string result = text.str();
                                  // Drops at most one trailing character, which would otherwise
                                  // disturb the table row: "abc\n" becomes "abc", but "abc\r\n"
                                  // still ends in "\r".
                                  if (!result.empty() && (result.back() == '\0' || result.back() == '\n' ||
                                                          result.back() == '\r'))
                                      result.pop_back();
                                  return result;
                              }
                          });
}

// Counts the minus sign too: -120 gives 1 + 3 = 4. Division truncates towards zero, so negative
// values also reach 0 without being negated, which the smallest 64-bit value would not survive.
// Zero gives 0, which is covered by the caller's minimum of 3.
std::size_t Digits(std::int64_t value)
{
    if (value == 0)
        return 0;
    std::size_t digits = value < 0 ? 1 : 0;
    for (; value != 0; value /= 10)
        ++digits;
    return digits;
}

// Returns the width without the extra character that GetNext adds. For a UUID the fixed 35 thus
// becomes 36, exactly the length of its text form. Times and doubles also get a fixed width, and
// for these three types no row is read.
std::size_t ValueWidth(AbstractTable& table, std::uint64_t column, std::uint64_t rows)
{
    return VisitValueType(
        table.getColumnDescription(column, 0).dataType,
        [&]<class T>() -> std::size_t
        {
            if constexpr (std::is_same_v<T, boost::uuids::uuid>)
                return 35;
            else if constexpr (std::is_same_v<T, boost::posix_time::ptime> || std::is_same_v<T, double>)
                return 24;
            else
            {
                const auto& dictionary =
                    dynamic_cast<const BaseDictionary<T>&>(*table.getDictionary(column, 0));
                std::size_t width = 0;
                for (std::uint64_t row = 0; row < rows; ++row)
                {
                    if (table.isNullValue(column, row))
                    {
                        // Room for the text "NULL".
                        width = std::max<std::size_t>(width, 4);
                        continue;
                    }
                    const T value = dictionary.getValueForCode(table.getSurrogateValue(column, row));
                    if constexpr (std::is_integral_v<T>)
                        width = std::max(width, Digits(value));
                    else
                        width = std::max(width, value.size());
                }
                if constexpr (std::is_same_v<T, brix_blob_t>)
                    width = std::min<std::size_t>(width, 10);
                return width;
            }
        });
}

}  // namespace

void CTablePrinter::Init()
{
    NodeAs<CPrintPlanNode>(planNode, "CTablePrinter::dynamic_cast<>");
    RequireChildCount(*planNode, 1, "CTablePrinter::size() != 1");
    m_input = planNode->children.front()->operatorRef.lock();
    children.push_back(m_input);
}

std::shared_ptr<CBlock> CTablePrinter::GetNext(std::int32_t)
{
    // Reset on each call, so a limit set from outside before the call has no effect. printColumns
    // is likewise overwritten from the node.
    maxRows = 200;
    const auto& node = NodeAs<CPrintPlanNode>(planNode, "CTablePrinter::dynamic_cast<>");
    const auto table = PullInput(*this, 0);
    printColumns = node.srcColumnNames;
    CTextTable text(std::cout, "|");

    struct Printed
    {
        std::string label;
        std::uint64_t column;
    };
    std::vector<Printed> printed;
    if (printColumns.empty())
    {
        for (std::uint64_t column = 0; column < table->getColumnCount(); ++column)
        {
            const ColumnDescription description = table->getColumnDescription(column, 0);
            // A column without a name is labelled by its position, such as "c3", so that it can
            // still be told apart.
            std::string label = description.name.empty() ? "c" + std::to_string(column) : description.name;
            if (description.firstFlag())
                label = "@" + label;
            printed.push_back({label, column});
        }
    }
    else
    {
        // Columns named in the plan appear in the plan's order and under their bare names, without
        // the "@" mark.
        for (const auto& name : printColumns)
            printed.push_back({name, static_cast<std::uint64_t>(table->getColumnIndex(name))});
    }
    const std::uint64_t rows = std::min(table->getRowCount(), maxRows);
    for (const auto& column : printed)
    {
        // The minimum of 3 plus 1 meets the smallest width of 4 that DefineColumn accepts. A label
        // "id" over values of up to five digits gives max(3, 2, 5) + 1 = 6, which leaves a blank
        // before the longest value.
        const std::size_t width =
            std::max({std::size_t{3}, column.label.size(), ValueWidth(*table, column.column, rows)}) + 1;
        text.DefineColumn(column.label, static_cast<std::int32_t>(width));
    }
    std::cout << node.name << std::endl;
    std::cout << "number of rows: " << rows << std::endl;
    text.PrintHeader();
    // The order of the loops matters: PrintCell gets no position and ends a line by itself after
    // the last defined column.
    for (std::uint64_t row = 0; row < rows; ++row)
        for (const auto& column : printed)
            text.PrintCell(CellText(*table, column.column, row));
    text.PrintFooter();
    // For 250 input rows the count above reads 200 and this line reports the other 50.
    if (rows < table->getRowCount())
        std::cout << "...next " << table->getRowCount() - rows << " is not printed" << std::endl;
    // The pointer returned is null, so a caller must not dereference it.
    return {};
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
