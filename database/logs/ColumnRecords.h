#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "database/logs/LogDescriptor.h"
#include "database/logs/SymbolDescriptor.h"

namespace Brix::Common::Logs
{

/// The helpers with which the registration steps fill their column records
/// from the rows of the log-type table.

/// The tags of a column; a null default value leaves the column without one.
inline CTags MakeTags(std::span<const std::int32_t> tags, const char* defaultValue)
{
    CTags record;
    for (const auto tag : tags)
        record.AddTag(tag);
    if (defaultValue)
        record.SetDefaultValue(defaultValue);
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

inline LogPropertySet MakeOptions(std::span<const std::int32_t> groups, std::int32_t value)
{
    LogPropertySet options;
    for (const auto group : groups)
        options.AddLogGroup(group);
    options.SetExtraNumber(value);
    return options;
}

}  // namespace Brix::Common::Logs
