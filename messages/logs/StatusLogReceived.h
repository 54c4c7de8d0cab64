#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "database/logs/MultiSymbolContainer.h"
#include "messages/base/Message.h"

namespace Brix::Common::Message::Logs
{

/// A bus log type, told apart from a symbol type (both are 32-bit numbers).
struct BusLogType
{
    std::int32_t value;
};

/// The rows of one status log on their way to the log intake.
class CStatusLogReceived : public CLogMessage
{
public:
    /// Both constructors make an empty row set and refuse a log type without
    /// delta ("CStatusLogReceived: Log type NAME is not status log") and a
    /// multi-product one ("... is not status log, but a multi product status
    /// log"); registry errors pass on.
    explicit CStatusLogReceived(std::int32_t symbolType);
    /// The delta symbol type of the bus log type's log type.
    explicit CStatusLogReceived(BusLogType busLogType);

    static constexpr Common::Kernel::MessageType GetClassType()
    {
        return static_cast<Common::Kernel::MessageType>(26);
    }
    Common::Kernel::MessageType GetType() const override { return GetClassType(); }
    std::string GetTypeName() const override { return "StatusLogReceived"; }
    bool IsEqual(const Common::Kernel::IMessage& other) const override;

    /// Freezes the message and locks its rows.
    void SetReadOnly() override;
    /// Checks every row against the delta columns of the log type.
    void Validate() const override;

    std::int32_t GetSymbolType() const { return m_symbolType; }
    std::shared_ptr<Common::Logs::CMultiSymbolContainer> GetSymbolContainer() const { return m_symbols; }

private:
    std::int32_t m_symbolType;
    std::shared_ptr<Common::Logs::CMultiSymbolContainer> m_symbols;
};

}  // namespace Brix::Common::Message::Logs
