#include "messages/logs/EventLogPersisted.h"

#include "database/logs/LogTypeRegistry.h"

namespace Brix::Common::Message::Logs
{

namespace
{

const Common::Logs::CLogMessageDescriptor& Numbers(std::int32_t symbolType)
{
    return Common::Logs::GetLogTypeRegistry().GetMessageDescriptorByLogType(symbolType);
}

}  // namespace

CEventLogPersisted::CEventLogPersisted(std::int32_t symbolType,
                                       std::shared_ptr<Common::Logs::CSymbolContainer> symbols)
    : m_symbolType(symbolType),
      m_busType(Common::Logs::GetLogTypeRegistry().GetEventLogMessageType(symbolType)),
      m_symbols(std::move(symbols))
{
}

std::string CEventLogPersisted::GetTypeName() const
{
    const auto& numbers = Numbers(m_symbolType);
    const bool delta = numbers.IsDelta(m_busType);
    return "EventLog_" +
           Common::Logs::GetLogTypeName(delta ? numbers.GetDeltaLogType() : numbers.GetEventLogType());
}

bool CEventLogPersisted::IsEqual(const Common::Kernel::IMessage& other) const
{
    if (other.GetType() != GetType())
        return false;
    const auto* log = dynamic_cast<const CEventLogPersisted*>(&other);
    return log != nullptr && log->m_symbolType == m_symbolType && log->m_busType == m_busType &&
           log->m_symbols->IsEqual(*m_symbols);
}

void CEventLogPersisted::SetReadOnly()
{
    CMessage::SetReadOnly();
    m_symbols->Lock();
}

}  // namespace Brix::Common::Message::Logs
