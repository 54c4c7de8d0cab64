/*
 * Turns numbers and UTC times into text for one locale through ICU. The constructor builds the
 * number format once; date formats are made on first use and replaced when a zone with other rules
 * is asked for. A time is first checked and converted to milliseconds since 1970, then formatted
 * in the chosen zone. Problems are kept in m_lastWarning, which the next successful formatting
 * clears, so a warning must be read before the following call. The cached formats and the warning
 * change without any locking.
 */
#include "modules/translator/LocalizedFormatter.h"

#include <algorithm>
#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <sstream>
#include <stdexcept>

#include "DataDefinition/Common/timezoneselection_protobuf.pb.h"
#include "DataDefinition/Common/utctime_protobuf.pb.h"
#include "modules/translator/IcuText.h"

namespace Brix::Translator::Server
{
namespace
{

using Brix::Common::DataDefinition::Common::TimeZoneSelection;
using Brix::Common::DataDefinition::Common::UTCTime;

// The buffer holds 63 characters and the terminator; snprintf cuts off longer results instead of
// overrunning it.
template <typename... Args>
std::string Printf(const char* format, Args... args)
{
    char text[64];
    std::snprintf(text, sizeof(text), format, args...);
    return text;
}

/// The zone of a fixed offset from UTC, named as "GMT+01:30".
std::unique_ptr<icu::TimeZone> FixedOffsetZone(std::int32_t minutes)
{
    // The sign is printed separately and the numbers are absolute, so -90 gives "GMT-01:30" and
    // not a second minus in the minutes. Zero takes the other branch and gives "GMT-00:00".
    const auto id =
        Printf("GMT%s%02d:%02d", minutes > 0 ? "+" : "-", std::abs(minutes) / 60, std::abs(minutes) % 60);
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
}

std::unique_ptr<icu::TimeZone> ChooseZone(const TimeZoneSelection& selection)
{
    // A named zone wins over a fixed offset, and with neither the host's default zone is used.
    if (selection.has_time_zone())
    {
        std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(
            icu::UnicodeString::fromUTF8(selection.time_zone().time_zone_id())));
        if (!selection.time_zone().use_daylight_saving())
        {
            // getRawOffset leaves out daylight saving and is in milliseconds: 3600000 / 60000 is
            // 60 minutes, so the zone becomes "GMT+01:00" all year round.
            zone = FixedOffsetZone(zone->getRawOffset() / 60000);
        }
        return zone;
    }
    if (selection.has_utc_offset())
    {
        return FixedOffsetZone(selection.utc_offset().offset_minutes());
    }
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createDefault());
}

/// Seconds of the time of day; any negative field makes the whole of it
/// negative.
std::int64_t TimeOfDaySeconds(const UTCTime& time)
{
    const std::int64_t hour = time.hour();
    const std::int64_t minute = time.minute();
    const std::int64_t second = time.second();
    // The sign covers the whole time: hour -1 and minute 30 give -(3600 + 1800) = -5400 seconds,
    // not -1800.
    if (hour < 0 || minute < 0 || second < 0)
    {
        return -(std::abs(hour) * 3600 + std::abs(minute) * 60 + std::abs(second));
    }
    return hour * 3600 + minute * 60 + second;
}

/// The date of `time`, checked day first, then month, then year, then the
/// day within its month; the date library's out-of-range errors pass on.
boost::gregorian::date ValidDate(const UTCTime& time)
{
    // Clamping comes before the narrowing cast, which would otherwise wrap 65537 to 1 and let it
    // pass as a valid day. Clamped to 65535, or to 0 for negatives, the value is still out of
    // range and is refused.
    const boost::gregorian::greg_day day(static_cast<unsigned short>(std::clamp(time.day(), 0, 0xFFFF)));
    const boost::gregorian::greg_month month(
        static_cast<unsigned short>(std::clamp(time.month(), 0, 0xFFFF)));
    const boost::gregorian::greg_year year(static_cast<unsigned short>(std::clamp(time.year(), 0, 0xFFFF)));
    // Only here are the three parts checked together, so 31 April fails at this point.
    return boost::gregorian::date(year, month, day);
}

