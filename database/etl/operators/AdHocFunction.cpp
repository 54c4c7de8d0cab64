/*
 * Turns plan elements into functions that compute a column, and gives those functions their access
 * to cells. RegisterAdHocFunctions fills a map from name to factory, CreateAdHocFunction picks a
 * factory by the element's name and parses the new object, and BindOutput and BindInput resolve
 * column names to the indexes that computing a row needs. Cells hold codes, not values, so the
 * cell readers and writers go through the column's dictionary.
 */
#include "database/etl/operators/AdHocFunction.h"

#include <stdexcept>

#include <boost/date_time/posix_time/ptime.hpp>

#include "database/etl/operators/ObjectUri.h"
#include "database/etl/operators/OccurredToHour.h"
#include "database/etl/operators/OnesComplement.h"
#include "database/etl/operators/Scalar.h"
#include "database/etl/operators/SortableIpAddress.h"
#include "database/etl/store/AbstractTable.h"
#include "database/etl/store/BaseDictionary.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{
namespace
{

template <class T>
void StoreValue(AbstractTable& table, std::uint64_t column, std::uint64_t row, const T& value)
{
    // Throws std::bad_cast unless the dictionary holds exactly T; an int32 value is not widened to
    // suit an int64 column.
    auto& dictionary = dynamic_cast<BaseDictionary<T>&>(*table.getDictionary(column, row));
    table.setSurrogateValue0(column, row, dictionary.getCodeForValue(value));
}

template <class T>
void Register(AdHocRegistry& registry, const std::string& functionName)
{
    registry.emplace(functionName, std::make_shared<ExpressionFactory<T>>());
}

}  // namespace

void CAdHocFunction::Parse(const Json::Value& element)
{
    // Tested first because a missing key reads as a null value, which asString turns into empty
    // text instead of an error.
    if (!element.isMember("name"))
        throw std::runtime_error("CAdHocFunction::Parse(): required field 'name' is not available.");
    name = element["name"].asString();
    if (!element.isMember("column"))
        throw std::runtime_error("CAdHocFunction::Parse(): required field 'column' is not available.");
    column = element["column"].asString();
    // Runs last, so a derived class can already use name and column.
    DoParse(element);
}

void CAdHocFunction::BindOutput(AbstractTable& target)
{
    // The index holds for this target; a table with another column order needs a new call.
    outputColumnIndex = static_cast<std::uint64_t>(target.getColumnIndex(column));
}

std::string CAdHocFunction::RequiredText(const Json::Value& element, const std::string& key,
                                         const std::string& owner)
{
    if (!element.isMember(key))
        throw std::runtime_error(owner + "::DoParse(): field '" + key + "' is required.");
    // asString would convert a number, 5 to "5", so the type is tested separately.
    if (!element[key].isString())
        throw std::runtime_error(owner + "::DoParse(): field '" + key + "' is not string.");
    return element[key].asString();
}

std::uint64_t CAdHocFunction::BindInput(AbstractTable& source, const std::string& columnName, DataType type,
                                        const std::string& error)
{
    const auto index = static_cast<std::uint64_t>(source.getColumnIndex(columnName));
    // Compares value types, not column types, so the encoding does not matter: an INT64_U column
    // passes as Int64Type.
    if (getDataType(source.getColumnMetadata(index).dataType) != type)
        throw std::runtime_error(error);
    return index;
}

void RegisterAdHocFunctions(AdHocRegistry& registry)
{
    Register<CScalar>(registry, "brix.constant");
    Register<CObjectUri>(registry, "brix.fw_object_uri");
    Register<COccurredToHour>(registry, "brix.occurred_to_hour");
    Register<COnesComplement>(registry, "brix.ones_complement");
    Register<CSortableIpAddress>(registry, "brix.ipaddress");
}

std::shared_ptr<CAdHocFunction> CreateAdHocFunction(const AdHocRegistry& registry, const Json::Value& element)
{
    // An unknown name throws here, before Parse runs. ExpressionFactory makes a new object per
    // call, so two elements with the same function keep separate columns and indexes.
    auto function = registry.at(element.get("name", "").asString())->Create();
    function->Parse(element);
    return function;
}

// The argument's type selects the overload and with it the dictionary type: a plain 5 picks int32,
// so a caller must cast it for an int64 or int16 column.
void SetCellValue(AbstractTable& table, std::uint64_t column, std::uint64_t row, std::int64_t value)
{
    StoreValue(table, column, row, value);
}

void SetCellValue(AbstractTable& table, std::uint64_t column, std::uint64_t row, std::int32_t value)
{
    StoreValue(table, column, row, value);
}

void SetCellValue(AbstractTable& table, std::uint64_t column, std::uint64_t row, std::int16_t value)
{
    StoreValue(table, column, row, value);
}

void SetCellValue(AbstractTable& table, std::uint64_t column, std::uint64_t row, const std::string& value)
{
    StoreValue(table, column, row, value);
}

void SetCellValue(AbstractTable& table, std::uint64_t column, std::uint64_t row, double value)
{
    StoreValue(table, column, row, value);
}

template <class T>
T GetCellValue(AbstractTable& table, std::uint64_t column, std::uint64_t row)
{
    const auto& dictionary = dynamic_cast<const BaseDictionary<T>&>(*table.getDictionary(column, row));
    return dictionary.getValueForCode(table.getSurrogateValue(column, row));
}

// The template's body is visible only in this source file, so the types used elsewhere are
// instantiated here; a call with an unlisted type, such as double, compiles but does not link.
template std::int16_t GetCellValue<std::int16_t>(AbstractTable&, std::uint64_t, std::uint64_t);
template std::int32_t GetCellValue<std::int32_t>(AbstractTable&, std::uint64_t, std::uint64_t);
template std::int64_t GetCellValue<std::int64_t>(AbstractTable&, std::uint64_t, std::uint64_t);
template std::string GetCellValue<std::string>(AbstractTable&, std::uint64_t, std::uint64_t);
template boost::posix_time::ptime GetCellValue<boost::posix_time::ptime>(AbstractTable&, std::uint64_t,
                                                                         std::uint64_t);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
