#pragma once

#include <cstdint>
#include <memory>

#include "messages/base/Message.h"

namespace Brix::Common::Message::Logs
{

/// What the persisted log messages share: the symbol type, the bus type the
/// message reports from GetType (fixed when made) and the shared record.
template <class Container>
class CLogPersisted : public CMessage
{
public:
    Common::Kernel::MessageType GetType() const override
    {
        return static_cast<Common::Kernel::MessageType>(m_busType);
    }
    /// Freezes the message and locks the shared record.
    void SetReadOnly() override
    {
        CMessage::SetReadOnly();
        m_symbols->Lock();
    }

    std::int32_t GetSymbolType() const { return m_symbolType; }
    std::int32_t GetBusType() const { return m_busType; }
    std::shared_ptr<Container> GetSymbolContainer() const { return m_symbols; }

protected:
    CLogPersisted(std::int32_t symbolType, std::int32_t busType, std::shared_ptr<Container> symbols)
        : m_symbolType(symbolType), m_busType(busType), m_symbols(std::move(symbols))
    {
    }

    /// Same type, numbers and, by `equalRecords`, records.
    template <class Message, class Equal>
    bool IsSameAs(const Common::Kernel::IMessage& other, Equal equalRecords) const
    {
        if (other.GetType() != GetType())
            return false;
        const auto* log = dynamic_cast<const Message*>(&other);
        return log != nullptr && log->m_symbolType == m_symbolType && log->m_busType == m_busType &&
               equalRecords(*log->m_symbols, *m_symbols);
    }

private:
    std::int32_t m_symbolType;
    std::int32_t m_busType;
    std::shared_ptr<Container> m_symbols;
};

}  // namespace Brix::Common::Message::Logs
