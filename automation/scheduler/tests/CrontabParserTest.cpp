/*
 * Checks what CCrontabParser accepts, refuses and stores, by parsing short expressions and reading
 * the result through the getters of the parsed table. The refusal tests run tables of cases
 * through a loop and compare the exception's type and exact message, so a changed wording in the
 * parser fails them. Expression supplies the other six fields around the one under test. Parse
 * rewrites the string it is given, so the tests pass named strings instead of literals. Fields
 * with a random part are checked by relations that hold for whatever value was drawn.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "automation/scheduler/CrontabExceptions.h"
#include "automation/scheduler/CrontabParser.h"

namespace Brix::Testing
{

using namespace Brix::Scheduler;
namespace
{

using ::testing::ThrowsMessage;

// Index 5 needs the day of month turned to `?`, because the parser refuses two day fields that
// both hold values. `L` at 3 gives `0 0 0 L * ? *`, and `5L` at 5 gives `0 0 0 ? * 5L *`.
std::string Expression(const std::string& field, int index)
{
    // Seconds, minutes, hours, day of month, month, day of week, year; the
    // day field that is not under test is `?`.
    std::string fields[7] = {"0", "0", "0", "*", "*", "?", "*"};
    if (index == 5)
    {
        fields[3] = "?";
    }
    fields[index] = field;
    std::string text;
    for (const auto& f : fields)
    {
        text += (text.empty() ? "" : " ") + f;
    }
    return text;
}

TEST(CrontabParserTest, NormalisesWhiteSpaceAndKeepsTheText)
{
    CCrontabParser parser;
    std::string text = " 0\t0 12 * * ?  2030 ";
    const auto cronTab = parser.Parse(text);
    EXPECT_EQ(text, "0 0 12 * * ? 2030");
    EXPECT_EQ(cronTab->GetExpression(), "0 0 12 * * ? 2030");
    EXPECT_TRUE(cronTab->GetYear()->IsLimited());

    std::string sixFields = "0 0 12 * * ?";
    // Without a seventh field the year stays open, which IsLimited reports.
    EXPECT_FALSE(parser.Parse(sixFields)->GetYear()->IsLimited());
}

TEST(CrontabParserTest, FieldsAcceptAndRefuseTheirForms)
{
    const struct
    {
        // Index into the array in Expression, from 0 for seconds to 6 for the year.
        int field;
        const char* text;
        // Text that cannot be read fails with another message than a value out of range: 65535 is
        // read and then refused by the range check, while 65536 is not read at all. `5-7` is
        // reported with end=0 because weekday 7 becomes 0.
        const char* error;  // nullptr: accepted
    } cases[] = {
        {4, "JAN-Mar", nullptr},
        {4, "january", nullptr},
        {4, "1-12/2", nullptr},
        {4, "jan/3", nullptr},
        {4, "01", "Cannot parse the Month field."},
        {4, "13", "Cannot parse the Month field."},
        {4, "sept", "Cannot parse the Month field."},
        {4, "JAN\xd6", "Cannot parse the Month field."},
        {4, "0", "Cannot parse the Month field."},
        {5, "MON-FRI", nullptr},
        {5, "Fri#3", nullptr},
        {5, "5L", nullptr},
        {5, "*L", nullptr},
        {5, "1-5#2", nullptr},
        {5, "7", nullptr},
        {5, "L", "Cannot parse the DayOfWeek field."},
        {5, "5W", "Cannot parse the DayOfWeek field."},
        {5, "5#2L", "Cannot parse the DayOfWeek field."},
        {5, "8", "Cannot parse the DayOfWeek field."},
        {5, "10", "Cannot parse the DayOfWeek field."},
        {5, "01", "Cannot parse the DayOfWeek field."},
        {5, "5-7", "Invalid range. DayOfWeek: start=5 end=0"},
        {5, "SUN\xd6\xd6", "Cannot parse the DayOfWeek field."},
        {3, "L", nullptr},
        {3, "L-3", nullptr},
        {3, "LW", nullptr},
        {3, "15W", nullptr},
        {3, "1-5W", nullptr},
        {3, "1-31/2W", nullptr},
        {3, "15,L", nullptr},
        {3, "15L", "Cannot parse the DayOfMonth field."},
        {3, "W", "Cannot parse the DayOfMonth field."},
        {3, "L-3W", "Cannot parse the DayOfMonth field."},
        {3, "LW-1", "Cannot parse the DayOfMonth field."},
        {3, "l", "Cannot parse the DayOfMonth field."},
        {3, "w", "Cannot parse the DayOfMonth field."},
        {3, "0", "Invalid range. DayOfMonth: start=0 end=0"},
        {0, "007", nullptr},
        {0, "65535", "Invalid range. Second: start=65535 end=65535"},
        {0, "65536", "Cannot parse the SECONDs field."},
        {0, "60", "Invalid range. Second: start=60 end=60"},
        {0, "1,2,", "Cannot parse the SECONDs field."},
        {1, ",1", "Cannot parse the MINUTEs field."},
        {2, "1,,2", "Cannot parse the HOURs field."},
        {2, "?", "Cannot parse the HOURs field."},
        {2, "7-2", "Invalid range. Hour: start=7 end=2"},
        {2, "*/0", "Invalid range. Hour step <= 0"},
        {1, "2-8/0", "Invalid range. Minute step <= 0"},
        {1, "5/0", nullptr},
        {1, "R", nullptr},
        {1, "r/10", nullptr},
        {6, "1969", "Invalid range. Year: start=1969 end=1969"},
        {6, "?", "Cannot parse the YEARs field."},
        {6, "2024-2030", nullptr},
    };
    CCrontabParser parser;
    for (const auto& c : cases)
    {
        std::string text = Expression(c.text, c.field);
        // The trace names the expression in a failure, since all cases share the same assertion
        // lines.
        SCOPED_TRACE(text);
        if (c.error == nullptr)
        {
            EXPECT_NO_THROW(parser.Parse(text));
        }
        else
        {
            EXPECT_THAT([&] { parser.Parse(text); }, ThrowsMessage<CCrontabValidationException>(c.error));
        }
    }
}