void ReplaceLastGmt(std::string& text)
{
    // Only the last occurrence changes, and an offset after it survives: "GMT+1" becomes "UTC+1".
    const auto at = text.rfind("GMT");
    if (at != std::string::npos)
    {
        text.replace(at, 3, "UTC");
    }
}

}  // namespace

CLocalizedFormatter::CLocalizedFormatter(const std::string& locale,
                                         const std::vector<std::string>& rootRuleLanguages)
    : m_epoch(boost::gregorian::date(1970, 1, 1)), m_locale(locale.c_str()), m_localeName(locale)
{
    UErrorCode status = U_ZERO_ERROR;
    m_numberFormat.reset(icu::NumberFormat::createInstance(m_locale, status));
    if (!m_numberFormat || U_FAILURE(status))
    {
        throw std::runtime_error("CLocalizedFormatter: Failed to create number formatter. ICU error: " +
                                 IcuErrorName(status) + ".");
    }
    // This status is a warning, not a failure, so the format is usable and the constructor goes
    // on.
    if (status == U_USING_DEFAULT_WARNING && !IsListedLanguage(rootRuleLanguages, m_locale.getLanguage()))
    {
        // A separate status keeps the original warning intact for the message below.
        UErrorCode localeStatus = U_ZERO_ERROR;
        const auto used = m_numberFormat->getLocale(ULOC_ACTUAL_LOCALE, localeStatus);
        m_lastWarning = "Formatter created with warning " + IcuErrorName(status) +
                        ", RequestedLanguage=" + m_locale.getLanguage() +
                        ", UsedLanguage=" + used.getLanguage() + ".";
    }
}

std::string CLocalizedFormatter::GetFormattedNumber(std::int64_t value, bool allowFallback)
{
    // The plain decimal text is prepared up front, so that the fallback needs nothing from ICU.
    return FormatNumber(icu::Formattable(static_cast<std::int64_t>(value)), allowFallback, "Integer",
                        "Integer formatting failed, fallback used.", std::to_string(value));
}

std::string CLocalizedFormatter::GetFormattedNumber(double value, bool allowFallback)
{
    std::ostringstream plain;
    // The classic locale keeps the decimal point and adds no grouping, whatever the global locale
    // is. The stream's default six digits apply, so 1234567.89 falls back to "1.23457e+06".
    plain.imbue(std::locale::classic());
    plain << value;
    return FormatNumber(icu::Formattable(value), allowFallback, "Floating-point number",
                        "Floating-point number formatting failed, fallback used.", plain.str());
}

// Shared by both number overloads. It ends in one of three ways: formatted text with the warning
// cleared, the fallback text with a warning, or an exception whose message is also kept as the
// last warning.
std::string CLocalizedFormatter::FormatNumber(const icu::Formattable& value, bool allowFallback,
                                              const char* kind, const char* fallbackWarning,
                                              const std::string& fallback)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text;
    m_numberFormat->format(value, text, status);
    if (!U_FAILURE(status))
    {
        m_lastWarning.clear();
        return ToUtf8(text);
    }
    if (!allowFallback)
    {
        m_lastWarning = std::string("CLocalizedFormatter: GetFormattedNumber: ") + kind +
                        " formatting failed. ICU error: " + IcuErrorName(status) + ".";
        throw std::runtime_error(m_lastWarning);
    }
    m_lastWarning = fallbackWarning;
    return fallback;
}

