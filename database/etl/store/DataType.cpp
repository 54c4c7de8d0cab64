/*
 * Translates between the type systems around a column: the column type with its storage variant,
 * the plain data type, the type names of the database and the OTL type codes. A column type is
 * first reduced to its data type, which then selects the OTL code, while the factory looks at the
 * full column type because the variant decides the kind of dictionary. Invalid column types throw,
 * whereas unknown type names give a value that stands for unknown.
 */
#include "database/etl/store/DataType.h"

#include <array>
#include <cctype>
#include <map>
#include <stdexcept>

#include <boost/date_time/posix_time/ptime.hpp>
#include <boost/uuid/uuid.hpp>

#include "database/etl/store/Blob.h"
#include "database/etl/store/NoCompressionDictionary.h"
#include "database/etl/store/NoDictionary.h"
#include "database/etl/store/OrderPreservingDictionary.h"
#include "database/etl/store/UnorderedDictionary.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{
namespace
{

using boost::posix_time::ptime;
using boost::uuids::uuid;

// Indexed by the numeric column type, so the order must follow the enum: 0 to 7 plain, 8 to 13
// with U, 14 to 19 with O.
constexpr std::array<const char*, 20> kColumnTypeNames = {
    "INT16",     "INT32",   "INT64",   "STRING",   "UUID",     "DATE_TIME",  "DOUBLE_TYPE",
    "BLOB_TYPE", "INT16 U", "INT32 U", "INT64 U",  "STRING U", "UUID U",     "DATE_TIME U",
    "INT16 O",   "INT32 O", "INT64 O", "STRING O", "UUID O",   "DATE_TIME O"};

std::int32_t CheckedCode(ColumnType type)
{
    const auto code = static_cast<std::int32_t>(type);
    // This check protects the array lookups that use the code as an index, so the 19 has to grow
    // together with the enum and the name table.
    if (code < 0 || code > 19)
        throw std::runtime_error("getDataType(): unknown type");
    return code;
}

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

DataType getDataType(ColumnType type)
{
    const std::int32_t code = CheckedCode(type);
    // Takes the variant off the code. DOUBLE_TYPE and BLOB_TYPE exist only in plain form, so the U
    // and O groups have six entries, not eight. STRING U is 11 and gives 11 - 8 = 3, STRING O is
    // 17 and gives 17 - 14 = 3, both the code of STRING.
    return static_cast<DataType>(code < 8 ? code : code < 14 ? code - 8 : code - 14);
}

std::string ColumnTypeName(ColumnType type)
{
    return kColumnTypeNames[static_cast<std::size_t>(CheckedCode(type))];
}

std::shared_ptr<CAbstractDictionary> CreateDictionary(ColumnType type)
{
    // The 16-bit and 32-bit integers get the uncompressed dictionary in all three variants. For
    // the wider types the variant matters: plain is uncompressed, U is unordered and O keeps the
    // order of the values. Each call makes a new, empty dictionary, so columns that are to share
    // codes must share one result.
    switch (type)
    {
        case ColumnType::INT16:
        case ColumnType::INT16_U:
        case ColumnType::INT16_O:
            return std::make_shared<NoCompressionDictionary<std::int16_t>>();
        case ColumnType::INT32:
        case ColumnType::INT32_U:
        case ColumnType::INT32_O:
            return std::make_shared<NoCompressionDictionary<std::int32_t>>();
        case ColumnType::INT64:
            return std::make_shared<NoCompressionDictionary<std::int64_t>>();
        case ColumnType::STRING:
            return std::make_shared<NoCompressionDictionary<std::string>>();
        case ColumnType::UUID:
            return std::make_shared<NoCompressionDictionary<uuid>>();
        case ColumnType::DATE_TIME:
            return std::make_shared<NoCompressionDictionary<ptime>>();
        case ColumnType::DOUBLE_TYPE:
            return std::make_shared<NoDictionary<double>>();
        case ColumnType::BLOB_TYPE:
            // Blobs have no U variant of their own; the plain type already uses the unordered
            // dictionary.
            return std::make_shared<UnorderedDictionary<brix_blob_t>>();
        case ColumnType::INT64_U:
            return std::make_shared<UnorderedDictionary<std::int64_t>>();
        case ColumnType::STRING_U:
            return std::make_shared<UnorderedDictionary<std::string>>();
        case ColumnType::UUID_U:
            return std::make_shared<UnorderedDictionary<uuid>>();
        case ColumnType::DATE_TIME_U:
            return std::make_shared<UnorderedDictionary<ptime>>();
        case ColumnType::INT64_O:
            return std::make_shared<COrderPreservingDictionary<std::int64_t>>();
        case ColumnType::STRING_O:
            return std::make_shared<COrderPreservingDictionary<std::string>>();
        case ColumnType::UUID_O:
            return std::make_shared<COrderPreservingDictionary<uuid>>();
        case ColumnType::DATE_TIME_O:
            return std::make_shared<COrderPreservingDictionary<ptime>>();
    }
    // Reached only by a number cast to the enum that matches none of its cases.
    throw std::runtime_error("Type does not exist");
}

DataType DataTypeFromString(const std::string& name)
{
    // The keys must be in upper case because the name is converted before the lookup, so "bigint"
    // and "BigInt" both find Int64Type.
    static const std::map<std::string, DataType> kNames = {
        {"SMALLINT", DataType::Int16Type}, {"INT", DataType::Int32Type}, {"BIGINT", DataType::Int64Type},
        {"STRING", DataType::StringType},  {"UUID", DataType::UuidType}, {"DATETIME", DataType::DateTimeType},
        {"DOUBLE", DataType::DoubleType},  {"BLOB", DataType::BlobType}};
    const auto found = kNames.find(Upper(name));
    return found == kNames.end() ? DataType::UnknownType : found->second;
}

std::int32_t OtlTypeOfColumnType(ColumnType type)
{
    // The order follows the data type codes 0 to 7. UUIDs are bound as raw bytes and blobs as long
    // raw.
    static constexpr std::array<std::int32_t, 8> kCodes = {OtlShort, OtlInt,       OtlBigint, OtlText,
                                                           OtlRaw,   OtlTimestamp, OtlDouble, OtlLongRaw};
    // getDataType throws for an invalid type and otherwise gives 0 to 7, so the index stays inside
    // the array.
    return kCodes[static_cast<std::size_t>(getDataType(type))];
}

std::int32_t SqlTypeToOtlType(const std::string& databaseTypeName)
{
    // Several database types share a wider code: MEDIUMINT goes to the 64-bit one and FLOAT to
    // double. The whole name has to match after conversion to upper case, so "varchar" is found,
    // while "VARCHAR(20)" gives OtlNone.
    static const std::map<std::string, std::int32_t> kTypes = {
        {"TINYINT", OtlShort},      {"SMALLINT", OtlShort},    {"BOOLEAN", OtlShort}, {"INT", OtlInt},
        {"BIGINT", OtlBigint},      {"MEDIUMINT", OtlBigint},  {"DOUBLE", OtlDouble}, {"FLOAT", OtlDouble},
        {"CHAR", OtlText},          {"NCHAR", OtlText},        {"VARCHAR", OtlText},  {"NVARCHAR", OtlText},
        {"BINARY", OtlRaw},         {"VARBINARY", OtlRaw},     {"UUID", OtlRaw},      {"BLOB", OtlLongRaw},
        {"MEDIUMBLOB", OtlLongRaw}, {"DATETIME", OtlTimestamp}};
    const auto found = kTypes.find(Upper(databaseTypeName));
    return found == kTypes.end() ? OtlNone : found->second;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
