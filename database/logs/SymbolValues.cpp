/*
 * Converts log values between their stored and readable forms. Calendar times become microsecond
 * time points by way of a Julian day number, and the way back splits off the day first and then
 * derives the date with integer arithmetic. UUID texts are parsed strictly, with the position of
 * the first error in the message, and written in one fixed form. Long texts are shortened on UTF-8
 * character boundaries. The functions share no mutable state.
 */
#include "database/logs/SymbolValues.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string_view>

namespace Brix::Common::Logs
{

namespace
{

bool IsLeapYear(std::int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

std::int64_t DaysInMonth(std::int64_t year, std::int64_t month)
{
    static constexpr std::int64_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Rounds towards negative infinity for a positive divisor, where C++ division rounds towards zero:
// -5 by 4 gives -2, not -1.
std::int64_t FloorDivide(std::int64_t value, std::int64_t divisor)
{
    const std::int64_t quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

[[noreturn]] void UuidError(std::size_t position, const char* what)
{
    throw std::runtime_error("Invalid UUID string at position " + std::to_string(position) + ": " + what);
}

int HexValue(char c)
{
    // A string_view leaves out the terminating zero, so a zero character is not found and gives
    // -1. The cast to unsigned char is needed because tolower is undefined for negative values.
    static constexpr std::string_view kDigits = "0123456789abcdef";
    const auto found = kDigits.find(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return found == std::string_view::npos ? -1 : static_cast<int>(found);
}

}  // namespace

std::int64_t CalendarToTimePoint(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour,
                                 std::int64_t minute, std::int64_t second)
{
    // Years are counted from March, which puts the leap day last; January and February become
    // months 10 and 11 of the year before. For 1 January 1970, a is 1, y is 6769 and m is 10,
    // which gives day number 2440588.
    const std::int64_t a = (14 - month) / 12;
    const std::int64_t y = year + 4800 - a;
    const std::int64_t m = month + 12 * a - 3;
    const std::int64_t dayNumber = day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
    return dayNumber * kMicrosecondsPerDay + (hour * 3600 + minute * 60 + second) * 1'000'000LL;
}

std::int64_t UtcTimeToTimePoint(const DataDefinition::Common::UTCTime& time)
{
    // The order matters: the month must be within 1 to 12 before it indexes the table of month
    // lengths, and the day limit needs both year and month. 31 April becomes 30 April.
    const std::int64_t year = std::clamp<std::int64_t>(time.year(), 1970, 2100);
    const std::int64_t month = std::clamp<std::int64_t>(time.month(), 1, 12);
    const std::int64_t day = std::clamp<std::int64_t>(time.day(), 1, DaysInMonth(year, month));
    return CalendarToTimePoint(year, month, day, std::clamp<std::int64_t>(time.hour(), 0, 23),
                               std::clamp<std::int64_t>(time.minute(), 0, 60),
                               std::clamp<std::int64_t>(time.second(), 0, 60));
}

DataDefinition::Common::UTCTime TimePointToUtcTime(std::int64_t timePoint)
{
    // Day and time of day without multiplying back, which overflows for time
    // points near the ends of the range (a binary form can carry any).
    std::int64_t dayNumber = timePoint / kMicrosecondsPerDay;
    std::int64_t timeOfDay = timePoint % kMicrosecondsPerDay;
    // The remainder takes the sign of the time point, so -1 gives day 0 and -1 microseconds; this
    // moves it to 23:59:59 of day -1.
    if (timeOfDay < 0)
    {
        timeOfDay += kMicrosecondsPerDay;
        --dayNumber;
    }
    const std::int64_t a = dayNumber + 32044;
    // Only the century steps need floor division, for days before -32044; c is then never
    // negative, so plain division serves from there on.
    const std::int64_t b = FloorDivide(4 * a + 3, 146097);
    const std::int64_t c = a - FloorDivide(146097 * b, 4);
    const std::int64_t d = (4 * c + 3) / 1461;
    const std::int64_t e = c - 1461 * d / 4;
    const std::int64_t m = (5 * e + 2) / 153;
    DataDefinition::Common::UTCTime time;
    time.set_year(static_cast<std::int32_t>(100 * b + d - 4800 + m / 10));
    time.set_month(static_cast<std::int32_t>(m + 3 - 12 * (m / 10)));
    time.set_day(static_cast<std::int32_t>(e - (153 * m + 2) / 5 + 1));
    time.set_hour(static_cast<std::int32_t>(timeOfDay / 3'600'000'000LL));
    time.set_minute(static_cast<std::int32_t>(timeOfDay / 60'000'000LL % 60));
    time.set_second(static_cast<std::int32_t>(timeOfDay / 1'000'000LL % 60));
    return time;
}

UuidBytes ParseUuidText(const std::string& text)
{
    UuidBytes uuid{};
    std::size_t i = 0;
    const std::size_t n = text.size();
    const bool braces = n > 0 && text[0] == '{';
    if (braces)
        ++i;
    bool dashes = false;
    for (std::size_t byte = 0; byte < uuid.size(); ++byte)
    {
        if (byte == 4)
        {
            // The first possible dash decides for the whole text. With one here, the other three
            // are required: "01234567-89abcdef" fails at position 13 with "dash expected". Without
            // one, a later dash fails as a non-hex digit.
            dashes = i < n && text[i] == '-';
            if (dashes)
                ++i;
        }
        else if (dashes && (byte == 6 || byte == 8 || byte == 10))
        {
            if (i >= n)
                UuidError(i, "unexpected end of input");
            if (text[i] != '-')
                UuidError(i, "dash expected");
            ++i;
        }
        int value = 0;
        for (int digit = 0; digit < 2; ++digit, ++i)
        {
            if (i >= n)
                UuidError(i, "unexpected end of input");
            const int hex = HexValue(text[i]);
            if (hex < 0)
                UuidError(i, "hex digit expected");
            value = value * 16 + hex;
        }
        uuid[byte] = static_cast<std::uint8_t>(value);
    }
    if (braces)
    {
        if (i >= n)
            UuidError(i, "unexpected end of input");
        if (text[i] != '}')
            UuidError(i, "closing brace expected");
        ++i;
    }
    // Also catches a closing brace that had no opening one.
    if (i != n)
        UuidError(i, "unexpected extra input");
    return uuid;
}

std::string UuidToText(const UuidBytes& uuid)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < uuid.size(); ++i)
    {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += kHex[uuid[i] >> 4];
        text += kHex[uuid[i] & 0x0f];
    }
    return text;
}

std::string TruncateUtf8(const std::string& text, std::uint64_t length)
{
    // Leaves room for the three dots, which are appended even if nothing was cut. With length 10
    // the limit is 7: "abcdefé" followed by more text keeps "abcdef", because the two-byte é would
    // end at 8.
    const std::uint64_t limit = length > 3 ? length - 3 : 0;
    std::size_t taken = 0;
    while (taken < text.size())
    {
        const auto lead = static_cast<unsigned char>(text[taken]);
        std::size_t size = 1;
        if (lead >= 0x80)
        {
            // Bytes 0x80 to 0xBF only continue a character, so none can start here.
            if (lead <= 0xBF)
                throw std::runtime_error("Invalid utf8 leading byte");
            // The number of leading one bits is the size in bytes: 0xE2 (11100010) gives 3, while
            // 0xFE gives 7 and is refused.
            size = 0;
            for (unsigned char bits = lead; bits & 0x80; bits = static_cast<unsigned char>(bits << 1))
                ++size;
            if (size > 6)
                throw std::runtime_error("Utf8 character cannot have more than 6 characters");
        }
        if (taken + size > limit)
            break;
        taken += size;
    }
    return text.substr(0, taken) + "...";
}

}  // namespace Brix::Common::Logs
