/*
 * Converts between UTF-8 and wide texts that hold one code point per wchar_t. Both directions
 * reduce characters beyond U+FFFF to an asterisk. Decoding reports some malformed input by
 * exception and marks other input with a note at the end of the text. Encoding goes through a
 * fixed-size buffer: Utf32ToUtf8String measures the text, EncodeUtf32ToUtf8 fills the buffer, and
 * AppendUtf8 produces the bytes of a single character.
 */
#include "infrastructure/utilities/WideText.h"

#include <stdexcept>

namespace Brix::Common::Library
{

std::wstring DecodeUtf8ToWide(const std::string& text)
{
    std::wstring result;
    bool foreign = false;
    for (size_t i = 0; i < text.size();)
    {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = 1;
        if (lead >= 0xF0 && lead < 0xF8)
            length = 4;
        else if (lead >= 0xE0 && lead < 0xF0)
            length = 3;
        else if (lead >= 0xC0 && lead < 0xE0)
            length = 2;
        else if (lead >= 0x80)
            throw std::runtime_error("UCS characters greater than 0x1FFFFF are not supported");
        if (length == 1)
        {
            result += static_cast<wchar_t>(lead);
            ++i;
            continue;
        }
        // Has to precede the reads of text[i + k] below; a sequence cut off by the end of the text
        // throws.
        if (i + length > text.size())
            throw std::runtime_error("Input string is not long enough");
        if (length == 4)
        {
            result += L'*';
            i += 4;
            continue;
        }
        bool continuation = true;
        for (size_t k = 1; k < length; ++k)
            continuation = continuation && (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        // The lead byte is kept as a character of its own and decoding resumes at the next byte.
        // The bytes E9 61 62 give U+00E9, a and b, followed by the note.
        if (!continuation)
        {
            result += static_cast<wchar_t>(lead);
            foreign = true;
            ++i;
            continue;
        }
        // The mask keeps the payload bits of the lead byte, five for two bytes and four for three;
        // each further byte adds six. E2 82 AC runs through 0x2 and 0x82 to 0x20AC.
        uint32_t value = lead & (length == 2 ? 0x1F : 0x0F);
        for (size_t k = 1; k < length; ++k)
            value = value << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        result += static_cast<wchar_t>(value);
        i += length;
    }
    if (foreign)
        result += L" (non utf-8 characters were found)";
    return result;
}

// Expects c to be at most 0x1FFFFF, the most that four bytes can carry, and does not filter
// surrogates; EncodeUtf32ToUtf8 does both before calling. 0xE9 becomes C3 A9.
void AppendUtf8(std::string& output, uint32_t c)
{
    if (c < 0x80)
        output += static_cast<char>(c);
    else if (c < 0x800)
    {
        output += static_cast<char>(0xC0 | c >> 6);
        output += static_cast<char>(0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        output += static_cast<char>(0xE0 | c >> 12);
        output += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        output += static_cast<char>(0x80 | (c & 0x3F));
    }
    else
    {
        output += static_cast<char>(0xF0 | c >> 18);
        output += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        output += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        output += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Truncation is not a failure: text that does not fit is cut and the result is still true. False
// means a value above 0x1FFFFF, with the characters before it left in the output. Unless size is
// 0, the output is terminated on every path.
bool EncodeUtf32ToUtf8(const wchar_t* text, char* output, size_t size)
{
    if (size == 0)
        return true;
    size_t used = 0;
    for (; *text != 0; ++text)
    {
        const auto c = static_cast<uint32_t>(*text);
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        if (c > 0x1FFFFF)
        {
            output[used] = 0;
            return false;
        }
        std::string bytes;
        if (c >= 0x10000)
            bytes = "*";
        else
            AppendUtf8(bytes, c);
        // The extra byte is reserved for the terminator, and a character goes in whole or not at
        // all: with size 3, an a followed by U+00E9 would need 4 bytes, so only the a is written.
        if (used + bytes.size() + 1 > size)
            break;
        bytes.copy(output + used, bytes.size());
        used += bytes.size();
    }
    output[used] = 0;
    return true;
}

std::string Utf32ToUtf8String(const std::wstring& text)
{
    // Starts above zero to leave room for the terminator. The sum is an upper bound, since
    // surrogates are counted but dropped and an asterisk takes one byte where four or more were
    // counted, so the encoder never has to cut.
    size_t size = 2;
    for (const wchar_t wide : text)
    {
        const auto c = static_cast<uint32_t>(wide);
        size += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : c < 0x200000 ? 4 : c < 0x4000000 ? 5 : 6;
    }
    std::string buffer(size, '\0');
    if (!EncodeUtf32ToUtf8(text.c_str(), buffer.data(), buffer.size()))
        return {};
    // Drops the unused rest of the buffer. The encoder stops at the first null character, so a
    // wide text with an embedded null is converted only up to there.
    buffer.resize(buffer.find('\0'));
    return buffer;
}

}  // namespace Brix::Common::Library
