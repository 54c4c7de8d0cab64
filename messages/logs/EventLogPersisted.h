#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "database/logs/SymbolContainer.h"
#include "messages/logs/LogPersisted.h"

namespace Brix::Common::Message::Logs
{

/// A stored event log record, announced under the bus log type of its
/// variant, so that modules subscribe per log type.
class CEventLogPersisted : public CLogPersisted<Common::Logs::CSymbolContainer>
{
public:
    /// Shares the record; registry errors pass on.
    CEventLogPersisted(std::int32_t symbolType, std::shared_ptr<Common::Logs::CSymbolContainer> symbols);

    /// "EventLog_" and the LogType name of the variant the bus type belongs to.
    std::string GetTypeName() const override;
    bool IsEqual(const Common::Kernel::IMessage& other) const override;
};

}  // namespace Brix::Common::Message::Logs
