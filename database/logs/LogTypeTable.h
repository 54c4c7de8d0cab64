#pragma once

#include <cstddef>
#include <cstdint>

#include "database/logs/SymbolDescriptor.h"

namespace Brix::Common::Logs
{

/// The built-in log types as constant data, written by the log-type generator
/// (gen/logtypes.py) and turned into registration steps by
/// GetLogTypeBuilders. Plain rows compile as data, where one constructor call
/// per column would make the generated file a long compile.

/// A run of numbers in LogTypeTable::numbers.
struct LogTypeNumbers
{
    std::uint32_t first;
    std::uint32_t count;
};

/// One column of a log type; defaultValue is null when the column has none.
struct LogTypeColumnRow
{
    const char* name;
    std::int32_t deltaSymbol;
    LogTypeNumbers deltaAliases;
    std::int32_t eventSymbol;
    LogTypeNumbers eventAliases;
    SymbolDataType dataType;
    LogTypeNumbers tags;
    const char* defaultValue;
    const char* otlType;
};

/// One log type (a status log type with its delta side, or an event log type)
/// and its columns in LogTypeTable::columns.
struct LogTypeFamilyRow
{
    bool status;
    std::int32_t deltaMessageType;
    std::int32_t eventMessageType;
    std::int32_t statusMessageType;
    std::int32_t deltaLogType;
    std::int32_t eventLogType;
    LogTypeNumbers logGroups;
    std::int32_t extraNumber;
    bool multiProduct;
    std::uint32_t firstColumn;
    std::uint32_t columnCount;
};

/// One registration step: its log types in LogTypeTable::families.
struct LogTypeStepRow
{
    std::uint32_t firstFamily;
    std::uint32_t familyCount;
};

struct LogTypeTable
{
    const std::int32_t* numbers;
    const LogTypeColumnRow* columns;
    const LogTypeFamilyRow* families;
    const LogTypeStepRow* steps;
    std::size_t stepCount;
};

/// The generated table of the built-in log types, steps in registration order.
const LogTypeTable& GetBuiltInLogTypeTable();

}  // namespace Brix::Common::Logs
