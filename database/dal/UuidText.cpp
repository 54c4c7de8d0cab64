/*
 * Reads a textual uuid into its 16 bytes in one left-to-right pass. The peeking lambda and the
 * byte loop share one cursor, and a failure is thrown with the cursor's zero-based position in the
 * text.
 */
#include "database/dal/UuidText.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

bool IsHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Expects a character that IsHex has accepted, since whatever is neither a digit nor a to f is
// computed as A to F.
std::uint8_t HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<std::uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<std::uint8_t>(c - 'a' + 10);
    return static_cast<std::uint8_t>(c - 'A' + 10);
}

[[noreturn]] void ThrowInvalid(std::size_t position, const char* reason)
{
    throw std::runtime_error("Invalid UUID string at position " + std::to_string(position) + ": " + reason);
}

}  // namespace

boost::uuids::uuid ParseUuidText(const std::string& text)
{
    std::size_t at = 0;
    // Peeks without advancing, so the caller moves the cursor itself; at the end of the text it
    // throws instead of reading past it.
    const auto next = [&]() -> char
    {
        if (at == text.size())
            ThrowInvalid(at, "unexpected end of input");
        return text[at];
    };
    const bool braced = next() == '{';
    if (braced)
        ++at;
    bool dashes = false;
    boost::uuids::uuid uuid{};
    for (std::size_t i = 0; i < uuid.size(); ++i)
    {
        char c = next();
        // The character after the first 8 digits settles the form: a dash here makes the other
        // three mandatory, and without it a later dash fails as a non-hex digit.
        if (i == 4)
        {
            dashes = c == '-';
            if (dashes)
            {
                ++at;
                c = next();
            }
        }
        else if (dashes && (i == 6 || i == 8 || i == 10))
        {
            if (c != '-')
                ThrowInvalid(at, "dash expected");
            ++at;
            c = next();
        }
        if (!IsHex(c))
            ThrowInvalid(at, "hex digit expected");
        // "A1" gives 10 << 4 = 160 here and 160 | 1 = 161 below.
        std::uint8_t value = static_cast<std::uint8_t>(HexValue(c) << 4);
        ++at;
        c = next();
        if (!IsHex(c))
            ThrowInvalid(at, "hex digit expected");
        uuid.data[i] = static_cast<std::uint8_t>(value | HexValue(c));
        ++at;
    }
    if (braced)
    {
        if (next() != '}')
            ThrowInvalid(at, "closing brace expected");
        ++at;
    }
    if (at != text.size())
        ThrowInvalid(at, "unexpected extra input");
    return uuid;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
