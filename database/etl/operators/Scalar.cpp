/*
 * Writes the same integer into the output cell of each row. DoParse reads the number and an
 * optional width, and GetOutputType reports that width for the column. Compute then picks the
 * matching C++ type, so the two must stay in step. Source rows are never read.
 */
#include "database/etl/operators/Scalar.h"

#include <stdexcept>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

void CScalar::DoParse(const Json::Value& element)
{
    if (!element.isMember("value"))
        throw std::runtime_error("CScalar::DoParse(): field 'value' is required.");
    // The test looks at the value, not its spelling: 5.0 passes as 5, while 5.5 or a quoted "5"
    // fails.
    if (!element["value"].isInt64())
        throw std::runtime_error("CScalar::DoParse(): field 'value' is not int64.");
    value = element["value"].asInt64();
    // Without a "type" the constant keeps the 64-bit default.
    if (!element.isMember("type"))
        return;
    if (!element["type"].isString())
        throw std::runtime_error("CScalar::DoParse(): field 'type' is not string.");
    const std::string text = element["type"].asString();
    if (text != "bigint" && text != "int" && text != "smallint")
        throw std::runtime_error(
            "CScalar::DoParse(): field 'type' can be only 'bigint', 'int' or 'smallint'.");
    type = DataTypeFromString(text);
}

void CScalar::Walk(AbstractTable&, AbstractTable& target)
{
    BindOutput(target);
}

void CScalar::Compute(AbstractTable&, std::uint64_t, AbstractTable& target, std::uint64_t targetRow)
{
    // The argument's C++ type tells SetCellValue what kind of cell to write, hence a cast per
    // width.
    switch (type)
    {
        case DataType::Int64Type:
            SetCellValue(target, outputColumnIndex, targetRow, value);
            return;
        case DataType::Int32Type:
            SetCellValue(target, outputColumnIndex, targetRow, static_cast<std::int32_t>(value));
            return;
        case DataType::Int16Type:
            SetCellValue(target, outputColumnIndex, targetRow, static_cast<std::int16_t>(value));
            return;
        default:
            throw std::runtime_error("CScalar::Compute(): unknown data type.");
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
