#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "database/logs/LogDescriptor.h"
#include "database/logs/SymbolDescriptor.h"

namespace Brix::Common::Logs
{

/// The helpers with which the log-type builders fill their column records.

inline CTags MakeTags(std::initializer_list<std::int32_t> tags, std::optional<std::string> defaultValue = {})
{
    CTags record;
    for (const auto tag : tags)
        record.AddTag(tag);
    if (defaultValue)
        record.SetDefaultValue(std::move(*defaultValue));
    return record;
}

inline SymbolDescriptorArgs Column(std::string name, std::int32_t deltaSymbol,
                                   std::vector<std::int32_t> deltaAliases, std::int32_t eventSymbol,
                                   std::vector<std::int32_t> eventAliases, SymbolDataType dataType,
                                   CTags tags, std::string otlType)
{
    return SymbolDescriptorArgs{std::move(name),         deltaSymbol, {},
                                std::move(deltaAliases), eventSymbol, {},
                                std::move(eventAliases), dataType,    std::move(tags),
                                std::move(otlType)};
}

inline LogPropertySet MakeOptions(std::initializer_list<std::int32_t> groups, std::int32_t value)
{
    LogPropertySet options;
    for (const auto group : groups)
        options.AddLogGroup(group);
    options.SetExtraNumber(value);
    return options;
}

/// The records of an array with a count; a count no list can hold throws
/// std::length_error "cannot create std::vector larger than max_size()".
inline std::vector<SymbolDescriptorArgs> MakeColumnList(const SymbolDescriptorArgs* columns,
                                                        std::size_t count)
{
    return std::vector<SymbolDescriptorArgs>(columns, columns + count);
}

}  // namespace Brix::Common::Logs