std::string CLocalizedFormatter::GetFormattedDateTime(const UTCTime& time, const TimeZoneSelection& zone,
                                                      bool allowFallback)
{
    const bool hasDate = time.has_year() || time.has_month() || time.has_day();
    const bool hasTime = time.has_hour() || time.has_minute() || time.has_second();
    // ValidDate runs outside FormatDate's try block, so an invalid date throws even when a
    // fallback is allowed. A time without a date is placed on 1 January 1970.
    const auto date = hasDate ? ValidDate(time) : m_epoch.date();
    // A negative time of day moves the instant back from midnight: -5400 seconds gives 22:30 on
    // the day before.
    const auto instant = boost::posix_time::ptime(date) + boost::posix_time::seconds(TimeOfDaySeconds(time));
    // UDate counts milliseconds since 1970 in UTC, so 01:30 on the epoch date is 5400000.
    const auto when = static_cast<UDate>((instant - m_epoch).total_milliseconds());
    const auto chosen = ChooseZone(zone);
    if (hasDate && hasTime)
    {
        return FormatDate(Kind::DateTime, when, *chosen, time, allowFallback);
    }
    if (hasDate)
    {
        return FormatDate(Kind::Date, when, *chosen, time, allowFallback);
    }
    if (hasTime)
    {
        return FormatDate(Kind::Time, when, *chosen, time, allowFallback);
    }
    // With no field present the result is empty, and the last warning stays as it was.
    return {};
}

// Returns a reference to the member, so FormatDate can replace the cached format through it.
std::shared_ptr<icu::DateFormat>& CLocalizedFormatter::Cache(Kind kind)
{
    switch (kind)
    {
        case Kind::Date:
            return m_dateFormat;
        case Kind::Time:
            return m_timeFormat;
        case Kind::DateTime:
            break;
    }
    return m_dateTimeFormat;
}

std::string CLocalizedFormatter::FormatDate(Kind kind, UDate when, const icu::TimeZone& zone,
                                            const UTCTime& time, bool allowFallback)
{
    auto& cache = Cache(kind);
    // Zones are compared by rules and not by id, so a cached format may carry a zone of another
    // name. Each kind remembers just one zone; alternating between zones with different rules
    // rebuilds the format each time.
    if (!cache || !cache->getTimeZone().hasSameRules(zone))
    {
        std::shared_ptr<icu::DateFormat> format;
        switch (kind)
        {
            case Kind::Date:
                format.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, m_locale));
                break;
            case Kind::Time:
                format.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kLong, m_locale));
                break;
            case Kind::DateTime:
                format.reset(icu::DateFormat::createDateTimeInstance(icu::DateFormat::kShort,
                                                                     icu::DateFormat::kLong, m_locale));
                break;
        }
        // Creation reports failure as a null pointer. This throws regardless of allowFallback, and
        // the previously cached format stays in place because the new one is still local.
        if (!format)
        {
            throw std::runtime_error(
                "CLocalizedFormatter: GetFormattedDateTime: ICU returned no date format.");
        }
        // ICU keeps its own copy of the zone, so the cached format may outlive the caller's
        // `zone`.
        format->setTimeZone(zone);
        cache = std::move(format);
    }
    std::string text;
    try
    {
        icu::UnicodeString formatted;
        cache->format(when, formatted);
        text = ToUtf8(formatted);
        m_lastWarning.clear();
    }
    catch (const std::exception& error)
    {
        if (!allowFallback)
        {
            throw;
        }
        // The fallback prints the fields of `time` as given, without converting to the chosen
        // zone, hence the fixed "UTC". For 7:05:00 it gives "07:05:00 UTC".
        switch (kind)
        {
            case Kind::Date:
                m_lastWarning = std::string("Date formatting failed, fallback used. Error: ") + error.what();
                text = Printf("%04d-%02d-%02d UTC", time.year(), time.month(), time.day());
                break;
            case Kind::Time:
                m_lastWarning = std::string("Time formatting failed, fallback used. Error: ") + error.what();
                text = Printf("%02d:%02d:%02d UTC", time.hour(), time.minute(), time.second());
                break;
            case Kind::DateTime:
                m_lastWarning =
                    std::string("DateTime formatting failed, fallback used. Error: ") + error.what();
                text = Printf("%04d-%02d-%02d %02d:%02d:%02d UTC", time.year(), time.month(), time.day(),
                              time.hour(), time.minute(), time.second());
                break;
        }
    }
    ReplaceLastGmt(text);
    return text;
}

}  // namespace Brix::Translator::Server
