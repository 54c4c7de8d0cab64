#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "database/logs/MultiSymbolContainer.h"
#include "messages/base/Message.h"

namespace Brix::Common::Message::Logs
{

/// A stored status log, announced under the status message type of its log
/// type; a log type without delta throws "Invalid message type for delta log".
class CStatusLogPersisted : public CMessage
{
public:
    explicit CStatusLogPersisted(std::int32_t symbolType);
    CStatusLogPersisted(std::int32_t symbolType,
                        std::shared_ptr<Common::Logs::CMultiSymbolContainer> symbols);

    Common::Kernel::MessageType GetType() const override
    {
        return static_cast<Common::Kernel::MessageType>(m_busType);
    }
    /// "StatusLogPersisted_" and the LogType name of the delta log type.
    std::string GetTypeName() const override;
    bool IsEqual(const Common::Kernel::IMessage& other) const override;
    /// Freezes the message and locks the shared rows.
    void SetReadOnly() override;

    std::int32_t GetSymbolType() const { return m_symbolType; }
    std::int32_t GetBusType() const { return m_busType; }
    std::shared_ptr<Common::Logs::CMultiSymbolContainer> GetSymbolContainer() const { return m_symbols; }

private:
    std::int32_t m_symbolType;
    std::int32_t m_busType;
    std::shared_ptr<Common::Logs::CMultiSymbolContainer> m_symbols;
};

}  // namespace Brix::Common::Message::Logs
