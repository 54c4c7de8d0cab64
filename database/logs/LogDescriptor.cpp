/*
 * Builds the column indexes of one log type during construction and answers lookups from them
 * afterwards. Each column becomes one shared, constant object, filed by side, by symbol number and
 * by tag, while its numbers and aliases are entered in the registry. The lookups by number and by
 * tag throw for something that was not filed instead of returning null.
 */
#include "database/logs/LogDescriptor.h"

#include <stdexcept>

#include "database/logs/LogTypeRegistry.h"

namespace Brix::Common::Logs
{

CLogDescriptor::CLogDescriptor(std::shared_ptr<const CLogMessageDescriptor> descriptor,
                               CLogTypeRegistry& registry, const LogPropertySet& properties,
                               const std::vector<SymbolDescriptorArgs>& columns)
    : m_descriptor(std::move(descriptor)),
      m_registry(registry),
      m_logGroups(properties.logGroups),
      m_extraNumber(properties.extraNumber)
{
    // The order of the columns matters: the lists keep it, and GetSymbolTypeByTag takes the first
    // column that carries a tag.
    for (const auto& column : columns)
        AddColumn(column);
}

void CLogDescriptor::AddColumn(const SymbolDescriptorArgs& column)
{
    auto symbol = std::make_shared<const CSymbolDescriptor>(column.name, column.deltaSymbol, column.deltaText,
                                                            column.eventSymbol, column.eventText,
                                                            column.dataType, column.tags, column.otlType);
    if (column.otlType.empty())
        throw std::runtime_error("CLogDescriptor: otlType string must not be empty");
    // Files the column on one side under its number and its aliases.
    const auto addSide = [&](SymbolDescriptorList& list, std::int32_t number,
                             const std::vector<std::int32_t>& aliases, std::int32_t logType)
    {
        list.push_back(symbol);
        // If a number is given twice, the later column replaces the earlier one here, while the
        // side's list keeps both.
        m_symbolsByNumber[number] = symbol;
        m_registry.AddSymbolNumber(logType, number);
        for (const auto alias : aliases)
        {
            m_registry.AddSymbolNumber(logType, alias);
            // Aliases go into this map and the registry but not into m_symbolsByNumber. With
            // number 10 and alias 11, GetSymbolDescriptor(11) throws until the caller has turned
            // 11 into 10 through GetKeyedSymbolMap.
            m_aliases[alias] = number;
        }
    };
    // A negative number means that the column is absent from this side; 0 counts as a symbol.
    if (column.deltaSymbol >= 0)
    {
        if (!m_descriptor->HasDelta())
            throw std::runtime_error(
                "CLogDescriptor: deltaSymbol must be -1 or less if this log descriptor has no delta. IE the "
                "deltaSymbol parameter must be negative!!");
        addSide(m_deltaSymbols, column.deltaSymbol, column.deltaAliases, m_descriptor->GetDeltaLogType());
    }
    if (column.eventSymbol >= 0)
        addSide(m_eventSymbols, column.eventSymbol, column.eventAliases, m_descriptor->GetEventLogType());
    // A column on both sides is filed under its tags in both maps. An entry is made only together
    // with its first column, so a list found by tag is not empty and front() has an element.
    for (const auto tag : column.tags.GetTags())
    {
        if (column.deltaSymbol >= 0)
            m_deltaByTag[tag].push_back(symbol);
        if (column.eventSymbol >= 0)
            m_eventByTag[tag].push_back(symbol);
    }
}

SymbolDescriptorPtr CLogDescriptor::GetSymbolDescriptor(std::int32_t symbol) const
{
    const auto found = m_symbolsByNumber.find(symbol);
    if (found == m_symbolsByNumber.end())
        throw std::out_of_range(
            "CLogDescriptor: Cannot find symboltype in CLogDescriptor::GetSymbolDescriptor");
    return found->second;
}

namespace
{

// Uses find because operator[] can't be used on a constant map. The returned reference points into
// the descriptor's own map and lasts no longer than the descriptor.
const SymbolDescriptorList& ByTag(const std::map<std::int32_t, SymbolDescriptorList>& map, std::int32_t tag)
{
    const auto found = map.find(tag);
    if (found == map.end())
        throw std::runtime_error("CLogDescriptor: Cannot find tag");
    return found->second;
}

}  // namespace

const SymbolDescriptorList& CLogDescriptor::GetDeltaSymbolsByTag(std::int32_t tag) const
{
    return ByTag(m_deltaByTag, tag);
}

const SymbolDescriptorList& CLogDescriptor::GetEventSymbolsByTag(std::int32_t tag) const
{
    return ByTag(m_eventByTag, tag);
}

std::int32_t CLogDescriptor::GetSymbolTypeByTag(std::int32_t logType, std::int32_t tag) const
{
    // The log type selects both the list and the number to read, since one column can have a
    // different symbol on each side.
    if (m_descriptor->IsDeltaLogType(logType))
        return GetDeltaSymbolsByTag(tag).front()->GetDeltaSymbolType();
    if (m_descriptor->IsEventLogType(logType))
        return GetEventSymbolsByTag(tag).front()->GetEventSymbolType();
    throw std::invalid_argument("CLogDescriptor: Invalid logtype for this log descriptor");
}

}  // namespace Brix::Common::Logs
