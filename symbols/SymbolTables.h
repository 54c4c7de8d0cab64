#pragma once

#include <cstdint>
#include <span>

// The fixed tables of the symbols module, generated at build time from
// symbols/data/symbol-tables.json and the symbol catalogue
// (symbols/gen/symboltables.py). The module's fill operations turn them into
// messages; nothing else reads them.
namespace Brix::Symbols::Server::Tables
{

/// A log type an event-log trigger can watch and the identifier of its label.
struct LogTypeLabelRow
{
    std::int32_t logType;
    std::uint64_t label;
};

/// One value of an enumerated symbol data type: the type's SymbolDataType
/// number and the identifier of the value's label.
struct EnumValueLabelEntry
{
    std::int32_t type;
    std::uint64_t label;
};

/// A symbol a filter can test and the operators such a filter may use, in
/// the order the console shows them (FilterDefinition::Operators values).
struct FilterDefinitionRow
{
    std::int32_t symbolId;
    std::span<const std::int32_t> operators;
};

/// A data id of the catalogue and the identifier of its label.
struct DataIdLabelRow
{
    std::int32_t dataId;
    std::uint64_t label;
};

std::span<const std::int32_t> AgentEventLogTriggerSymbols();
std::span<const std::int32_t> ServerEventLogTriggerSymbols();
std::span<const std::int32_t> DynamicGroupFilterSymbols();
std::span<const LogTypeLabelRow> EventLogTriggerLogLabels();
std::span<const std::uint64_t> FieldOfInterestIds();
/// Every block of the catalogue, block after block, in append order.
std::span<const EnumValueLabelEntry> EnumValueLabels();
/// The problem codes that newer codes replace.
std::span<const std::uint64_t> OlderProblemCodes();
std::span<const FilterDefinitionRow> FilterDefinitionRows();
std::span<const DataIdLabelRow> DataIdLabels();

}  // namespace Brix::Symbols::Server::Tables
