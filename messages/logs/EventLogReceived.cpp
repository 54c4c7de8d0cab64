#include "messages/logs/EventLogReceived.h"

#include <stdexcept>

namespace Brix::Common::Message::Logs
{

namespace
{

// Bus log types of the event logs the server writes itself, with their symbol
// types (LogType).
struct EventLogType
{
    std::int32_t busLogType;
    std::int32_t symbolType;
};
constexpr EventLogType kEventLogTypes[] = {
    {CEventLogReceived::AuditBusLogType, 122},       // AUDIT_EVENT
    {CEventLogReceived::QosDatabaseBusLogType, 38},  // QOS_DATABASE_EVENT
};

std::int32_t GetEventSymbolType(std::int32_t busLogType)
{
    for (const auto& type : kEventLogTypes)
    {
        if (type.busLogType == busLogType)
        {
            return type.symbolType;
        }
    }
    throw std::runtime_error("GetLogType: bus mesage type " + std::to_string(busLogType) + " is not a log");
}

}  // namespace

CEventLogReceived::CEventLogReceived(std::int32_t busLogType)
    : m_symbolType(GetEventSymbolType(busLogType)),
      m_symbols(std::make_shared<Common::Logs::CSymbolContainer>())
{
}

bool CEventLogReceived::IsEqual(const Common::Kernel::IMessage& other) const
{
    if (other.GetType() != GetType())
    {
        return false;
    }
    const auto* log = dynamic_cast<const CEventLogReceived*>(&other);
    return log != nullptr && log->m_symbolType == m_symbolType && *log->m_symbols == *m_symbols;
}

void CEventLogReceived::SetReadOnly()
{
    CLogMessage::SetReadOnly();
    m_symbols->Lock();
}

void CEventLogReceived::Validate() const
{
    // The records the server writes itself are checked only for their
    // container.
    if (!m_symbols)
    {
        throw std::runtime_error("CEventLogReceived: no symbol container");
    }
}

}  // namespace Brix::Common::Message::Logs
