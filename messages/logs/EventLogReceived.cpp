/*
 * Implements a log message that has its own record from construction on and hands it out by shared
 * pointer for filling. Comparison, locking and validation all work on that one record, together
 * with the symbol type looked up at construction.
 */
#include "messages/logs/EventLogReceived.h"

#include "database/logs/LogTypeRegistry.h"
#include "database/logs/ProtobufJson.h"
#include "database/logs/SymbolContainerValidator.h"

namespace Brix::Common::Message::Logs
{

CEventLogReceived::CEventLogReceived(std::int32_t busLogType)
    : m_symbolType(Common::Logs::GetLogTypeRegistry().GetLogType(busLogType)),
      m_symbols(std::make_shared<Common::Logs::CSymbolContainer>())
{
}

bool CEventLogReceived::IsEqual(const Common::Kernel::IMessage& other) const
{
    if (other.GetType() != GetType())
        return false;
    // Guards against a different class that reports the same type number; the cast then gives null
    // and the result is false.
    const auto* log = dynamic_cast<const CEventLogReceived*>(&other);
    return log != nullptr && log->m_symbolType == m_symbolType && log->m_symbols->IsEqual(*m_symbols);
}

void CEventLogReceived::SetReadOnly()
{
    CLogMessage::SetReadOnly();
    // Holders of the shared pointer still reach the record after the freeze, so it needs its own
    // lock.
    m_symbols->Lock();
}

void CEventLogReceived::Validate() const
{
    const auto& descriptor = Common::Logs::GetLogTypeRegistry().GetMessageDescriptorByLogType(m_symbolType);
    Common::Logs::CSymbolContainerValidator::ValidateSymbolContainer(*m_symbols, descriptor, m_symbolType);
}

void WriteEventLogAsJson(std::ostringstream& out, const CEventLogReceived& log)
{
    out << "\"LogType\":" << log.GetSymbolType() << ",\"Symbols\":"
        << Common::Logs::ProtobufMessageToJsonText(*log.GetSymbolContainer()->ToProtobuf(), true);
}

}  // namespace Brix::Common::Message::Logs
