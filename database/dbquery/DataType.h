#pragma once

#include <cstdint>

namespace Brix::Database::Common::DBQuery
{

/// How a bound value is declared to the database. The numbers are shared with
/// the kinds of the report value; 6 and 11 name nothing here.
enum class DataType : std::int32_t
{
    INVALID = 0,
    NULL_ = 1,  // "NULL"; the name itself is the C null-pointer macro
    INT8 = 2,
    INT16 = 3,
    INT32 = 4,
    INT64 = 5,
    BOOL = 7,
    DOUBLE = 8,
    CHAR = 9,
    VARCHAR = 10,
    TIMESTAMP = 12,
    BINARY = 13,
};

/// The printable name of a type number; "UNKNOWN" for every number without
/// one (6, 11, 13 and any other).
const char* DataTypeToString(std::int32_t type);

/// The declaration that goes with a bound value: its type and, where one
/// applies (VARCHAR text length, BINARY byte count), its length.
struct BindType
{
    DataType type = DataType::INVALID;
    bool hasLength = false;
    std::int32_t length = 0;
};

}  // namespace Brix::Database::Common::DBQuery
