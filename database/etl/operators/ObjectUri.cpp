/*
 * Builds a text key for a connection out of two address columns and a port column. DoParse takes
 * the column names from the plan's JSON, Walk resolves them to indexes and checks their types, and
 * Compute then writes one text per row. Compute does no lookup by name, so Walk must have run on
 * the same tables before it.
 */
#include "database/etl/operators/ObjectUri.h"

#include <stdexcept>

#include "database/etl/store/AbstractTable.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

void CObjectUri::DoParse(const Json::Value& element)
{
    if (!element.isMember("columns"))
        throw std::runtime_error("CObjectUri::DoParse(): field 'columns' is required.");
    const Json::Value& names = element["columns"];
    if (!names.isArray())
        throw std::runtime_error("CObjectUri::DoParse(): field 'columns' must be array.");
    // The position gives the meaning: source address, target address, target port. A list that is
    // shorter or longer is refused, so the fixed indexes below stay within the array.
    if (names.size() != 3)
        throw std::runtime_error("CObjectUri::DoParse(): field 'columns' required three items.");
    for (Json::ArrayIndex i = 0; i < 3; ++i)
        if (!names[i].isString())
            throw std::runtime_error("CObjectUri::DoParse(): field in 'columns' [" + std::to_string(i) +
                                     "] is not string");
    sourceAddressColumn = names[0].asString();
    targetAddressColumn = names[1].asString();
    targetPortColumn = names[2].asString();
}

void CObjectUri::Walk(AbstractTable& source, AbstractTable& target)
{
    BindOutput(target);
    // Every input must exist before any type is checked.
    for (const std::string* name : {&sourceAddressColumn, &targetAddressColumn, &targetPortColumn})
        source.getColumnIndex(*name);
    sourceAddressIndex = BindInput(source, sourceAddressColumn, DataType::StringType,
                                   "CObjectUri::Walk(): required type of 'SourceAddress' is not StringType.");
    targetAddressIndex = BindInput(source, targetAddressColumn, DataType::StringType,
                                   "CObjectUri::Walk(): required type of 'TargetAddress' is not StringType.");
    targetPortIndex = BindInput(source, targetPortColumn, DataType::Int64Type,
                                "CObjectUri::Walk(): required type of 'TargetPort' is not Int64Type.");
}

// The output cell gets a text even when inputs are null. With "a", "b" and 443 it is "a->b:443";
// with a null port it is "a->b"; with three nulls only "->" remains.
void CObjectUri::Compute(AbstractTable& source, std::uint64_t sourceRow, AbstractTable& target,
                         std::uint64_t targetRow)
{
    std::string uri;
    if (!source.isNull(sourceAddressIndex, sourceRow))
        uri += GetCellValue<std::string>(source, sourceAddressIndex, sourceRow);
    uri += "->";
    if (!source.isNull(targetAddressIndex, sourceRow))
        uri += GetCellValue<std::string>(source, targetAddressIndex, sourceRow);
    // The colon belongs to the port and goes away with it, so no text ends in a bare colon.
    if (!source.isNull(targetPortIndex, sourceRow))
        uri += ":" + std::to_string(GetCellValue<std::int64_t>(source, targetPortIndex, sourceRow));
    SetCellValue(target, outputColumnIndex, targetRow, uri);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
