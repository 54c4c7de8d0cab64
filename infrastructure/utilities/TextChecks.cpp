/*
 * Decides whether a text is an IP address literal and masks four-byte UTF-8. Both address checks
 * rest on SplitAndCheckParts, which cuts a range at a separator and hands each part to a checker,
 * IsIpv4Part for dots and IsIpv6Group for colons. IsIpv6Text first settles what a single group
 * cannot show, such as the number of colons or a lone colon at either end, and then has the groups
 * checked.
 */
#include "infrastructure/utilities/TextChecks.h"

#include <algorithm>
#include <cctype>

namespace Brix::Common::Library
{

namespace
{

bool IsIpv4Part(const std::string& text, size_t start, size_t end, size_t /*rangeEnd*/)
{
    unsigned value = 0;
    for (size_t i = start; i < end; ++i)
    {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
        // The limit is tested after each digit, so the value never passes 2559 and cannot
        // overflow, however long the part is.
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
        if (value > 255)
            return false;
    }
    return true;
}

bool IsIpv6Group(const std::string& text, size_t start, size_t end, size_t rangeEnd)
{
    // The second colon of "::" begins the group after the first one.
    if (start < end && text[start] == ':')
        ++start;
    // An empty group is what "::" leaves at the start or end of the range. It fails when the
    // separator that ends it is followed by another colon, as in :::1.
    if (start >= end)
        return !(end + 1 < rangeEnd && text[end + 1] == ':');
    if (end - start > 4)
        return false;
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(start),
                       text.begin() + static_cast<std::ptrdiff_t>(end),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

bool IsIpv4Range(const std::string& text, size_t start, size_t end)
{
    return SplitAndCheckParts(text, '.', IsIpv4Part, 4, -1, start, end);
}

}  // namespace

bool SplitAndCheckParts(const std::string& text, char separator, const PartChecker& checker, int exactCount,
                        int maxCount, size_t start, size_t end)
{
    if (end == static_cast<size_t>(-1))
        end = text.size();
    int count = 0;
    bool result = true;
    for (size_t partStart = start;;)
    {
        // Searching from one character on keeps a separator at the part's start inside that part:
        // 1::2 gives the parts 1 and :2, and IsIpv6Group skips the extra colon.
        size_t next = partStart + 1 < end ? text.find(separator, partStart + 1) : std::string::npos;
        // The search covers the whole text, so a hit at or beyond the end of the range counts as
        // none.
        if (next != std::string::npos && next >= end)
            next = std::string::npos;
        const size_t partEnd = next == std::string::npos ? end : next;
        result = checker(text, partStart, partEnd, end);
        if (!result)
            return false;
        ++count;
        if (next == std::string::npos)
            break;
        partStart = next + 1;
    }
    if (exactCount != -1 && count != exactCount)
        return false;
    if (maxCount != -1)
        return count <= maxCount;
    return result;
}

bool IsIpv4Text(const std::string& text)
{
    return IsIpv4Range(text, 0, text.size());
}

bool IsIpv6Text(const std::string& text)
{
    if (text.empty() || text.find(':') == std::string::npos)
        return false;
    const auto doubleColon = text.find("::");
    if (doubleColon != std::string::npos && text.find("::", doubleColon + 1) != std::string::npos)
        return false;
    const bool hasDot = text.find('.') != std::string::npos;
    if (doubleColon == std::string::npos)
    {
        // Without "::" every group must be written out: eight groups have seven colons between
        // them, while six groups and a dotted tail, which fills the last 32 bits, have six.
        const auto colons = std::count(text.begin(), text.end(), ':');
        if (colons != (hasDot ? 6 : 7))
            return false;
    }
    const size_t n = text.size();
    // A colon at either end is accepted only as half of "::", so ::1 goes on and :1 does not.
    if ((text[0] == ':' && (n < 2 || text[1] != ':')) ||
        (text[n - 1] == ':' && (n < 2 || text[n - 2] != ':')))
        return false;
    if (!hasDot)
        return SplitAndCheckParts(text, ':', IsIpv6Group, -1, 8, 0, n);
    const auto lastColon = text.rfind(':');
    return SplitAndCheckParts(text, ':', IsIpv6Group, -1, 6, 0, lastColon) &&
           IsIpv4Range(text, lastColon + 1, n);
}

bool IsIpAddressText(const std::string& text)
{
    return IsIpv4Text(text) || IsIpv6Text(text);
}

std::string MaskFourByteUtf8(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size();)
    {
        const auto byte = static_cast<unsigned char>(text[i]);
        size_t length = 1;
        // Only the lead byte is examined. A sequence cut off by the end still becomes one
        // asterisk; i then passes the end and the loop stops.
        if (byte >= 0xF0 && byte <= 0xF7)
        {
            result += '*';
            i += 4;
            continue;
        }
        if (byte >= 0xC0 && byte <= 0xDF)
            length = 2;
        else if (byte >= 0xE0 && byte <= 0xEF)
            length = 3;
        length = std::min(length, text.size() - i);
        result.append(text, i, length);
        i += length;
    }
    return result;
}

}  // namespace Brix::Common::Library
