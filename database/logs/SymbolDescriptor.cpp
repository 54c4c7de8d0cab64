/*
 * Builds the immutable description of one column and derives its length once from the database
 * column type, so that later reads need no parsing.
 */
#include "database/logs/SymbolDescriptor.h"

#include <sstream>

namespace Brix::Common::Logs
{

CSymbolDescriptor::CSymbolDescriptor(std::string name, std::int32_t deltaSymbol, const std::string&,
                                     std::int32_t eventSymbol, const std::string&, SymbolDataType dataType,
                                     CTags tags, std::string otlType)
    : m_deltaSymbol(deltaSymbol),
      m_eventSymbol(eventSymbol),
      m_name(std::move(name)),
      m_tags(std::move(tags)),
      m_dataType(dataType),
      m_otlType(std::move(otlType)),
      m_otlLength(ParseOtlLength(m_otlType))
{
}

std::uint64_t CSymbolDescriptor::ParseOtlLength(const std::string& otlType)
{
    const auto open = otlType.find('[');
    if (open == std::string::npos)
        return 0;
    const auto close = otlType.find(']');
    if (close == std::string::npos || close <= open + 1)
        return 0;
    // For "VARCHAR[256]" the brackets are at 7 and 11, so the three characters from 8 are read,
    // giving 256.
    std::istringstream stream(otlType.substr(open + 1, close - open - 1));
    std::uint64_t length = 0;
    if (!(stream >> length))
        return 0;
    return length;
}

}  // namespace Brix::Common::Logs
