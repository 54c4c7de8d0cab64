/*
 * Moves cell values between columns whose dictionaries may number their values differently, so a
 * code cannot simply be carried across. Both copy functions end in one row loop, which decodes a
 * cell through the input dictionary and asks the output dictionary for its own code. The integer
 * functions take the same route for a single cell of one table. VisitValueType turns the column's
 * runtime type into the template argument they work with.
 */
#include "database/etl/operators/CellCopy.h"

#include "database/etl/operators/ValueDispatch.h"
#include "database/etl/store/AbstractTable.h"
#include "database/etl/store/BaseDictionary.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

namespace
{

template <class T>
void CopyRows(AbstractTable& input, std::uint64_t inputColumn, AbstractTable& output,
              std::uint64_t outputColumn, const std::vector<std::uint64_t>& rows,
              std::uint64_t firstOutputRow)
{
    // A cast by reference throws std::bad_cast if a dictionary does not hold T, for instance when
    // the output column has another value type. Both casts run before the first cell is written.
    const auto& from = dynamic_cast<const BaseDictionary<T>&>(*input.getDictionary(inputColumn, 0));
    auto& to = dynamic_cast<BaseDictionary<T>&>(*output.getDictionary(outputColumn, 0));
    for (std::size_t k = 0; k < rows.size(); ++k)
    {
        // Output rows are consecutive whatever the input rows are: rows {7, 2} with first output
        // row 0 put input row 7 into row 0 and input row 2 into row 1.
        const std::uint64_t outputRow = firstOutputRow + k;
        if (input.isNullValue(inputColumn, rows[k]))
            output.setNullValue0(outputColumn, outputRow);
        else
            output.setSurrogateValue0(
                outputColumn, outputRow,
                to.getCodeForValue(from.getValueForCode(input.getSurrogateValue(inputColumn, rows[k]))));
    }
}

void Copy(AbstractTable& input, std::uint64_t inputColumn, AbstractTable& output, std::uint64_t outputColumn,
          const std::vector<std::uint64_t>& rows, std::uint64_t firstOutputRow)
{
    VisitValueType(input.getColumnDescription(inputColumn, 0).dataType, [&]<class T>()
                   { CopyRows<T>(input, inputColumn, output, outputColumn, rows, firstOutputRow); });
}

}  // namespace

void CopyColumnRows(AbstractTable& input, std::uint64_t inputColumn, AbstractTable& output,
                    std::uint64_t outputColumn, const std::vector<std::uint64_t>& rows)
{
    Copy(input, inputColumn, output, outputColumn, rows, 0);
}

void CopyCellByValue(AbstractTable& input, std::uint64_t inputColumn, std::uint64_t inputRow,
                     AbstractTable& output, std::uint64_t outputColumn, std::uint64_t outputRow)
{
    // The one-element list makes the loop run once with k = 0, so the cell lands exactly in
    // outputRow.
    Copy(input, inputColumn, output, outputColumn, {inputRow}, outputRow);
}

std::int64_t ReadInteger(AbstractTable& table, std::uint64_t column, std::uint64_t row, const char* message)
{
    return VisitValueType(
        table.getColumnDescription(column, 0).dataType,
        [&]<class T>() -> std::int64_t
        {
            // Decided at compile time, because this body is instantiated for non-integer types
            // too, and a text or UUID would not convert to the return type.
            if constexpr (std::is_integral_v<T>)
                return dynamic_cast<const BaseDictionary<T>&>(*table.getDictionary(column, 0))
                    .getValueForCode(table.getSurrogateValue(column, row));
            else
                throw std::runtime_error(message);
        });
}

void WriteInteger(AbstractTable& table, std::uint64_t column, std::uint64_t row, std::int64_t value,
                  const char* message)
{
    VisitValueType(table.getColumnDescription(column, 0).dataType,
                   [&]<class T>()
                   {
                       if constexpr (std::is_integral_v<T>)
                           table.setSurrogateValue0(
                               column, row,
                               dynamic_cast<BaseDictionary<T>&>(*table.getDictionary(column, 0))
                                   .getCodeForValue(static_cast<T>(value)));
                       else
                           throw std::runtime_error(message);
                   });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