TEST(CrontabParserTest, RefusesWrongFieldCountsAndDayCombinations)
{
    // Blank text is refused like a wrong field count, and two `?` get the same message as two day
    // values.
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"0 0 12 * *", "Invalid crontab string"},
        {"0 0 12 * * ? 2030 1", "Invalid crontab string"},
        {"", "Invalid crontab string"},
        {"   ", "Invalid crontab string"},
        {"0 0 12 ? * ?", "Both dayOfMonth & dayOfWeek have values."},
        {"0 0 12 1 * MON", "Both dayOfMonth & dayOfWeek have values."},
    };
    CCrontabParser parser;
    for (const auto& c : cases)
    {
        std::string text = c.text;
        SCOPED_TRACE(text);
        EXPECT_THAT([&] { parser.Parse(text); }, ThrowsMessage<CCrontabValidationException>(c.error));
    }
}

TEST(CrontabParserTest, FieldsHoldTheirValueSets)
{
    CCrontabParser parser;
    std::string text = "*/15 R 5/20 15W * ? *";
    const auto cronTab = parser.Parse(text);
    const auto& second = *cronTab->GetSecond();
    for (int v = 0; v < 60; ++v)
    {
        EXPECT_EQ(second.IsSet(v), v % 15 == 0) << v;
    }
    // `5/20` would continue at 25, past the last hour, so 5 is both first and last.
    EXPECT_EQ(cronTab->GetHour()->First(), 5);
    EXPECT_EQ(cronTab->GetHour()->Last(), 5);
    EXPECT_EQ(cronTab->GetHour()->Previous(-1), CCrontabField::kNone);
    // `R` yields one drawn minute, so the test can only assert that it is a single value.
    const int minute = cronTab->GetMinute()->First();
    EXPECT_EQ(cronTab->GetMinute()->Last(), minute);
    // `15W` is kept apart from the plain values, so the set is empty although the field is
    // restricted.
    EXPECT_TRUE(cronTab->GetDayOfMonth()->IsEmpty());
    EXPECT_EQ(cronTab->GetDayOfMonth()->GetNearestWeekdays(), std::set<std::uint16_t>{15});

    std::string weekdays = "0 0 0 ? * 1-5#2,5L";
    const auto dayOfWeek = parser.Parse(weekdays)->GetDayOfWeek();
    // `1-5#2` becomes one pair of weekday and ordinal for each of the five days; Wednesday's is
    // {3, 2}.
    EXPECT_EQ(dayOfWeek->GetNthWeekdays().size(), 5u);
    EXPECT_EQ(dayOfWeek->GetNthWeekdays().count({3, 2}), 1u);
    EXPECT_TRUE(dayOfWeek->IsLastWeekday(5));
    EXPECT_TRUE(dayOfWeek->IsEmpty());

    std::string stepped = "0 r/10 0 * * ?";
    const auto steppedTab = parser.Parse(stepped);
    const auto& minutes = *steppedTab->GetMinute();
    // The start is drawn below the step; a start of 3 would set 3, 13 and so on up to 53.
    const int start = minutes.First();
    EXPECT_LT(start, 10);
    for (int v = 0; v < 60; ++v)
    {
        EXPECT_EQ(minutes.IsSet(v), v >= start && (v - start) % 10 == 0) << v;
    }

    std::string lastDays = "0 0 0 15,L,L-3 * ?";
    const auto dayOfMonth = parser.Parse(lastDays)->GetDayOfMonth();
    EXPECT_TRUE(dayOfMonth->IsSet(15));
    // `L` is stored as offset 0 and `L-3` as offset 3 from the last day, while 15 stays a plain
    // value.
    EXPECT_EQ(dayOfMonth->GetLastDayOffsets(), (std::set<std::uint16_t>{0, 3}));
}

}  // namespace
}  // namespace Brix::Testing
