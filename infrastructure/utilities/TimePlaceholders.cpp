/*
 * Replaces time placeholders in a text by way of percent directives. Percent signs of the input
 * become question marks, each pattern puts in its directives, FormatTime expands them, and the
 * question marks left over become percent signs. At nine o'clock "5% ?HOUR?" passes through "5?
 * ?HOUR?", "5? %H" and "5? 09" to "5% 09". The Now variants fetch the local time and the W
 * variants convert to UTF-8 and back; all of them end in ReplaceTimePlaceholders.
 */
#include "infrastructure/utilities/TimePlaceholders.h"

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/regex.hpp>

#include <ctime>
#include <stdexcept>

#include "infrastructure/utilities/WideText.h"

namespace Brix::Common::Library
{

namespace
{

// Pads to two digits: 7 gives 07 and 12 stays 12.
std::string Two(long value)
{
    std::string text = std::to_string(value);
    return text.size() < 2 ? "0" + text : text;
}

/// Expands %Y, %m, %d, %H, %M and %S; every other character is copied.
std::string FormatTime(const std::string& format, const boost::posix_time::ptime& time)
{
    const auto date = time.date();
    const auto day = time.time_of_day();
    std::string out;
    for (size_t i = 0; i < format.size(); ++i)
    {
        // A percent sign at the very end has no letter after it and is copied, which also keeps
        // the access to format[i + 1] below inside the text.
        if (format[i] != '%' || i + 1 == format.size())
        {
            out += format[i];
            continue;
        }
        switch (format[i + 1])
        {
            case 'Y':
                out += std::to_string(static_cast<int>(date.year()));
                break;
            case 'm':
                out += Two(date.month().as_number());
                break;
            case 'd':
                out += Two(date.day());
                break;
            case 'H':
                out += Two(day.hours());
                break;
            case 'M':
                out += Two(day.minutes());
                break;
            case 'S':
                out += Two(day.seconds());
                break;
            default:
                // An unknown directive is copied whole, percent sign included.
                out += format.substr(i, 2);
                break;
        }
        // Steps over the directive letter; the loop's own increment accounts for the percent sign.
        ++i;
    }
    return out;
}

boost::posix_time::ptime LocalNow()
{
    const std::time_t now = std::time(nullptr);
    // localtime_r fills this local struct, whereas localtime returns one that threads may share.
    std::tm local{};
    if (!localtime_r(&now, &local))
        throw std::runtime_error("could not convert calendar time to local time");
    // tm_year counts from 1900 and tm_mon from 0, while the date type takes the full year and
    // months 1 to 12.
    const boost::gregorian::date date(static_cast<unsigned short>(local.tm_year + 1900),
                                      static_cast<unsigned short>(local.tm_mon + 1),
                                      static_cast<unsigned short>(local.tm_mday));
    return boost::posix_time::ptime(
        date, boost::posix_time::time_duration(local.tm_hour, local.tm_min, local.tm_sec));
}

}  // namespace

TimePlaceholders GetTimePlaceholders()
{
    // The order matters where two placeholders share a question mark: in ?TIME?DATE? the DATE
    // pattern runs first and takes the middle one, so ?TIME is left without its end and stays as
    // text.
    return {{"\\?DATE\\?", "%Y-%m-%d"}, {"\\?TIME\\?", "%H-%M-%S"}, {"\\?DATETIME\\?", "%Y-%m-%d %H-%M-%S"},
            {"\\?DDATE\\?", "%Y%m%d"},  {"\\?DTIME\\?", "%H%M%S"},  {"\\?YEAR\\?", "%Y"},
            {"\\?MONTH\\?", "%m"},      {"\\?DAY\\?", "%d"},        {"\\?HOUR\\?", "%H"},
            {"\\?MINUTE\\?", "%M"},     {"\\?SECOND\\?", "%S"}};
}

std::string ReplaceTimePlaceholders(const TimePlaceholders& placeholders, std::string text,
                                    const boost::posix_time::ptime& time)
{
    // Percent signs of the input are parked as "?" so that nothing typed by a
    // user reaches the formatter as a directive.
    text = boost::regex_replace(text, boost::regex("%"), "?");
    // Each pair works on the result of the one before. The built-in formats hold no question mark,
    // so a later pattern cannot match inside what was inserted. format_literal inserts a format as
    // it stands, even if a caller's own pair contains a dollar sign or backslash.
    for (const auto& [pattern, format] : placeholders)
        text = boost::regex_replace(text, boost::regex(pattern, boost::regex::perl | boost::regex::icase),
                                    format, boost::regex_constants::format_literal);
    text = FormatTime(text, time);
    return boost::regex_replace(text, boost::regex("\\?"), "%");
}

std::string ReplaceTimePlaceholdersNow(const TimePlaceholders& placeholders, std::string text)
{
    return ReplaceTimePlaceholders(placeholders, std::move(text), LocalNow());
}

std::wstring ReplaceTimePlaceholdersW(const TimePlaceholders& placeholders, const std::wstring& text,
                                      const boost::posix_time::ptime& time)
{
    // The way through UTF-8 is not lossless: Utf32ToUtf8String writes an asterisk for characters
    // from U+10000 on.
    return DecodeUtf8ToWide(ReplaceTimePlaceholders(placeholders, Utf32ToUtf8String(text), time));
}

std::wstring ReplaceTimePlaceholdersNowW(const TimePlaceholders& placeholders, const std::wstring& text)
{
    return DecodeUtf8ToWide(ReplaceTimePlaceholdersNow(placeholders, Utf32ToUtf8String(text)));
}

}  // namespace Brix::Common::Library
