/*
 * Carries the rows of one status log and checks them against the delta columns of its log type.
 * Both constructors end in CheckStatusLog, so a finished object has a log type with a delta that
 * is not multi product. Rows enter through the shared container after construction, and their
 * content is judged only when Validate runs. SetReadOnly freezes the message and that container
 * together.
 */
#include "messages/logs/StatusLogReceived.h"

#include <fmt/format.h>

#include <set>
#include <stdexcept>
#include <vector>

#include "database/logs/LogTypeRegistry.h"
#include "database/logs/SymbolContainerValidator.h"

namespace Brix::Common::Message::Logs
{

namespace
{

void CheckStatusLog(std::int32_t symbolType)
{
    const auto& log = Common::Logs::GetLogTypeRegistry().GetLogDescriptor(symbolType);
    const std::string start =
        "CStatusLogReceived: Log type " + Common::Logs::GetLogTypeName(symbolType) + " is not status log";
    // This test comes first, so a type without delta gets the short text whatever its product flag
    // says. The multi product text is reached only by a type that has a delta.
    if (!log->GetDescriptor().HasDelta())
        throw std::runtime_error(start);
    if (log->IsMultiProduct())
        throw std::runtime_error(start + ", but a multi product status log");
}

}  // namespace

CStatusLogReceived::CStatusLogReceived(std::int32_t symbolType)
    : m_symbolType(symbolType), m_symbols(std::make_shared<Common::Logs::CMultiSymbolContainer>())
{
    CheckStatusLog(m_symbolType);
}

// Translates the bus type to its delta symbol type and delegates, so the check above runs on the
// translated number.
CStatusLogReceived::CStatusLogReceived(BusLogType busLogType)
    : CStatusLogReceived(Common::Logs::GetLogTypeRegistry().GetDeltaLogType(busLogType.value))
{
}

bool CStatusLogReceived::IsEqual(const Common::Kernel::IMessage& other) const
{
    if (other.GetType() != GetType())
        return false;
    // An equal type number does not prove the class, so the cast result is tested before a member
    // is read.
    const auto* log = dynamic_cast<const CStatusLogReceived*>(&other);
    return log != nullptr && log->m_symbolType == m_symbolType && log->m_symbols->HasEqualRows(*m_symbols);
}

void CStatusLogReceived::SetReadOnly()
{
    CLogMessage::SetReadOnly();
    // Callers may still hold the container from GetSymbolContainer; without this lock they could
    // change the rows of a frozen message.
    m_symbols->Lock();
}

void CStatusLogReceived::Validate() const
{
    const auto& log = Common::Logs::GetLogTypeRegistry().GetLogDescriptor(m_symbolType);
    const std::string name = Common::Logs::GetLogTypeName(m_symbolType);
    const auto& columns = log->GetDeltaSymbols();
    // Stands in when the log type tags no delta column as mandatory, so the loop over mandatory
    // columns demands nothing.
    static const Common::Logs::SymbolDescriptorList kNone;
    const auto& mandatory = log->HasDeltaSymbolsByTag(Common::Logs::TAG_MANDATORY)
                                ? log->GetDeltaSymbolsByTag(Common::Logs::TAG_MANDATORY)
                                : kNone;
    std::set<std::int32_t> allowed;
    for (const auto& column : columns)
        allowed.insert(column->GetDeltaSymbolType());
    for (std::size_t rowNumber = 0; rowNumber < m_symbols->GetSize(); ++rowNumber)
    {
        const auto row = m_symbols->GetRow(rowNumber);
        // Throws on every call, so the first problem found ends the validation. Row numbers count
        // from 0.
        const auto fail = [&](const char* before, std::int32_t symbol, const char* after)
        {
            throw std::runtime_error(fmt::format("CStatusLogReceived [{}][Row: {}]: {} '{}' {}", name,
                                                 rowNumber, before, symbol, after));
        };
        std::set<std::int32_t> present;
        for (std::size_t i = 0; i < row->GetSize(); ++i)
        {
            // The insert reports false for a symbol already seen in this row. The filled set also
            // serves the three checks below.
            if (!present.insert(row->GetSymbolTypeAt(i)).second)
                fail("Symbol", row->GetSymbolTypeAt(i), "cannot be repeated (multiple value error)");
        }
        for (const auto& column : columns)
        {
            const std::int32_t symbol = column->GetDeltaSymbolType();
            // An absent column is no error here; only the mandatory ones are demanded, further
            // down.
            if (present.count(symbol) == 0)
                continue;
            std::string uuid;
            // Exactly one value of the column's datatype is required: a count of 0 and a count of
            // 2 are both refused.
            if (Common::Logs::CountValuesOfDataType(row->GetValue(symbol), column->GetDataType(), &uuid) != 1)
                fail("Unexpected symbol", symbol, "datatype");
            if (column->GetDataType() == Common::Logs::SymbolDataType::Uuid && uuid.size() != 36)
                throw std::runtime_error(fmt::format(
                    "CStatusLogReceived [{}]: Symbol value '{}' has unexpected length (expected: 36)", name,
                    uuid));
        }
        for (const auto& column : mandatory)
        {
            if (present.count(column->GetDeltaSymbolType()) == 0)
                fail("Container is missing symbol", column->GetDeltaSymbolType(), "(symbol is mandatory)");
        }
        // Runs last, so a row that lacks a mandatory symbol and also has a foreign one is reported
        // for the missing symbol.
        for (const auto symbol : present)
        {
            if (allowed.count(symbol) == 0)
                fail("Unexpected symbol", symbol, "(superfluous symbol value)");
        }
    }
}

}  // namespace Brix::Common::Message::Logs
