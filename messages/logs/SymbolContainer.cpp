/*
 * Holds one log record as a map of typed values and brings each value to a uniform form before
 * storing it. The typed setters all end in Set, which alone enforces the lock and the rule that a
 * symbol keeps its kind of value. UUIDs are stored as lowercase hyphenated text whether they
 * arrive as text or as bytes, and long texts are cut where a column length is listed.
 */
#include "messages/logs/SymbolContainer.h"

#include <cctype>
#include <chrono>
#include <ctime>
#include <stdexcept>

#include "messages/logs/LogSymbols.h"

namespace Brix::Common::Logs
{

namespace
{

// Text columns with a length limit that records of the server carry.
struct ColumnLength
{
    CSymbolContainer::SymbolId symbol;
    std::size_t length;
};
// A symbol without an entry here is stored uncut, because GetColumnLength then returns 0 and
// SetText takes 0 as no limit.
constexpr ColumnLength kColumnLengths[] = {
    {Symbols::Audit::Detail, 3500},
};

}  // namespace

std::string NormaliseUuidText(const std::string& text)
{
    if (text.size() != 36)
    {
        throw std::invalid_argument("Invalid UUID text: '" + text + "'");
    }
    std::string result(text);
    for (std::size_t i = 0; i < result.size(); ++i)
    {
        // The hyphens of the 8-4-4-4-12 grouping; all other positions must be hex digits.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // The character functions are undefined for negative values, which a plain char above 127
        // can have.
        const unsigned char c = static_cast<unsigned char>(result[i]);
        if (dash ? c != '-' : !std::isxdigit(c))
        {
            throw std::invalid_argument("Invalid UUID text: '" + text + "'");
        }
        // A hyphen passes through tolower unchanged.
        result[i] = static_cast<char>(std::tolower(c));
    }
    return result;
}

std::size_t CSymbolContainer::GetColumnLength(SymbolId symbol)
{
    for (const auto& column : kColumnLengths)
    {
        if (column.symbol == symbol)
        {
            return column.length;
        }
    }
    return 0;
}

void CSymbolContainer::Set(SymbolId symbol, Value value)
{
    if (m_locked)
    {
        throw std::runtime_error("Cannot add symbol " + std::to_string(symbol) + ": container is locked");
    }
    const auto found = m_values.find(symbol);
    if (found == m_values.end())
    {
        m_values.emplace(symbol, std::move(value));
        return;
    }
    // The index names the variant's alternative, so a symbol first set as a 32-bit 5 refuses a
    // 64-bit 5. The old value stays in place when this throws.
    if (found->second.index() != value.index())
    {
        throw std::runtime_error("Cannot set the symbol " + std::to_string(symbol) +
                                 " because it exists but is not of same type as before");
    }
    found->second = std::move(value);
}

void CSymbolContainer::SetInt32(SymbolId symbol, std::int32_t value)
{
    Set(symbol, value);
}

void CSymbolContainer::SetInt64(SymbolId symbol, std::int64_t value)
{
    Set(symbol, value);
}

void CSymbolContainer::SetUuid(SymbolId symbol, const std::string& uuidText)
{
    Set(symbol, SymbolUuid{NormaliseUuidText(uuidText)});
}

void CSymbolContainer::SetUuid(SymbolId symbol, const std::array<std::uint8_t, 16>& uuidBytes)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < uuidBytes.size(); ++i)
    {
        // Hyphens go before bytes 4, 6, 8 and 10, which turns 32 hex digits into the 36 characters
        // that the text form has.
        if (i == 4 || i == 6 || i == 8 || i == 10)
        {
            text += '-';
        }
        // The high half of the byte comes first, so 0xa5 is written as "a5".
        text += kHex[uuidBytes[i] >> 4];
        text += kHex[uuidBytes[i] & 0x0f];
    }
    Set(symbol, SymbolUuid{text});
}

void CSymbolContainer::SetText(SymbolId symbol, const std::string& text)
{
    const std::size_t length = GetColumnLength(symbol);
    // A text of 3600 bytes for Audit::Detail is stored as its first 3500, without an error.
    Set(symbol, length != 0 && text.size() > length ? text.substr(0, length) : text);
}

void CSymbolContainer::SetTime(SymbolId symbol, const SymbolUtcTime& time)
{
    Set(symbol, time);
}

void CSymbolContainer::SetCurrentTime(SymbolId symbol)
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm parts{};
    // Fills the local struct, where gmtime would use a static buffer that threads share.
    gmtime_r(&now, &parts);
    // The struct counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    SetTime(symbol, SymbolUtcTime{
                        static_cast<std::uint32_t>(parts.tm_year + 1900),
                        static_cast<std::uint32_t>(parts.tm_mon + 1),
                        static_cast<std::uint32_t>(parts.tm_mday), static_cast<std::uint32_t>(parts.tm_hour),
                        static_cast<std::uint32_t>(parts.tm_min), static_cast<std::uint32_t>(parts.tm_sec)});
}

}  // namespace Brix::Common::Logs
