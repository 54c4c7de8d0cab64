/*
 * Keeps one shared log descriptor per registered log type and finds it again by bus message type
 * or log type. The registry is built when GetLogTypeRegistry is first used: each builder passes
 * its log types to RegisterLogType, and later calls hand back the finished object. A lookup goes
 * from the number to the descriptor and lets its CLogMessageDescriptor choose the number to
 * return, so the rules for delta and status live there and not in the maps.
 */
#include "database/logs/LogTypeRegistry.h"

#include "DataDefinition/Logs/LogType.sym.pb.h"

#include <boost/thread/lock_guard.hpp>
#include <stdexcept>
#include <string>

namespace Brix::Common::Logs
{

CLogTypeRegistry::CLogTypeRegistry()
{
    m_byMessageType.max_load_factor(1.0F);
    m_byLogType.max_load_factor(1.0F);
}

CLogTypeRegistry& CLogTypeRegistry::Instance()
{
    return GetLogTypeRegistry();
}

LogDescriptorPtr CLogTypeRegistry::RegisterLogType(std::shared_ptr<const CLogMessageDescriptor> descriptor,
                                                   const LogPropertySet& properties,
                                                   const std::vector<SymbolDescriptorArgs>& columns)
{
    // The descriptor is complete before either index is touched, so a constructor that throws
    // leaves both indexes as they were.
    auto log = std::make_shared<CLogDescriptor>(std::move(descriptor), *this, properties, columns);
    const auto& numbers = log->GetDescriptor();
    m_byMessageType[numbers.GetEventMessageType()] = log;
    m_byLogType[numbers.GetEventLogType()] = log;
    // The delta and status getters throw for an event log type, hence the test. With distinct
    // numbers a status log type takes three message-type keys and two log-type keys.
    if (numbers.HasDelta())
    {
        m_byMessageType[numbers.GetDeltaMessageType()] = log;
        m_byMessageType[numbers.GetStatusMessageType()] = log;
        m_byLogType[numbers.GetDeltaLogType()] = log;
    }
    return log;
}

void CLogTypeRegistry::AddSymbolNumber(std::int32_t logType, std::int32_t symbol)
{
    m_symbols.emplace(symbol, logType);
}

void CLogTypeRegistry::GetAllDeltaLogTypes(std::vector<std::int32_t>& logTypes) const
{
    for (const auto& [logType, log] : m_byLogType)
    {
        if (log->GetDescriptor().HasDelta())
            logTypes.push_back(log->GetDescriptor().GetDeltaLogType());
    }
}

void CLogTypeRegistry::GetAllEventLogTypes(std::vector<std::int32_t>& logTypes) const
{
    for (const auto& [logType, log] : m_byLogType)
        logTypes.push_back(log->GetDescriptor().GetEventLogType());
}

const CLogMessageDescriptor& CLogTypeRegistry::FindByMessageType(std::int32_t messageType) const
{
    const auto found = m_byMessageType.find(messageType);
    if (found == m_byMessageType.end())
        throw std::runtime_error("GetLogType: bus mesage type " + std::to_string(messageType) +
                                 " is not a log");
    return found->second->GetDescriptor();
}

std::int32_t CLogTypeRegistry::GetLogType(std::int32_t messageType) const
{
    return FindByMessageType(messageType).GetLogType(messageType);
}

std::int32_t CLogTypeRegistry::GetDeltaLogType(std::int32_t messageType) const
{
    return FindByMessageType(messageType).GetDeltaLogType();
}

CLogTypeRegistry& CLogTypeRegistryOnce::Get()
{
    // The mutex is not recursive: a builder has to use the registry it is given, because a call to
    // GetLogTypeRegistry from inside it would lock again on the same thread.
    boost::lock_guard<boost::mutex> lock(m_mutex);
    if (!m_registry)
    {
        auto registry = std::make_unique<CLogTypeRegistry>();
        for (const auto& builder : m_builders)
            builder(*registry);
        m_registry = std::move(registry);
    }
    return *m_registry;
}

std::string GetLogTypeName(std::int32_t logType)
{
    return DataDefinition::Logs::LogType_Name(static_cast<DataDefinition::Logs::LogType>(logType));
}

CLogTypeRegistry& GetLogTypeRegistry()
{
    static CLogTypeRegistryOnce registry(GetLogTypeBuilders());
    return registry.Get();
}

}  // namespace Brix::Common::Logs
