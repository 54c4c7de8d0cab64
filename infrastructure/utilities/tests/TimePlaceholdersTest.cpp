/*
 * Checks that time placeholders in a text are replaced, both for a given time and for the current
 * one. The given time makes exact results possible; with the clock only the shape of the result
 * can be tested.
 */
#include "infrastructure/utilities/TimePlaceholders.h"

#include <gtest/gtest.h>
#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <regex>

using namespace Brix::Common::Library;

namespace
{

// Month, day, hour, minute and second are all different, and four of them have one digit, so
// swapped fields or missing zero padding would show.
const boost::posix_time::ptime kTime(boost::gregorian::date(2024, 3, 7),
                                     boost::posix_time::time_duration(14, 5, 9));

TEST(TimePlaceholdersTest, ReplacesAtAFixedTime)
{
    // Placeholders work with question marks or percent signs and in lower case. A question mark
    // that belongs to no placeholder comes out as a percent sign, as in "why?.pdf", whereas an
    // unknown "%Y%m" is left alone.
    const struct
    {
        std::string input;
        std::string result;
    } cases[] = {
        {"Report ?DATE? ?TIME?", "Report 2024-03-07 14-05-09"},
        {"?DDATE??DTIME?", "20240307140509"},
        {"?date? and %DATE%", "2024-03-07 and 2024-03-07"},
        {"?DATETIME?", "2024-03-07 14-05-09"},
        {"?YEAR?/?MONTH?/?DAY? ?HOUR?:?MINUTE?:?SECOND?", "2024/03/07 14:05:09"},
        {"50% done", "50% done"},
        {"why?.pdf", "why%.pdf"},
        {"?DAY", "%DAY"},
        {"%Y%m", "%Y%m"},
        {"", ""},
    };
    const auto placeholders = GetTimePlaceholders();
    ASSERT_EQ(placeholders.size(), 11u);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(ReplaceTimePlaceholders(placeholders, c.input, kTime), c.result);
    }
}

TEST(TimePlaceholdersTest, WideFormsAndTheClock)
{
    const auto placeholders = GetTimePlaceholders();
    EXPECT_EQ(ReplaceTimePlaceholdersW(placeholders, L"Bericht \u00e4 ?DAY?", kTime), L"Bericht \u00e4 07");
    const std::string now = ReplaceTimePlaceholdersNow(placeholders, "?DATETIME?");
    EXPECT_TRUE(std::regex_match(now, std::regex("\\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d"))) << now;
    EXPECT_EQ(ReplaceTimePlaceholdersNowW(placeholders, L"x?"), L"x%");
}

}  // namespace
