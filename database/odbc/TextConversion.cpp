/*
 * Converts text between UTF-16 units and UTF-8 bytes, and filters UTF-8 that holds four-byte
 * characters or invalid sequences. The three UTF-16 readers pass single units to AppendUnit, so a
 * surrogate that is not joined into a pair comes out as "*" from each of them. DropInvalidUtf8
 * chains Utf8ToUtf16 and Utf16PairsToUtf8, which leaves the decision on what is valid to the
 * decoder alone. The two functions on supplementary characters step by lead byte and do not check
 * the bytes that follow. No state is shared between calls.
 */
#include "database/odbc/TextConversion.h"

#include <cstdint>

namespace Brix::Database::Common::DAL::OdbcOtl
{

namespace
{

void AppendUnit(std::string& out, char16_t unit)
{
    // Tested before the size branches: a surrogate is above 0x800 and would otherwise be written
    // as three bytes, which is not valid UTF-8.
    if (unit >= 0xD800 && unit <= 0xDFFF)
        out.push_back('*');
    else if (unit < 0x80)
        out.push_back(static_cast<char>(unit));
    else if (unit < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (unit >> 6)));
        out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    }
    else
    {
        // For example 0x20AC splits into 0x2, 0x02 and 0x2C and gives the bytes E2 82 AC.
        out.push_back(static_cast<char>(0xE0 | (unit >> 12)));
        out.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    }
}

}  // namespace

std::string Utf16ToUtf8(const char16_t* units)
{
    std::string out;
    if (units == nullptr)
        return out;
    for (; *units != 0; ++units)
        AppendUnit(out, *units);
    return out;
}

std::string Utf16ToUtf8(const char16_t* units, std::size_t count)
{
    std::string out;
    out.reserve(count);
    // The count is tested before the unit is read, so the buffer needs no terminating zero.
    for (std::size_t i = 0; i < count && units[i] != 0; ++i)
        AppendUnit(out, units[i]);
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n)
    {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80)
        {
            out.push_back(b);
            ++i;
            continue;
        }
        int extra = 0;
        char32_t cp = 0;
        char32_t minimum = 0;
        if (b >= 0xC2 && b <= 0xDF)
        {
            extra = 1;
            cp = b & 0x1F;
            // The smallest value this length may carry. A smaller result is an overlong form: E0
            // 80 AF decodes to 0x2F, below 0x800, and is dropped further down.
            minimum = 0x80;
        }
        else if (b >= 0xE0 && b <= 0xEF)
        {
            extra = 2;
            cp = b & 0x0F;
            minimum = 0x800;
        }
        else if (b >= 0xF0 && b <= 0xF4)
        {
            extra = 3;
            cp = b & 0x07;
            minimum = 0x10000;
        }
        else
        {
            // Stray continuation byte, 0xC0, 0xC1 or 0xF5-0xFF.
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool broken = false;
        for (int k = 0; k < extra; ++k, ++j)
        {
            if (j >= n)
            {
                broken = true;
                break;
            }
            const auto c = static_cast<unsigned char>(text[j]);
            if ((c & 0xC0) != 0x80)
            {
                // The byte that breaks the sequence goes with it.
                broken = true;
                ++j;
                break;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        // Moves on before the result is judged, so a dropped sequence still makes progress. In C3
        // 41 42 the byte 41 breaks the sequence and is skipped with it; decoding resumes at 42.
        i = j;
        if (broken || cp < minimum || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            continue;
        if (cp >= 0x10000)
        {
            // U+1F600 leaves 0xF600 here, whose upper part 0x3D gives D83D and whose lower ten
            // bits 0x200 give DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        }
        else
            out.push_back(static_cast<char16_t>(cp));
    }
    return out;
}

bool ContainsSupplementaryCharacters(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b >= 0xF0 && b <= 0xF7)
            return true;
        // Skips the continuation bytes; the loop's own increment then passes the lead byte.
        if (b >= 0xC0 && b <= 0xDF)
            i += 1;
        else if (b >= 0xE0 && b <= 0xEF)
            i += 2;
    }
    return false;
}

std::string ReplaceSupplementaryCharacters(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size())
    {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t take = 1;
        if (b >= 0xF0 && b <= 0xF7)
        {
            out.push_back('*');
            // May step past the end when the sequence is cut short, which simply ends the loop.
            i += 4;
            continue;
        }
        if (b >= 0xC0 && b <= 0xDF)
            take = 2;
        else if (b >= 0xE0 && b <= 0xEF)
            take = 3;
        // substr shortens the piece at the end of the text, so a cut-short sequence is copied as
        // far as it goes.
        out.append(text.substr(i, take));
        i += take;
    }
    return out;
}

std::string Utf16PairsToUtf8(const char16_t* units, std::size_t count)
{
    std::string out;
    out.reserve(count);
    // Runs by count alone: a zero unit becomes a zero byte, so DropInvalidUtf8 keeps embedded
    // zeros.
    for (std::size_t i = 0; i < count; ++i)
    {
        if (units[i] >= 0xD800 && units[i] <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF)
        {
            // Reverses the split made in Utf8ToUtf16: D83D DE00 gives 0x1F600, written as F0 9F 98
            // 80.
            const std::uint32_t c = 0x10000 + ((units[i] - 0xD800U) << 10) + (units[i + 1] - 0xDC00U);
            ++i;
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
        else
        {
            AppendUnit(out, units[i]);
        }
    }
    return out;
}

std::string DropInvalidUtf8(std::string_view text)
{
    // Utf8ToUtf16 writes surrogates only as whole pairs: each is one
    // four-byte character again.
    const std::u16string units = Utf8ToUtf16(text);
    return Utf16PairsToUtf8(units.data(), units.size());
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl
