#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

class CAbstractDictionary;

/// The value type of a column.
enum class DataType : std::int32_t
{
    Int16Type = 0,
    Int32Type = 1,
    Int64Type = 2,
    StringType = 3,
    UuidType = 4,
    DateTimeType = 5,
    DoubleType = 6,
    BlobType = 7,
    /// What DataTypeFromString answers for a name it does not know.
    UnknownType = 20,
};

/// The type of a column: its value type and its dictionary kind (plain,
/// "U" unordered, "O" order-preserving).
enum class ColumnType : std::int32_t
{
    INT16 = 0,
    INT32 = 1,
    INT64 = 2,
    STRING = 3,
    UUID = 4,
    DATE_TIME = 5,
    DOUBLE_TYPE = 6,
    BLOB_TYPE = 7,
    INT16_U = 8,
    INT32_U = 9,
    INT64_U = 10,
    STRING_U = 11,
    UUID_U = 12,
    DATE_TIME_U = 13,
    INT16_O = 14,
    INT32_O = 15,
    INT64_O = 16,
    STRING_O = 17,
    UUID_O = 18,
    DATE_TIME_O = 19,
};

/// The value type of a column type; "getDataType(): unknown type" outside 0 to 19.
DataType getDataType(ColumnType type);
/// "INT16", "INT16 U", "DATE_TIME O" ...; same failure as getDataType.
std::string ColumnTypeName(ColumnType type);
inline std::string DataTypeToText(ColumnType type)
{
    return ColumnTypeName(type);
}

/// A new, empty dictionary of the kind the column type names; throws
/// "Type does not exist" outside 0 to 19.
std::shared_ptr<CAbstractDictionary> CreateDictionary(ColumnType type);

/// "SMALLINT", "INT", "BIGINT", "STRING", "UUID", "DATETIME", "DOUBLE",
/// "BLOB" in any case; UnknownType for any other name.
DataType DataTypeFromString(const std::string& name);

/// The statement layer's variable type codes for the engine's value types.
enum OtlTypeCode : std::int32_t
{
    OtlNone = 0,
    OtlText = 1,
    OtlDouble = 2,
    OtlInt = 4,
    OtlShort = 6,
    OtlTimestamp = 8,
    OtlLongRaw = 10,
    OtlBigint = 20,
    OtlRaw = 23,
};

/// The variable type code of a column type's value type.
std::int32_t OtlTypeOfColumnType(ColumnType type);
/// The variable type code of a database type name (any case); 0 when the
/// name is not one the engine reads.
std::int32_t SqlTypeToOtlType(const std::string& databaseTypeName);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
