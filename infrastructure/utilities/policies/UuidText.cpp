/*
 * Turns UUID text into 16 bytes in one left-to-right pass, with a single cursor shared by the
 * brace, dash and digit checks. A failed check throws through Fail with a zero-based offset, which
 * is the text length when input runs out.
 */
#include "infrastructure/utilities/policies/UuidText.h"

#include <stdexcept>

#include "infrastructure/platform/Strings.h"

namespace Brix::Common::Policies
{

namespace
{

[[noreturn]] void Fail(size_t position, const char* reason)
{
    throw std::runtime_error("Invalid UUID string at position " + std::to_string(position) + ": " + reason);
}

}  // namespace

boost::uuids::uuid ParseUuidText(const std::string& text)
{
    boost::uuids::uuid uuid{};
    if (text.empty())
        return uuid;
    const size_t length = text.size();
    size_t position = 0;
    const bool braced = text[0] == '{';
    if (braced)
        ++position;
    bool dashes = false;
    const auto expectDash = [&]
    {
        if (position >= length)
            Fail(length, "unexpected end of input");
        if (text[position] != '-')
            Fail(position, "dash expected");
        ++position;
    };
    for (size_t byte = 0; byte < 16; ++byte)
    {
        // The character after the fourth byte decides the form for the rest of the text. In
        // "01020304-0506..." the dash at position 8 makes the later three dashes mandatory;
        // without it, a later dash fails as a non-digit.
        if (byte == 4 && position < length && text[position] == '-')
        {
            dashes = true;
            ++position;
        }
        else if (dashes && (byte == 6 || byte == 8 || byte == 10))
            expectDash();
        int value = 0;
        for (int digit = 0; digit < 2; ++digit)
        {
            if (position >= length)
                Fail(length, "unexpected end of input");
            const int nibble = HexDigitValue(text[position]);
            if (nibble < 0)
                Fail(position, "hex digit expected");
            // The first digit ends up as the high half: "a5" gives 10, then 10 * 16 + 5 = 165.
            value = value << 4 | nibble;
            ++position;
        }
        uuid.data[byte] = static_cast<uint8_t>(value);
    }
    if (braced)
    {
        if (position >= length)
            Fail(length, "unexpected end of input");
        if (text[position] != '}')
            Fail(position, "closing brace expected");
        ++position;
    }
    if (position != length)
        Fail(position, "unexpected extra input");
    return uuid;
}

}  // namespace Brix::Common::Policies
