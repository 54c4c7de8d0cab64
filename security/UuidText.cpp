/*
 * Reads the text in one pass from left to right. The index moves only past accepted characters, so
 * an error names the zero-based place of the offending character, or the text's length when it
 * ends too soon.
 */
#include "security/UuidText.h"

#include <cctype>
#include <stdexcept>

namespace Brix::Security::Server
{

namespace
{

[[noreturn]] void Invalid(std::size_t position, const char* reason)
{
    throw std::runtime_error("Invalid UUID string at position " + std::to_string(position) + ": " + reason);
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, which a plain char may hold.
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower >= 'a' && lower <= 'f')
        return lower - 'a' + 10;
    return -1;
}

}  // namespace

boost::uuids::uuid ParseUuidText(const std::string& text)
{
    boost::uuids::uuid result{};
    if (text.empty())
        return result;
    std::size_t at = 0;
    const bool braces = text[0] == '{';
    if (braces)
        ++at;
    bool dashes = false;
    for (std::size_t byte = 0; byte < 16; ++byte)
    {
        if (byte == 4 || byte == 6 || byte == 8 || byte == 10)
        {
            // This place settles the form: with a dash here the three later places need one too;
            // without it, a later dash fails as a hex digit.
            if (byte == 4 && at < text.size())
                dashes = text[at] == '-';
            if (dashes)
            {
                if (at >= text.size())
                    Invalid(at, "unexpected end of input");
                if (text[at] != '-')
                    Invalid(at, "dash expected");
                ++at;
            }
        }
        int digits[2] = {0, 0};
        for (int& digit : digits)
        {
            if (at >= text.size())
                Invalid(at, "unexpected end of input");
            digit = HexValue(text[at]);
            if (digit < 0)
                Invalid(at, "hex digit expected");
            ++at;
        }
        // The first digit is the high one: "a7" gives 10 * 16 + 7 = 167.
        result.data[byte] = static_cast<std::uint8_t>(digits[0] * 16 + digits[1]);
    }
    if (braces)
    {
        if (at >= text.size())
            Invalid(at, "unexpected end of input");
        if (text[at] != '}')
            Invalid(at, "closing brace expected");
        ++at;
    }
    if (at != text.size())
        Invalid(at, "unexpected extra input");
    return result;
}

}  // namespace Brix::Security::Server
