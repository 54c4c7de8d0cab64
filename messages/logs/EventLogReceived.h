#pragma once

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "database/logs/SymbolContainer.h"
#include "messages/base/Message.h"

namespace Brix::Common::Message::Logs
{

/// One new event-log record (an audit entry, a server event) on its way to
/// the log intake. The sender fills the record through GetSymbolContainer
/// and freezes the message, which also locks the record.
class CEventLogReceived : public CLogMessage
{
public:
    /// Bus log type of the audit log.
    static constexpr std::int32_t AuditBusLogType = 10295;
    /// Bus log type of the database's quality-of-service event.
    static constexpr std::int32_t QosDatabaseBusLogType = 10107;

    /// Takes the symbol type of the bus log type from the log-type registry
    /// and makes an empty record; throws "GetLogType: bus mesage type N is
    /// not a log" for a number that is no bus log type.
    explicit CEventLogReceived(std::int32_t busLogType);

    static constexpr Common::Kernel::MessageType GetClassType()
    {
        return static_cast<Common::Kernel::MessageType>(27);
    }
    Common::Kernel::MessageType GetType() const override { return GetClassType(); }
    std::string GetTypeName() const override { return "EventLogReceived"; }
    /// Same type, symbol type and record contents.
    bool IsEqual(const Common::Kernel::IMessage& other) const override;

    /// Freezes the message and locks its record.
    void SetReadOnly() override;
    /// Checks the record against its log type's columns.
    void Validate() const override;

    std::int32_t GetSymbolType() const { return m_symbolType; }
    std::shared_ptr<Common::Logs::CSymbolContainer> GetSymbolContainer() const { return m_symbols; }

private:
    std::int32_t m_symbolType;
    std::shared_ptr<Common::Logs::CSymbolContainer> m_symbols;
};

/// Writes "LogType":N,"Symbols":{...} (the record's protocol form with keys
/// by name), without surrounding braces.
void WriteEventLogAsJson(std::ostringstream& out, const CEventLogReceived& log);

}  // namespace Brix::Common::Message::Logs
