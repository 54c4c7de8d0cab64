/*
 * Checks a log record against the columns registered for its log type. The descriptor decides
 * whether the delta or the event columns apply, and from then on each symbol number is read from
 * that side. The checks run in a fixed order, and the first failure throws: repeated symbols,
 * missing mandatory ones, the value of each column present, then symbols that belong to no column.
 * The boolean form runs the same checks and turns the exception into false.
 */
#include "database/logs/SymbolContainerValidator.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "database/logs/LogTypeRegistry.h"

namespace Brix::Common::Logs
{

int CountValuesOfDataType(const DataDefinition::Common::MultiDataType& value, std::int32_t dataType,
                          std::string* uuidText)
{
    switch (dataType)
    {
        case SymbolDataType::Bool:
            return value.val_bool_size();
        case SymbolDataType::Int:
            return value.val_int_size();
        case SymbolDataType::Double:
            return value.val_double_size();
        case SymbolDataType::ResId:
            return value.val_res_id_size();
        case SymbolDataType::String:
            return value.val_string_size();
        case SymbolDataType::TimeDate:
            return value.val_time_date_size();
        case SymbolDataType::Uuid:
            // An empty list leaves the caller's text untouched, and callers that need only the
            // count may pass null.
            if (uuidText != nullptr && value.val_uuid_size() > 0)
                *uuidText = value.val_uuid(0).uuid();
            return value.val_uuid_size();
        case SymbolDataType::Blob:
            return value.val_blob_size();
        default:
            return -1;
    }
}

void CSymbolContainerValidator::ValidateSymbolContainer(const ISymbolContainer& container,
                                                        const CLogMessageDescriptor& descriptor,
                                                        std::int32_t logType)
{
    const auto& log = GetLogTypeRegistry().GetLogDescriptor(logType);
    const bool delta = descriptor.IsDeltaSymbolType(logType);
    const auto& columns = delta ? log->GetDeltaSymbols() : log->GetEventSymbols();
    const auto& mandatory =
        delta ? log->GetDeltaSymbolsByTag(TAG_MANDATORY) : log->GetEventSymbolsByTag(TAG_MANDATORY);
    // A column has separate numbers for its two sides, so each comparison below must go through
    // this choice; mixing sides would report valid symbols as missing or superfluous.
    const auto number = [delta](const CSymbolDescriptor& column)
    { return delta ? column.GetDeltaSymbolType() : column.GetEventSymbolType(); };
    const std::string name = GetLogTypeName(logType);

    // Records have a few tens of symbols: plain arrays searched linearly
    // beat node-based sets here.
    std::vector<std::int32_t> present;
    present.reserve(container.GetSymbolCount());
    const auto holds = [](const std::vector<std::int32_t>& list, std::int32_t symbol)
    { return std::find(list.begin(), list.end(), symbol) != list.end(); };
    for (std::size_t i = 0; i < container.GetSymbolCount(); ++i)
    {
        const std::int32_t symbol = container.GetSymbolIdAt(i);
        if (holds(present, symbol))
            throw std::runtime_error(fmt::format(
                "CSymbolContainerValidator [{}]: Symbol '{}' cannot be repeated (multiple value error)", name,
                symbol));
        present.push_back(symbol);
    }
    for (const auto& column : mandatory)
    {
        if (!holds(present, number(*column)))
            throw std::runtime_error(fmt::format(
                "CSymbolContainerValidator [{}]: Container is missing symbol '{}' (symbol is mandatory)",
                name, number(*column)));
    }
    std::vector<std::int32_t> allowed;
    allowed.reserve(columns.size());
    for (const auto& column : columns)
    {
        const std::int32_t symbol = number(*column);
        // Entered before the presence test, so that the list covers absent columns too and serves
        // the superfluous check after the loop.
        allowed.push_back(symbol);
        // Only an optional column can be absent here, since missing mandatory ones have already
        // thrown.
        if (!holds(present, symbol))
            continue;
        std::string uuid;
        // A text stored for an Int column leaves the integer list empty, so the count is 0 and
        // fails; two elements or an unknown data type (-1) fail the same way.
        if (CountValuesOfDataType(container.GetSymbolValue(symbol), column->GetDataType(), &uuid) != 1)
            throw std::runtime_error(
                fmt::format("CSymbolContainerValidator [{}]: Unexpected symbol '{}' datatype", name, symbol));
        // 32 hex digits and 4 dashes make 36 characters; undashed (32) or braced (38) forms are
        // refused here although ParseUuidText reads them.
        if (column->GetDataType() == SymbolDataType::Uuid && uuid.size() != 36)
            throw std::runtime_error(fmt::format(
                "CSymbolContainerValidator [{}]: Symbol value '{}' has unexpected length (expected: 36)",
                name, uuid));
    }
    // Sorting makes the error name the smallest superfluous number, whatever order the container
    // holds its symbols in.
    std::sort(present.begin(), present.end());
    for (const auto symbol : present)
    {
        if (!holds(allowed, symbol))
            throw std::runtime_error(fmt::format(
                "CSymbolContainerValidator [{}]: Unexpected symbol '{}' (superfluous symbol value)", name,
                symbol));
    }
}

bool CSymbolContainerValidator::IsValidSymbolContainer(const ISymbolContainer& container,
                                                       const CLogMessageDescriptor& descriptor,
                                                       std::int32_t logType)
{
    // Errors of the registry that derive from std::exception also count as an invalid record;
    // other exceptions reach the caller.
    try
    {
        ValidateSymbolContainer(container, descriptor, logType);
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

}  // namespace Brix::Common::Logs
