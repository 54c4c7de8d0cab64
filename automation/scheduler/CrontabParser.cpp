/*
 * Turns cron text into a schedule in two stages: a Boost.Spirit grammar collects terms for each of
 * the seven fields, then field objects check and expand them. While a field is matched, semantic
 * actions push terms into that field's parser object, and a suffix action marks the term pushed
 * last. Parse clears these collectors, normalises and splits the text, matches all fields, and
 * only then fills the field objects, calling Finish on each after its terms and flags are in. The
 * collectors and the caller's string change during a parse, whereas the name tables are filled
 * once in the constructor.
 */
#include "automation/scheduler/CrontabParser.h"

#include <algorithm>

#include <boost/phoenix/bind/bind_member_function.hpp>
#include <boost/phoenix/core.hpp>
#include <boost/spirit/include/qi.hpp>

#include "automation/scheduler/CrontabExceptions.h"
#include "automation/scheduler/RandomSource.h"

namespace Brix::Scheduler
{

namespace qi = boost::spirit::qi;
namespace phx = boost::phoenix;
using Iterator = std::string::const_iterator;
using FieldParser = CCrontabParser::CCronFieldParser;

struct CCrontabParser::NameTables
{
    qi::symbols<char, std::uint16_t> months;
    qi::symbols<char, std::uint16_t> weekdays;
};

namespace
{

enum class FieldKind
{
    Plain,
    Month,
    DayOfMonth,
    DayOfWeek
};

// Whether every byte is 7-bit ASCII. The case-insensitive name matching uses
// Spirit's standard encoding, which is defined for those bytes only (it
// asserts, and passes a negative char to std::tolower, for any other), and no
// other byte is part of the grammar.
bool IsAscii(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Parses one field's text with the grammar of its kind, bound to `parser`;
// true only when the grammar covers the whole text. The rules are built for
// this one parse.
bool ParseField(const std::string& text, FieldKind kind, FieldParser& parser,
                const qi::symbols<char, std::uint16_t>* names)
{
    if (!IsAscii(text))
    {
        return false;
    }
    using qi::_1;
    using qi::_2;
    using qi::_3;
    using qi::lit;
    // Phoenix stores bound arguments by value, so binding a pointer makes the actions change the
    // caller's parser and not a copy.
    FieldParser* p = &parser;

    // Takes one or more digits and fails on a number above 65535, so an oversized value is a
    // syntax error and does not wrap.
    const qi::uint_parser<std::uint16_t, 10, 1, -1> number;
    qi::rule<Iterator, char()> wildcard = qi::char_("*Rr");
    qi::rule<Iterator, std::uint16_t()> value;
    if (names != nullptr)
    {
        // The tables hold the numbers as text too, and the longest entry wins: `10` is read as
        // October, not as `1` with a `0` left over. `05` is no entry, so a leading zero fails here
        // although plain fields accept it.
        value = qi::no_case[*names];
    }
    else
    {
        value = number;
    }

    // The action hangs on the whole sequence, so a partial match such as `*` without `/n` pushes
    // nothing before the next alternative is tried.
    qi::rule<Iterator> wildcardStep =
        (wildcard >> lit('/') >> number)[phx::bind(&FieldParser::OnWildcardStep, p, _1, _2)];
    qi::rule<Iterator> wildcardItem = wildcard[phx::bind(&FieldParser::OnWildcard, p, _1)];
    qi::rule<Iterator> rangeStep = (value >> lit('-') >> value >> lit('/') >>
                                    number)[phx::bind(&FieldParser::OnRangeStep, p, _1, _2, _3)];
    qi::rule<Iterator> range = (value >> lit('-') >> value)[phx::bind(&FieldParser::OnRange, p, _1, _2)];
    qi::rule<Iterator> valueStep =
        (value >> lit('/') >> number)[phx::bind(&FieldParser::OnValueStep, p, _1, _2)];
    qi::rule<Iterator> valueItem = value[phx::bind(&FieldParser::OnValue, p, _1)];
    qi::rule<Iterator> noSpecific = lit('?')[phx::bind(&FieldParser::OnNoSpecificValue, p)];

    qi::rule<Iterator> item;
    switch (kind)
    {
        case FieldKind::Plain:
        case FieldKind::Month:
            // Alternatives are tried in order and the first match stands, so longer forms must
            // come first. With valueItem ahead of range, `1-5` would match just `1` and the parse
            // would stop at the `-`.
            item = wildcardStep | wildcardItem | rangeStep | range | valueStep | valueItem;
            break;
        case FieldKind::DayOfWeek:
        {
            qi::rule<Iterator> nth = (lit('#') >> number)[phx::bind(&FieldParser::OnNth, p, _1)];
            qi::rule<Iterator> last = lit('L')[phx::bind(&FieldParser::OnLast, p)];
            // At most one suffix may follow an item, and `?` takes none.
            item = noSpecific | ((wildcardStep | wildcardItem | rangeStep | range | valueStep | valueItem) >>
                                 -(nth | last));
            // Parsing happens inside this block because item refers to the rules nth and last by
            // reference, and they are destroyed at its end.
            return qi::parse(text.cbegin(), text.cend(), item % ',' >> qi::eoi);
        }
        case FieldKind::DayOfMonth:
        {
            qi::rule<Iterator> lastWeekday =
                (lit('L') >> lit('W'))[phx::bind(&FieldParser::OnLastWeekday, p)];
            qi::rule<Iterator> nearest = lit('W')[phx::bind(&FieldParser::OnNearestWeekday, p)];
            qi::rule<Iterator> lastOffset =
                (lit('L') >> lit('-') >> number)[phx::bind(&FieldParser::OnLastOffset, p, _1)];
            qi::rule<Iterator> last = lit('L')[phx::bind(&FieldParser::OnLast, p)];
            // `LW` and `L-n` must be tried before the lone `L`, which would match their first
            // letter and leave the rest unread. Wildcards take no `W` here.
            item = noSpecific | lastWeekday | wildcardStep | wildcardItem |
                   ((rangeStep | range | valueStep | valueItem) >> -nearest) | lastOffset | last;
            // Also has to run before the block's local rules go out of scope.
            return qi::parse(text.cbegin(), text.cend(), item % ',' >> qi::eoi);
        }
    }
    return qi::parse(text.cbegin(), text.cend(), item % ',' >> qi::eoi);
}

std::string Normalise(const std::string& text)
{
    std::string result;
    bool inSpace = false;
    for (const char c : text)
    {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r')
        {
            inSpace = true;
            continue;
        }
        // A space is written only when another character follows, which trims both ends: two
        // blanks, `0`, a tab, `5` and a blank become `0 5`.
        if (inSpace && !result.empty())
        {
            result += ' ';
        }
        inSpace = false;
        result += c;
    }
    return result;
}

std::vector<std::string> SplitAtSpaces(const std::string& text)
{
    // Starts with one field, so empty text yields a single empty field and is turned down by the
    // count check in Parse.
    std::vector<std::string> fields(1);
    for (const char c : text)
    {
        if (c == ' ')
        {
            fields.emplace_back();
        }
        else
        {
            fields.back() += c;
        }
    }
    return fields;
}

// Hands a field parser's collected terms to a field object in the order the
// fields expect: all-terms, range-terms, value-terms.
void HandOverTerms(const FieldParser& parser, CCrontabField& field)
{
    for (const auto& term : parser.allTerms)
    {
        field.AddAll(term);
    }
    for (const auto& term : parser.rangeTerms)
    {
        field.AddRange(term);
    }
    for (const auto& term : parser.valueTerms)
    {
        field.AddValue(term);
    }
}

}  // namespace

void FieldParser::Reset()
{
    // This flag is configuration set by the constructor, not parse state, so it must survive the
    // reset; without it, `L` in the day of week would be taken as an item of its own.
    const bool suffix = lastIsSuffix;
    *this = CCronFieldParser();
    lastIsSuffix = suffix;
}

// Finds the term a suffix belongs to, or null if there is none. The pointer is valid only until
// the next push into the same vector.
TermSuffix* FieldParser::LastTerm()
{
    switch (lastTermKind)
    {
        case TermKind::All:
            return &allTerms.back();
        case TermKind::Range:
            return &rangeTerms.back();
        case TermKind::Value:
            return &valueTerms.back();
        case TermKind::None:
            break;
    }
    return nullptr;
}

void FieldParser::OnWildcard(char wildcard)
{
    OnWildcardStep(wildcard, 0);
    // A bare `*` steps by one; a bare `R` is one value without step.
    if (lastTermKind == TermKind::All)
    {
        allTerms.back().step = 1;
    }
}

void FieldParser::OnWildcardStep(char wildcard, std::uint16_t step)
{
    if (wildcard == '*')
    {
        AllTerm term;
        term.step = step;
        allTerms.push_back(term);
        lastTermKind = TermKind::All;
        return;
    }
    ValueTerm term;
    term.step = step;
    // May throw, but nothing has been pushed yet, so no half-built term is left behind. The raw
    // number is reduced to the field's range later, in AddValue.
    term.randomNumber = DrawRandomNumber();
    term.random = true;
    valueTerms.push_back(term);
    lastTermKind = TermKind::Value;
}

void FieldParser::OnValue(std::uint16_t value)
{
    OnValueStep(value, 0);
}

void FieldParser::OnValueStep(std::uint16_t value, std::uint16_t step)
{
    ValueTerm term;
    term.value = value;
    term.step = step;
    valueTerms.push_back(term);
    lastTermKind = TermKind::Value;
}

void FieldParser::OnRange(std::uint16_t from, std::uint16_t to)
{
    OnRangeStep(from, to, 1);
}

void FieldParser::OnRangeStep(std::uint16_t from, std::uint16_t to, std::uint16_t step)
{
    RangeTerm term;
    term.from = from;
    term.to = to;
    term.step = step;
    rangeTerms.push_back(term);
    lastTermKind = TermKind::Range;
}

void FieldParser::OnNoSpecificValue()
{
    noSpecificValue = true;
}

void FieldParser::OnNearestWeekday()
{
    if (auto* term = LastTerm())
    {
        term->modified = true;
        term->nearestWeekday = true;
    }
    // Forgetting the term lets it take no second mark.
    lastTermKind = TermKind::None;
}

void FieldParser::OnNth(std::uint16_t n)
{
    if (auto* term = LastTerm())
    {
        term->modified = true;
        term->nth = true;
        term->nthList.push_back(n);
    }
    lastTermKind = TermKind::None;
}

void FieldParser::OnLast()
{
    // In the day of month a lone `L` is stored as offset 0, in the same list where `L-3` stores 3.
    if (!lastIsSuffix)
    {
        OnLastOffset(0);
        return;
    }
    if (auto* term = LastTerm())
    {
        term->modified = true;
        term->last = true;
    }
    lastTermKind = TermKind::None;
}

void FieldParser::OnLastOffset(std::uint16_t offset)
{
    lastDay = true;
    lastDayOffsets.push_back(offset);
}

void FieldParser::OnLastWeekday()
{
    lastWeekday = true;
}

CCrontabParser::CCrontabParser() : m_names(std::make_unique<NameTables>())
{
    // The cast is valid because make_unique created a non-const object; only the pointer type is
    // const, which keeps the tables unchanged after this constructor.
    auto& names = const_cast<NameTables&>(*m_names);
    static const char* const kMonths[12][2] = {{"jan", "january"}, {"feb", "february"}, {"mar", "march"},
                                               {"apr", "april"},   {"may", "may"},      {"jun", "june"},
                                               {"jul", "july"},    {"aug", "august"},   {"sep", "september"},
                                               {"oct", "october"}, {"nov", "november"}, {"dec", "december"}};
    for (std::uint16_t month = 1; month <= 12; ++month)
    {
        // For a new key, at() inserts an entry and returns a reference to it. The repeated `may`
        // simply writes the same number twice.
        names.months.at(kMonths[month - 1][0]) = month;
        names.months.at(kMonths[month - 1][1]) = month;
        names.months.at(std::to_string(month)) = month;
    }
    static const char* const kWeekdays[7][2] = {{"sun", "sunday"},    {"mon", "monday"},   {"tue", "tuesday"},
                                                {"wed", "wednesday"}, {"thu", "thursday"}, {"fri", "friday"},
                                                {"sat", "saturday"}};
    for (std::uint16_t weekday = 0; weekday <= 6; ++weekday)
    {
        names.weekdays.at(kWeekdays[weekday][0]) = weekday;
        names.weekdays.at(kWeekdays[weekday][1]) = weekday;
        names.weekdays.at(std::to_string(weekday)) = weekday;
    }
    // Sunday may be written as 0 or 7; both reach the field as 0.
    names.weekdays.at("7") = 0;
    m_dayOfWeek.lastIsSuffix = true;
}

// Defined here because unique_ptr needs the complete NameTables to delete it, and the header only
// declares that type.
CCrontabParser::~CCrontabParser() = default;

std::shared_ptr<CCronTab> CCrontabParser::Parse(std::string& text)
{
    struct FieldSpec
    {
        FieldParser& parser;
        FieldKind kind;
        const qi::symbols<char, std::uint16_t>* names;
        const char* error;
    };
    const FieldSpec specs[7] = {
        {m_second, FieldKind::Plain, nullptr, "Cannot parse the SECONDs field."},
        {m_minute, FieldKind::Plain, nullptr, "Cannot parse the MINUTEs field."},
        {m_hour, FieldKind::Plain, nullptr, "Cannot parse the HOURs field."},
        {m_dayOfMonth, FieldKind::DayOfMonth, nullptr, "Cannot parse the DayOfMonth field."},
        {m_month, FieldKind::Month, &m_names->months, "Cannot parse the Month field."},
        {m_dayOfWeek, FieldKind::DayOfWeek, &m_names->weekdays, "Cannot parse the DayOfWeek field."},
        {m_year, FieldKind::Plain, nullptr, "Cannot parse the YEARs field."}};

    // Clears what an earlier parse left, including terms collected before it failed.
    for (const auto& spec : specs)
    {
        spec.parser.Reset();
    }
    // The caller's string is changed even if the expression is rejected afterwards.
    text = Normalise(text);
    auto fields = SplitAtSpaces(text);
    if (fields.size() != 6 && fields.size() != 7)
    {
        throw CCrontabValidationException("Invalid crontab string");
    }
    if (fields.size() == 6)
    {
        // A missing year means every year, so IsLimited is false for it. The text itself is not
        // extended.
        fields.emplace_back("*");
    }
    try
    {
        // All fields are matched before any range is checked, so a syntax error is reported first:
        // `99 0 0 ? x 1` fails on the month, not on the 99 seconds.
        for (std::size_t i = 0; i < 7; ++i)
        {
            if (!ParseField(fields[i], specs[i].kind, specs[i].parser, specs[i].names))
            {
                throw CCrontabValidationException(specs[i].error);
            }
        }
    }
    catch (const CCrontabValidationException&)
    {
        // Passed on unchanged, since the std::exception handler below would catch this type too.
        throw;
    }
    catch (const std::exception& error)
    {
        // A failure of the random device while an R item was parsed.
        throw CCrontabValidationException(error.what());
    }

    auto second = std::make_shared<CCrontabFieldSecond>();
    auto minute = std::make_shared<CCrontabFieldMinute>();
    auto hour = std::make_shared<CCrontabFieldHour>();
    auto dayOfMonth = std::make_shared<CCrontabFieldDayOfMonth>();
    auto month = std::make_shared<CCrontabFieldMonth>();
    auto dayOfWeek = std::make_shared<CCrontabFieldDayOfWeek>();
    auto year = std::make_shared<CCrontabFieldYear>();

    HandOverTerms(m_second, *second);
    second->Finish();
    HandOverTerms(m_minute, *minute);
    minute->Finish();
    HandOverTerms(m_hour, *hour);
    hour->Finish();
    HandOverTerms(m_dayOfMonth, *dayOfMonth);
    // The flag must be set before Finish, because Complete reads it to select all days and drop
    // the `W` days.
    if (m_dayOfMonth.noSpecificValue)
    {
        dayOfMonth->SetNoSpecificValue();
    }
    if (m_dayOfMonth.lastDay)
    {
        for (const auto offset : m_dayOfMonth.lastDayOffsets)
        {
            dayOfMonth->AddLastDayOffset(offset);
        }
    }
    if (m_dayOfMonth.lastWeekday)
    {
        dayOfMonth->SetLastWeekday();
    }
    dayOfMonth->Finish();
    HandOverTerms(m_month, *month);
    month->Finish();
    HandOverTerms(m_dayOfWeek, *dayOfWeek);
    // The same order holds here: Complete acts on this flag during Finish.
    if (m_dayOfWeek.noSpecificValue)
    {
        dayOfWeek->SetNoSpecificValue();
    }
    dayOfWeek->Finish();
    HandOverTerms(m_year, *year);
    year->Finish();

    // The day fields are compared with each other only now, so this call can still throw after
    // every field has passed its own checks.
    return std::make_shared<CCronTab>(text, dayOfMonth, dayOfWeek, hour, minute, month, second, year);
}

}  // namespace Brix::Scheduler
