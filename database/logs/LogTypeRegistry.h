#pragma once

#include <boost/container/flat_map.hpp>
#include <boost/thread/mutex.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "database/logs/LogDescriptor.h"

namespace Brix::Common::Logs
{

/// The process-wide registry of log types: every log descriptor under its
/// bus message types and log types, and every symbol and alias number under
/// the log type it belongs to. Filled once by the log-type builders, read
/// only afterwards, by any number of threads without locks.
class CLogTypeRegistry
{
public:
    CLogTypeRegistry();

    /// The registry of the process (GetLogTypeRegistry).
    static CLogTypeRegistry& Instance();

    /// Makes the log descriptor of one log type from its columns and files it
    /// under its message types and log types (a later registration under the
    /// same number replaces the earlier one). Constructor errors pass on.
    LogDescriptorPtr RegisterLogType(std::shared_ptr<const CLogMessageDescriptor> descriptor,
                                     const LogPropertySet& properties,
                                     const std::vector<SymbolDescriptorArgs>& columns);
    LogDescriptorPtr AddLogDescriptor(std::shared_ptr<const CLogMessageDescriptor> descriptor,
                                      const LogPropertySet& properties,
                                      const std::vector<SymbolDescriptorArgs>& columns)
    {
        return RegisterLogType(std::move(descriptor), properties, columns);
    }
    LogDescriptorPtr RegisterLogDescriptor(std::shared_ptr<const CLogMessageDescriptor> descriptor,
                                           const LogPropertySet& properties,
                                           const std::vector<SymbolDescriptorArgs>& columns)
    {
        return RegisterLogType(std::move(descriptor), properties, columns);
    }

    /// Enters a symbol number; a number already present keeps its log type.
    void AddSymbolNumber(std::int32_t logType, std::int32_t symbol);
    void AddSymbol(std::int32_t logType, std::int32_t symbol) { AddSymbolNumber(logType, symbol); }

    bool Contains(std::int32_t symbol) const { return m_symbols.find(symbol) != m_symbols.end(); }
    bool HasSymbol(std::int32_t symbol) const { return Contains(symbol); }
    /// Throws the flat map's out-of-range error "flat_map::at key not found"
    /// for an unknown number.
    std::int32_t MapNumber(std::int32_t symbol) const { return m_symbols.at(symbol); }
    std::int32_t GetLogTypeBySymbol(std::int32_t symbol) const { return MapNumber(symbol); }

    bool IsLogType(std::int32_t logType) const { return m_byLogType.count(logType) != 0; }

    /// Lookups by log type and by message type throw std::out_of_range
    /// "unordered_map::at" for a number that is not registered.
    const LogDescriptorPtr& GetLogDescriptor(std::int32_t logType) const { return m_byLogType.at(logType); }
    const LogDescriptorPtr& GetLogDescriptorByMessageType(std::int32_t messageType) const
    {
        return m_byMessageType.at(messageType);
    }
    const CLogMessageDescriptor& GetMessageDescriptorByMessageType(std::int32_t messageType) const
    {
        return GetLogDescriptorByMessageType(messageType)->GetDescriptor();
    }
    const CLogMessageDescriptor& GetMessageDescriptor(std::int32_t messageType) const
    {
        return GetMessageDescriptorByMessageType(messageType);
    }
    const CLogMessageDescriptor& GetByLogType(std::int32_t messageType) const
    {
        return GetMessageDescriptorByMessageType(messageType);
    }
    const CLogMessageDescriptor& GetMessageDescriptorByLogType(std::int32_t logType) const
    {
        return GetLogDescriptor(logType)->GetDescriptor();
    }
    const CLogMessageDescriptor& GetBySymbolType(std::int32_t logType) const
    {
        return GetMessageDescriptorByLogType(logType);
    }

    /// Append one number per entry of the log-type index (a status log type
    /// twice), in the index's order.
    void GetAllDeltaLogTypes(std::vector<std::int32_t>& logTypes) const;
    void GetAllEventLogTypes(std::vector<std::int32_t>& logTypes) const;

    /// The message type of records of the log type: the delta message type
    /// for a delta log type, else the event message type.
    std::int32_t GetEventLogMessageType(std::int32_t logType) const
    {
        return GetMessageDescriptorByLogType(logType).GetMessageTypeOfLogType(logType);
    }
    std::int32_t GetMessageTypeByLogType(std::int32_t logType) const
    {
        return GetEventLogMessageType(logType);
    }
    /// Throws "Invalid message type for delta log" for an event log type.
    std::int32_t GetStatusLogMessageType(std::int32_t logType) const
    {
        return GetMessageDescriptorByLogType(logType).GetStatusMessageType();
    }
    std::int32_t GetStatusMessageTypeByLogType(std::int32_t logType) const
    {
        return GetStatusLogMessageType(logType);
    }

    /// The log type of records sent under the message type; an unknown
    /// number throws std::runtime_error "GetLogType: bus mesage type N is
    /// not a log", a status message type "The message type is not from this
    /// message descriptor".
    std::int32_t GetLogType(std::int32_t messageType) const;
    std::int32_t GetLogTypeByMessageType(std::int32_t messageType) const { return GetLogType(messageType); }
    /// The delta log type of the log type sent under the message type; an
    /// event log type throws "Invalid log type for delta log".
    std::int32_t GetDeltaLogType(std::int32_t messageType) const;
    std::int32_t GetDeltaLogTypeByMessageType(std::int32_t messageType) const
    {
        return GetDeltaLogType(messageType);
    }

    std::size_t GetMessageTypeCount() const { return m_byMessageType.size(); }
    std::size_t GetLogTypeCount() const { return m_byLogType.size(); }
    std::size_t GetSymbolCount() const { return m_symbols.size(); }

private:
    const CLogMessageDescriptor& FindByMessageType(std::int32_t messageType) const;

    std::unordered_map<std::int32_t, LogDescriptorPtr> m_byMessageType;
    std::unordered_map<std::int32_t, LogDescriptorPtr> m_byLogType;
    boost::container::flat_map<std::int32_t, std::int32_t> m_symbols;
};

using CLogDescriptorMap = CLogTypeRegistry;

/// One registration step: registers its log types in the registry.
using LogTypeBuilder = std::function<void(CLogTypeRegistry&)>;

/// A registry built once, on the first Get, by running the builders in
/// order under a mutex that every Get takes. A builder that fails discards
/// the partly built registry and passes its error on; the next Get builds
/// again from an empty registry.
class CLogTypeRegistryOnce
{
public:
    explicit CLogTypeRegistryOnce(std::vector<LogTypeBuilder> builders) : m_builders(std::move(builders)) {}

    CLogTypeRegistry& Get();

private:
    boost::mutex m_mutex;
    std::vector<LogTypeBuilder> m_builders;
    std::unique_ptr<CLogTypeRegistry> m_registry;
};

/// The registration steps of the built-in log types, in registration order.
const std::vector<LogTypeBuilder>& GetLogTypeBuilders();

/// The LogType enumerator name of a log type ("AUDIT_EVENT").
std::string GetLogTypeName(std::int32_t logType);

/// The process-wide registry, built from GetLogTypeBuilders on first use.
CLogTypeRegistry& GetLogTypeRegistry();

}  // namespace Brix::Common::Logs
