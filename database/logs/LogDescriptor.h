#pragma once

#include <boost/container/flat_map.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "database/logs/LogMessageDescriptor.h"
#include "database/logs/SymbolDescriptor.h"

namespace Brix::Common::Logs
{

class CLogTypeRegistry;

/// The log-level options of a log type: its groups (option numbers) and
/// one extra number (the option value).
struct LogPropertySet
{
    std::set<std::int32_t> logGroups;
    std::int32_t extraNumber = 0;

    LogPropertySet& AddLogGroup(std::int32_t group)
    {
        logGroups.insert(group);
        return *this;
    }
    LogPropertySet& SetExtraNumber(std::int32_t number)
    {
        extraNumber = number;
        return *this;
    }
};
using CLogGroups = LogPropertySet;

using SymbolDescriptorPtr = std::shared_ptr<const CSymbolDescriptor>;
using SymbolDescriptorList = std::vector<SymbolDescriptorPtr>;

/// One log type: its numbers, its columns by side, by symbol number and by
/// tag, its options and its multi-product flag. Made while the registry is
/// built, read only afterwards.
class CLogDescriptor
{
public:
    /// Makes the columns and enters every symbol and alias in the registry.
    /// Throws "CLogDescriptor: otlType string must not be empty" and, for a
    /// delta symbol on a log type without delta, "CLogDescriptor:
    /// deltaSymbol must be -1 or less ...".
    CLogDescriptor(std::shared_ptr<const CLogMessageDescriptor> descriptor, CLogTypeRegistry& registry,
                   const LogPropertySet& properties, const std::vector<SymbolDescriptorArgs>& columns);

    const CLogMessageDescriptor& GetDescriptor() const { return *m_descriptor; }
    const CLogTypeSymbols& GetTypeSymbols() const { return *m_descriptor; }
    const std::shared_ptr<const CLogMessageDescriptor>& GetDescriptorPtr() const { return m_descriptor; }

    const SymbolDescriptorList& GetDeltaSymbols() const { return m_deltaSymbols; }
    const SymbolDescriptorList& GetEventSymbols() const { return m_eventSymbols; }
    const SymbolDescriptorList& GetDeltaSymbolList() const { return m_deltaSymbols; }
    const SymbolDescriptorList& GetEventSymbolList() const { return m_eventSymbols; }

    /// The column of a main symbol number; throws std::out_of_range
    /// "CLogDescriptor: Cannot find symboltype in
    /// CLogDescriptor::GetSymbolDescriptor" for any other number.
    SymbolDescriptorPtr GetSymbolDescriptor(std::int32_t symbol) const;
    /// The same lookup with the ordered map's own error ("map::at").
    SymbolDescriptorPtr FindSymbol(std::int32_t symbol) const { return m_symbolsByNumber.at(symbol); }

    /// The columns of a side that carry the tag; throw std::runtime_error
    /// "CLogDescriptor: Cannot find tag" when none does.
    const SymbolDescriptorList& GetDeltaSymbolsByTag(std::int32_t tag) const;
    const SymbolDescriptorList& GetEventSymbolsByTag(std::int32_t tag) const;
    const SymbolDescriptorList& FindEventSymbolsByTag(std::int32_t tag) const
    {
        return GetEventSymbolsByTag(tag);
    }
    /// The first delta-side column with the tag.
    SymbolDescriptorPtr FindDeltaSymbolByTag(std::int32_t tag) const
    {
        return GetDeltaSymbolsByTag(tag).front();
    }
    bool HasDeltaSymbolsByTag(std::int32_t tag) const { return m_deltaByTag.count(tag) != 0; }
    bool HasEventSymbolsByTag(std::int32_t tag) const { return m_eventByTag.count(tag) != 0; }
    bool HasDeltaTag(std::int32_t tag) const { return HasDeltaSymbolsByTag(tag); }
    bool HasEventTag(std::int32_t tag) const { return HasEventSymbolsByTag(tag); }

    /// For the delta log type the delta symbol of the first delta-side column
    /// with the tag, for the event log type the event symbol of the first
    /// event-side one; another log type throws std::invalid_argument
    /// "CLogDescriptor: Invalid logtype for this log descriptor".
    std::int32_t GetSymbolTypeByTag(std::int32_t logType, std::int32_t tag) const;
    std::int32_t GetSymbolNumberByTag(std::int32_t logType, std::int32_t tag) const
    {
        return GetSymbolTypeByTag(logType, tag);
    }
    std::int32_t GetSourceUuidSymbol(std::int32_t logType) const
    {
        return GetSymbolTypeByTag(logType, TAG_SOURCE_UUID);
    }
    std::int32_t GetOccuredSymbol(std::int32_t logType) const
    {
        return GetSymbolTypeByTag(logType, TAG_OCCURED);
    }
    std::int32_t GetActionSymbol(std::int32_t logType) const
    {
        return GetSymbolTypeByTag(logType, TAG_ACTION);
    }
    std::int32_t GetSymbolNumberOfTag1(std::int32_t logType) const { return GetSourceUuidSymbol(logType); }
    std::int32_t GetSymbolNumberOfTag2(std::int32_t logType) const { return GetOccuredSymbol(logType); }
    std::int32_t GetSymbolNumberOfTag4(std::int32_t logType) const { return GetActionSymbol(logType); }

    const std::set<std::int32_t>& GetLogGroups() const { return m_logGroups; }
    std::int32_t GetExtraNumber() const { return m_extraNumber; }

    /// Alias number to the symbol number it stands for.
    const boost::container::flat_map<std::int32_t, std::int32_t>& GetKeyedSymbolMap() const
    {
        return m_aliases;
    }

    void SetLogMultiproduct() { m_multiProduct = true; }
    void SetMultiProduct() { m_multiProduct = true; }
    void SetMultiProductStatusLog() { m_multiProduct = true; }
    bool IsLogMultiproduct() const { return m_multiProduct; }
    bool IsMultiProduct() const { return m_multiProduct; }
    bool IsMultiProductStatusLog() const { return m_multiProduct; }

private:
    void AddColumn(const SymbolDescriptorArgs& column);

    std::shared_ptr<const CLogMessageDescriptor> m_descriptor;
    SymbolDescriptorList m_deltaSymbols;
    SymbolDescriptorList m_eventSymbols;
    std::map<std::int32_t, SymbolDescriptorPtr> m_symbolsByNumber;
    std::map<std::int32_t, SymbolDescriptorList> m_deltaByTag;
    std::map<std::int32_t, SymbolDescriptorList> m_eventByTag;
    CLogTypeRegistry& m_registry;
    std::set<std::int32_t> m_logGroups;
    std::int32_t m_extraNumber;
    bool m_multiProduct = false;
    boost::container::flat_map<std::int32_t, std::int32_t> m_aliases;
};

using LogDescriptorPtr = std::shared_ptr<CLogDescriptor>;

}  // namespace Brix::Common::Logs
