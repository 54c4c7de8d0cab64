#include "messages/logs/StatusLogPersisted.h"

#include "database/logs/LogTypeRegistry.h"

namespace Brix::Common::Message::Logs
{

namespace
{

const Common::Logs::CLogMessageDescriptor& Numbers(std::int32_t symbolType)
{
    return Common::Logs::GetLogTypeRegistry().GetMessageDescriptorByLogType(symbolType);
}

}  // namespace

CStatusLogPersisted::CStatusLogPersisted(std::int32_t symbolType)
    : CStatusLogPersisted(symbolType, std::make_shared<Common::Logs::CMultiSymbolContainer>())
{
}

CStatusLogPersisted::CStatusLogPersisted(std::int32_t symbolType,
                                         std::shared_ptr<Common::Logs::CMultiSymbolContainer> symbols)
    : m_symbolType(symbolType),
      m_busType(Common::Logs::GetLogTypeRegistry().GetStatusLogMessageType(symbolType)),
      m_symbols(std::move(symbols))
{
}

std::string CStatusLogPersisted::GetTypeName() const
{
    return "StatusLogPersisted_" + Common::Logs::GetLogTypeName(Numbers(m_symbolType).GetDeltaLogType());
}

bool CStatusLogPersisted::IsEqual(const Common::Kernel::IMessage& other) const
{
    if (other.GetType() != GetType())
        return false;
    const auto* log = dynamic_cast<const CStatusLogPersisted*>(&other);
    return log != nullptr && log->m_symbolType == m_symbolType && log->m_busType == m_busType &&
           log->m_symbols->HasEqualRows(*m_symbols);
}

void CStatusLogPersisted::SetReadOnly()
{
    CMessage::SetReadOnly();
    m_symbols->Lock();
}

}  // namespace Brix::Common::Message::Logs
