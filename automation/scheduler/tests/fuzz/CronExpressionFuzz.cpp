// libFuzzer target: a cron expression as the console sends it, from arbitrary
// text. Refusing it must be a validation exception and nothing else. An
// accepted expression is searched forwards and backwards from a few starts,
// and the answers must agree with each other: the next occurrence lies after
// the start with none in between, the previous one at or before it, each is
// found again from the other side, and the last occurrence has no next one.
// Expressions of the plain forms are also compared with the brute-force
// reading over the three days after the first start. A nearest weekday past
// the end of a searched month ends the search with the date library's
// std::out_of_range, as the scheduler means it to; any other exception
// fails.
#include "automation/scheduler/CrontabExceptions.h"
#include "automation/scheduler/CrontabParser.h"
#include "automation/scheduler/CrontabScheduler.h"
#include "automation/scheduler/testing/BruteForceCron.h"

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include <stdexcept>
#include <string>

using namespace Brix::Scheduler;
namespace pt = boost::posix_time;

namespace
{

void Fail(const char* what, const std::string& expression, const pt::ptime& at)
{
    fprintf(stderr, "%s: \"%s\" at %s\n", what, expression.c_str(), pt::to_simple_string(at).c_str());
    abort();
}

void CheckAround(const CCrontabScheduler& scheduler, const std::string& expression, const pt::ptime& start)
{
    const pt::ptime none(pt::not_a_date_time);
    const pt::ptime next = scheduler.GetNextOccurrence(start, none);
    if (!next.is_not_a_date_time())
    {
        if (next <= start)
            Fail("next occurrence not after the start", expression, start);
        if (scheduler.GetPreviousOccurrence(next, none) != next)
            Fail("next occurrence not found backwards", expression, start);
        const pt::ptime before = scheduler.GetPreviousOccurrence(next - pt::seconds(1), none);
        if (!before.is_not_a_date_time() && before > start)
            Fail("an occurrence between the start and the next one", expression, start);
    }
    const pt::ptime previous = scheduler.GetPreviousOccurrence(start, none);
    if (!previous.is_not_a_date_time())
    {
        if (previous > start)
            Fail("previous occurrence after the start", expression, start);
        if (scheduler.GetNextOccurrence(previous - pt::seconds(1), none) != previous)
            Fail("previous occurrence not found forwards", expression, start);
        if (!next.is_not_a_date_time() && previous >= next)
            Fail("previous occurrence not before the next one", expression, start);
    }
}

bool IsPlain(const std::string& expression)
{
    return expression.find_first_not_of("0123456789,-/*? ") == std::string::npos;
}

void CompareWithBruteForce(const CCrontabScheduler& scheduler, const std::string& expression,
                           const pt::ptime& start)
{
    pt::ptime expected;
    const pt::ptime until = start + pt::hours(72);
    try
    {
        expected = Brix::Testing::CBruteForceCron(expression).Next(start, until);
    }
    catch (const std::exception&)
    {
        return;  // beyond what the yardstick reads
    }
    const pt::ptime next = scheduler.GetNextOccurrence(start, until);
    if (next != expected)
        Fail("the search and the brute-force reading disagree", expression, start);
}

void Search(const std::shared_ptr<CCronTab>& cronTab, const std::string& expression)
{
    const CCrontabScheduler scheduler(cronTab);
    scheduler.ToString();
    const pt::ptime starts[] = {pt::time_from_string("2026-12-28 03:00:00"),
                                pt::time_from_string("2028-02-29 23:59:59"),
                                pt::time_from_string("2099-12-31 23:59:30")};
    for (const pt::ptime& start : starts)
        CheckAround(scheduler, expression, start);
    if (const auto last = scheduler.GetLastOccurrence())
    {
        if (!scheduler.GetNextOccurrence(*last, pt::not_a_date_time).is_not_a_date_time())
            Fail("an occurrence after the last one", expression, *last);
        if (scheduler.GetPreviousOccurrence(*last, pt::not_a_date_time) != *last)
            Fail("the last occurrence not found backwards", expression, *last);
    }
    if (IsPlain(expression))
        CompareWithBruteForce(scheduler, expression, starts[0]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 256)
        return 0;
    std::string expression(reinterpret_cast<const char*>(data), size);
    CCrontabParser parser;
    std::shared_ptr<CCronTab> cronTab;
    try
    {
        cronTab = parser.Parse(expression);
    }
    catch (const CCrontabValidationException&)
    {
        return 0;
    }
    if (!cronTab)
        abort();
    try
    {
        Search(cronTab, expression);
    }
    catch (const std::out_of_range&)
    {
        if (expression.find_first_of("Ww") == std::string::npos)
            throw;
    }
    return 0;
}
