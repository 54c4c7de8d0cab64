#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "database/logs/SymbolContainer.h"
#include "messages/base/Message.h"

namespace Brix::Common::Message::Logs
{

/// A stored event log record, announced under the bus log type of its
/// variant, so that modules subscribe per log type.
class CEventLogPersisted : public CMessage
{
public:
    /// Shares the record; registry errors pass on.
    CEventLogPersisted(std::int32_t symbolType, std::shared_ptr<Common::Logs::CSymbolContainer> symbols);

    Common::Kernel::MessageType GetType() const override
    {
        return static_cast<Common::Kernel::MessageType>(m_busType);
    }
    /// "EventLog_" and the LogType name of the variant the bus type belongs to.
    std::string GetTypeName() const override;
    bool IsEqual(const Common::Kernel::IMessage& other) const override;
    /// Freezes the message and locks the shared record.
    void SetReadOnly() override;

    std::int32_t GetSymbolType() const { return m_symbolType; }
    std::int32_t GetBusType() const { return m_busType; }
    std::shared_ptr<Common::Logs::CSymbolContainer> GetSymbolContainer() const { return m_symbols; }

private:
    std::int32_t m_symbolType;
    std::int32_t m_busType;
    std::shared_ptr<Common::Logs::CSymbolContainer> m_symbols;
};

}  // namespace Brix::Common::Message::Logs
