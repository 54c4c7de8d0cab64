#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "database/logs/MultiSymbolContainer.h"
#include "messages/logs/LogPersisted.h"

namespace Brix::Common::Message::Logs
{

/// A stored status log, announced under the status message type of its log
/// type; a log type without delta throws "Invalid message type for delta log".
class CStatusLogPersisted : public CLogPersisted<Common::Logs::CMultiSymbolContainer>
{
public:
    explicit CStatusLogPersisted(std::int32_t symbolType);
    CStatusLogPersisted(std::int32_t symbolType,
                        std::shared_ptr<Common::Logs::CMultiSymbolContainer> symbols);

    /// "StatusLogPersisted_" and the LogType name of the delta log type.
    std::string GetTypeName() const override;
    bool IsEqual(const Common::Kernel::IMessage& other) const override;
};

}  // namespace Brix::Common::Message::Logs
