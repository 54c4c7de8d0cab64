/*
 * Pins the exact texts the formatter gives for numbers, dates and times from ICU's locale data.
 * The tables hold optional date and time fields and a zone choice, which small helpers turn into
 * the protobuf messages the formatter takes. The table tests build a new formatter for each case,
 * while one test keeps a single formatter through several zone changes. The warning text is
 * checked beside the results, because formatting also changes it.
 */
#include "modules/translator/LocalizedFormatter.h"

#include <unicode/locid.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "DataDefinition/Common/timezoneselection_protobuf.pb.h"
#include "DataDefinition/Common/utctime_protobuf.pb.h"
#include "modules/translator/IcuText.h"

namespace
{

using Brix::Common::DataDefinition::Common::TimeZoneSelection;
using Brix::Common::DataDefinition::Common::UTCTime;
using Brix::Translator::Server::CLocalizedFormatter;
using Brix::Translator::Server::RootRuleLanguages;

struct Fields
{
    // Optional, because a field left out and a field of 0 are different inputs: with hour, minute
    // and second all absent the result is a date without a time.
    std::optional<int> year, month, day, hour, minute, second;
};

// Leaves absent fields unset in the message instead of writing 0, so the formatter sees the same
// difference between missing and zero as the test table.
UTCTime Time(const Fields& fields)
{
    UTCTime time;
    if (fields.year)
        time.set_year(*fields.year);
    if (fields.month)
        time.set_month(*fields.month);
    if (fields.day)
        time.set_day(*fields.day);
    if (fields.hour)
        time.set_hour(*fields.hour);
    if (fields.minute)
        time.set_minute(*fields.minute);
    if (fields.second)
        time.set_second(*fields.second);
    return time;
}

// Daylight saving is on unless a case turns it off; without it New York in July stays at UTC-5
// instead of UTC-4.
TimeZoneSelection Zone(const std::string& id, bool daylightSaving = true)
{
    TimeZoneSelection zone;
    zone.mutable_time_zone()->set_time_zone_id(id);
    zone.mutable_time_zone()->set_use_daylight_saving(daylightSaving);
    return zone;
}

TimeZoneSelection Offset(int minutes)
{
    TimeZoneSelection zone;
    zone.mutable_utc_offset()->set_offset_minutes(minutes);
    return zone;
}

TEST(LocalizedFormatterTest, NumbersInTheLocalesStyle)
{
    const struct
    {
        const char* locale;
        // The Arabic text starts with the invisible mark U+061C before its minus sign; an edit
        // that drops the mark breaks the comparison.
        std::string integer;
        std::string floating;
        bool rightToLeft;
    } cases[] = {
        {"en_US", "-1,234,567", "1,234.5", false},
        {"de_DE", "-1.234.567", "1.234,5", false},
        {"pt_BR", "-1.234.567", "1.234,5", false},
        {"ar_EG", "؜-١٬٢٣٤٬٥٦٧", "١٬٢٣٤٫٥", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.locale);
        CLocalizedFormatter formatter(c.locale, RootRuleLanguages());
        EXPECT_EQ(formatter.GetLocaleName(), c.locale);
        EXPECT_EQ(formatter.GetFormattedNumber(std::int64_t{-1234567}, false), c.integer);
        EXPECT_EQ(formatter.GetFormattedNumber(1234.5, false), c.floating);
        EXPECT_EQ(formatter.IsRightToLeft(), c.rightToLeft);
        EXPECT_EQ(formatter.GetLastWarning(), "");
    }
}

TEST(LocalizedFormatterTest, DefaultLocaleWarningOnlyForUnlistedLanguagesAndClearedByFormatting)
{
    // ICU serves a language it lacks with the process's default locale.
    CLocalizedFormatter unknown("xx_YY", RootRuleLanguages());
    // The used language is read from the process's default locale at run time, so the expectation
    // holds on machines set to different languages.
    EXPECT_EQ(unknown.GetLastWarning(),
              std::string("Formatter created with warning U_USING_DEFAULT_WARNING, RequestedLanguage=xx, "
                          "UsedLanguage=") +
                  icu::Locale::getDefault().getLanguage() + ".");
    EXPECT_FALSE(unknown.GetFormattedNumber(std::int64_t{1234}, false).empty());
    EXPECT_EQ(unknown.GetLastWarning(), "");

    // The list is compared without regard to case: a listed language served
    // by ICU's default records nothing.
    CLocalizedFormatter listed("xx_YY", {"XX"});
    EXPECT_EQ(listed.GetLastWarning(), "");
}

TEST(LocalizedFormatterTest, DatesAndTimesInTheChosenZoneAcrossADaylightSavingChange)
{
    // U+202F, a narrow no-break space, stands before AM and PM. The first two rows are one second
    // apart: 06:59:59 less five hours is 1:59:59, and 07:00:00 less four hours is 3:00:00, so the
    // clock skips the hour from 2 to 3.
    const struct
    {
        const char* locale;
        // A negative hour makes the whole time negative: -1 with 30 minutes means minus 1:30,
        // giving 22:30 on the day before, not -60 + 30 minutes, which would give 23:30. An hour of
        // 25 runs on to 1:00 of the next day.
        Fields time;
        TimeZoneSelection zone;
        std::string text;
    } cases[] = {
        // New York moves from EST to EDT at 07:00 UTC on 10 March 2024.
        {"en_US", {2024, 3, 10, 6, 59, 59}, Zone("America/New_York"), "3/10/24, 1:59:59\u202FAM EST"},
        {"en_US", {2024, 3, 10, 7, 0, 0}, Zone("America/New_York"), "3/10/24, 3:00:00\u202FAM EDT"},
        // Without daylight saving the zone's standard offset holds all year.
        {"en_US", {2024, 7, 1, 12, 0, 0}, Zone("America/New_York", false), "7/1/24, 7:00:00\u202FAM UTC-5"},
        {"de_DE", {2024, 3, 31, 0, 30, 0}, Zone("Europe/Berlin"), "31.03.24, 01:30:00 MEZ"},
        {"de_DE", {2024, 3, 31, 1, 30, 0}, Zone("Europe/Berlin"), "31.03.24, 03:30:00 MESZ"},
        {"pt_BR", {2024, 3, 5, 15, 4, 5}, Zone("America/Sao_Paulo"), "05/03/2024, 12:04:05 BRT"},
        // Fixed offsets; the last "GMT" becomes "UTC".
        {"en_US", {2024, 3, 5, 12, 0, 0}, Offset(90), "3/5/24, 1:30:00\u202FPM UTC+1:30"},
        {"en_US", {2024, 3, 5, 12, 0, 0}, Offset(-330), "3/5/24, 6:30:00\u202FAM UTC-5:30"},
        {"en_US", {2024, 3, 5, 12, 0, 0}, Offset(0), "3/5/24, 12:00:00\u202FPM UTC"},
        // The zone wins over the offset; its "GMT+9" ends as "UTC+9".
        {"en_US",
         {2024, 3, 5, 12, 0, 0},
         []
         {
             auto zone = Zone("Asia/Tokyo");
             // With both choices set, 12:00 UTC must come out as 21:00 by Tokyo's nine hours; the
             // offset of 60 minutes would give 13:00.
             zone.mutable_utc_offset()->set_offset_minutes(60);
             return zone;
         }(),
         "3/5/24, 9:00:00\u202FPM UTC+9"},
        // A date alone; a time alone is a time of 1970-01-01.
        {"en_US", {2024, 3, 5, {}, {}, {}}, Offset(0), "3/5/24"},
        {"de_DE", {2024, 3, 5, {}, {}, {}}, Offset(0), "05.03.24"},
        {"en_US", {{}, {}, {}, 13, 5, 0}, Offset(60), "2:05:00\u202FPM UTC+1"},
        // Time fields carry over and may be negative as a whole.
        {"en_US", {2024, 3, 5, 25, 0, 0}, Offset(0), "3/6/24, 1:00:00\u202FAM UTC"},
        {"en_US", {2024, 3, 5, -1, 30, 0}, Offset(0), "3/4/24, 10:30:00\u202FPM UTC"},
        {"ar_EG", {2024, 3, 5, {}, {}, {}}, Offset(0), "٥‏/٣‏/٢٠٢٤"},
        // Nothing to show.
        {"en_US", {}, Offset(0), ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        CLocalizedFormatter formatter(c.locale, RootRuleLanguages());
        EXPECT_EQ(formatter.GetFormattedDateTime(Time(c.time), c.zone, false), c.text);
        EXPECT_EQ(formatter.GetLastWarning(), "");
    }
}

TEST(LocalizedFormatterTest, OneFormatterReusesAndReplacesItsFormatsAsZonesChange)
{
    CLocalizedFormatter formatter("en_US", RootRuleLanguages());
    const auto time = Time({2024, 1, 15, 12, 0, 0});
    EXPECT_EQ(formatter.GetFormattedDateTime(time, Zone("Europe/Berlin"), false),
              "1/15/24, 1:00:00\u202FPM UTC+1");
    EXPECT_EQ(formatter.GetFormattedDateTime(time, Zone("Asia/Tokyo"), false),
              "1/15/24, 9:00:00\u202FPM UTC+9");
    // Going back to the first zone shows that a format left from the Tokyo call is not applied to
    // Berlin.
    EXPECT_EQ(formatter.GetFormattedDateTime(time, Zone("Europe/Berlin"), false),
              "1/15/24, 1:00:00\u202FPM UTC+1");
    EXPECT_EQ(formatter.GetFormattedDateTime(Time({2024, 1, 15, {}, {}, {}}), Zone("Asia/Tokyo"), false),
              "1/15/24");
}

TEST(LocalizedFormatterTest, InvalidDatesFailEvenWithFallback)
{
    // 2023 has no 29 February, and neither has 1900, which is divisible by 100 but not by 400. The
    // year limits are inclusive, so 1399 and 10000 are the nearest values outside them.
    const struct
    {
        Fields time;
        std::string error;
    } cases[] = {
        {{1399, 1, 1, {}, {}, {}}, "Year is out of valid range: 1400..9999"},
        {{10000, 1, 1, {}, {}, {}}, "Year is out of valid range: 1400..9999"},
        {{2024, 0, 1, {}, {}, {}}, "Month number is out of range 1..12"},
        {{2024, 13, 1, {}, {}, {}}, "Month number is out of range 1..12"},
        {{2024, 1, 32, {}, {}, {}}, "Day of month value is out of range 1..31"},
        {{2023, 2, 29, {}, {}, {}}, "Day of month is not valid for year"},
        {{1900, 2, 29, {}, {}, {}}, "Day of month is not valid for year"},
        // An absent field counts as 0; the day is checked first.
        {{2024, {}, {}, {}, {}, {}}, "Day of month value is out of range 1..31"},
        {{0, 0, 32, {}, {}, {}}, "Day of month value is out of range 1..31"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.error);
        CLocalizedFormatter formatter("en_US", RootRuleLanguages());
        // The last argument asks for the fallback; the exception must come through all the same,
        // with its type and its exact message.
        EXPECT_THAT([&] { formatter.GetFormattedDateTime(Time(c.time), Offset(0), true); },
                    testing::ThrowsMessage<std::out_of_range>(c.error));
    }
    // 29 February of a leap year is a date.
    CLocalizedFormatter formatter("en_US", RootRuleLanguages());
    EXPECT_EQ(formatter.GetFormattedDateTime(Time({2000, 2, 29, {}, {}, {}}), Offset(0), false), "2/29/00");
}

}  // namespace
