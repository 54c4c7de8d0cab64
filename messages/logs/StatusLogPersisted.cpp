/*
 * Builds a status log message that carries a multi-row container and takes its bus type from the
 * registry's status number for the symbol type. The type name and the comparison rest on the same
 * symbol type and rows.
 */
#include "messages/logs/StatusLogPersisted.h"

#include "database/logs/LogTypeRegistry.h"

namespace Brix::Common::Message::Logs
{

// Delegates with a new, empty container, so the base has a record to lock and compare.
CStatusLogPersisted::CStatusLogPersisted(std::int32_t symbolType)
    : CStatusLogPersisted(symbolType, std::make_shared<Common::Logs::CMultiSymbolContainer>())
{
}

CStatusLogPersisted::CStatusLogPersisted(std::int32_t symbolType,
                                         std::shared_ptr<Common::Logs::CMultiSymbolContainer> symbols)
    : CLogPersisted(symbolType, Common::Logs::GetLogTypeRegistry().GetStatusLogMessageType(symbolType),
                    std::move(symbols))
{
}

std::string CStatusLogPersisted::GetTypeName() const
{
    return "StatusLogPersisted_" +
           Common::Logs::GetLogTypeName(Common::Logs::GetLogTypeRegistry()
                                            .GetMessageDescriptorByLogType(GetSymbolType())
                                            .GetDeltaLogType());
}

bool CStatusLogPersisted::IsEqual(const Common::Kernel::IMessage& other) const
{
    // Records are compared by their rows, after the base has matched the type, symbol type and bus
    // type.
    return IsSameAs<CStatusLogPersisted>(other,
                                         [](const auto& a, const auto& b) { return a.HasEqualRows(b); });
}

}  // namespace Brix::Common::Message::Logs
