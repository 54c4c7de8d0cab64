/*
 * Builds an event log message whose bus type the log-type registry derives from the symbol type
 * during construction. Naming goes the other way, from the stored bus type back to a log type.
 */
#include "messages/logs/EventLogPersisted.h"

#include "database/logs/LogTypeRegistry.h"

namespace Brix::Common::Message::Logs
{

CEventLogPersisted::CEventLogPersisted(std::int32_t symbolType,
                                       std::shared_ptr<Common::Logs::CSymbolContainer> symbols)
    : CLogPersisted(symbolType, Common::Logs::GetLogTypeRegistry().GetEventLogMessageType(symbolType),
                    std::move(symbols))
{
}

std::string CEventLogPersisted::GetTypeName() const
{
    const auto& numbers = Common::Logs::GetLogTypeRegistry().GetMessageDescriptorByLogType(GetSymbolType());
    // One symbol type can have a delta and an event variant; the bus type decides which name
    // applies.
    const bool delta = numbers.IsDelta(GetBusType());
    return "EventLog_" +
           Common::Logs::GetLogTypeName(delta ? numbers.GetDeltaLogType() : numbers.GetEventLogType());
}

bool CEventLogPersisted::IsEqual(const Common::Kernel::IMessage& other) const
{
    return IsSameAs<CEventLogPersisted>(other, [](const auto& a, const auto& b) { return a.IsEqual(b); });
}

}  // namespace Brix::Common::Message::Logs
