/*
 * Flips a 0/1 flag arithmetically. DoParse reads the column name, Walk turns it into an index and
 * checks for a 16-bit type, and Compute uses that index for each row.
 */
#include "database/etl/operators/OnesComplement.h"

#include "database/etl/store/AbstractTable.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

void COnesComplement::DoParse(const Json::Value& element)
{
    valueColumn = RequiredText(element, "valuecolumn", "COnesComplement");
}

void COnesComplement::Walk(AbstractTable& source, AbstractTable& target)
{
    BindOutput(target);
    valueColumnIndex =
        BindInput(source, valueColumn, DataType::Int16Type,
                  "COnesComplement::Walk(): required type of 'int16' column is not Int16Type.");
}

void COnesComplement::Compute(AbstractTable& source, std::uint64_t sourceRow, AbstractTable& target,
                              std::uint64_t targetRow)
{
    std::int32_t result = 0;
    // A flag of 0 gives 1 and 1 gives 0. Other values are not refused: 5 gives -4.
    if (!source.isNull(valueColumnIndex, sourceRow))
        result = 1 - GetCellValue<std::int16_t>(source, valueColumnIndex, sourceRow);
    SetCellValue(target, outputColumnIndex, targetRow, result);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
