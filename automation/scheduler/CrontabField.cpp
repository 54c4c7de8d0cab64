/*
 * Collects the ranges of one cron field and turns them into a bit set that answers next and
 * previous queries. The Add methods only queue ranges; Finish checks the whole queue, hands each
 * range to Fill and then calls Complete, so derived classes can redirect marked ranges or replace
 * the result. Until Finish has run, queries see none of the queued values. Bit 0 stands for the
 * minimum, so lookups shift by it.
 */
#include "automation/scheduler/CrontabField.h"

#include <algorithm>
#include <bit>

#include "automation/scheduler/CrontabExceptions.h"

namespace Brix::Scheduler
{

CCrontabField::CCrontabField(std::string name, int minimum, int maximum)
    : m_name(std::move(name)), m_minimum(minimum), m_maximum(maximum)
{
}

FieldRange CCrontabField::MakeRange(std::uint16_t from, std::uint16_t to, std::uint16_t step,
                                    const TermSuffix& suffix) const
{
    FieldRange range;
    static_cast<TermSuffix&>(range) = suffix;
    range.from = from;
    range.to = to;
    range.step = step;
    return range;
}

void CCrontabField::AddAll(const AllTerm& term)
{
    m_pending.push_back(MakeRange(static_cast<std::uint16_t>(m_minimum),
                                  static_cast<std::uint16_t>(m_maximum), term.step, term));
}

void CCrontabField::AddRange(const RangeTerm& term)
{
    m_pending.push_back(MakeRange(term.from, term.to, term.step, term));
}

void CCrontabField::AddValue(const ValueTerm& term)
{
    const auto maximum = static_cast<std::uint16_t>(m_maximum);
    if (!term.random)
    {
        // A plain value is a range of one, while a step runs on to the maximum: `5/15` in minutes
        // gives 5, 20, 35 and 50.
        m_pending.push_back(term.step == 0 ? MakeRange(term.value, term.value, 1, term)
                                           : MakeRange(term.value, maximum, term.step, term));
        return;
    }
    // The random number was drawn at parse time, so the field keeps its value
    // for the life of its expression.
    const auto count = static_cast<std::uint32_t>(m_maximum - m_minimum + 1);
    const auto start = static_cast<std::uint16_t>(term.randomNumber % count + m_minimum);
    if (term.step == 0)
    {
        m_pending.push_back(MakeRange(start, start, 1, term));
        return;
    }
    // The draw becomes an offset below the step: in minutes, a random number of 100 gives start
    // 40, and `R/15` then runs from 40 % 15 = 10 through 25, 40 and 55. The cap matters for big
    // steps: month 12 with step 20 would otherwise start at 13.
    const auto stepped = static_cast<std::uint16_t>(std::min<int>(start % term.step + m_minimum, m_maximum));
    m_pending.push_back(MakeRange(stepped, maximum, term.step, term));
}

void CCrontabField::Finish()
{
    // All ranges are checked before the first is filled, so a rejected range leaves the bits
    // untouched.
    for (const auto& range : m_pending)
    {
        if (range.from < m_minimum || range.from > range.to || range.to > m_maximum)
        {
            throw CCrontabValidationException("Invalid range. " + m_name +
                                              ": start=" + std::to_string(range.from) +
                                              " end=" + std::to_string(range.to));
        }
        if (range.step == 0)
        {
            throw CCrontabValidationException("Invalid range. " + m_name + " step <= 0");
        }
    }
    for (const auto& range : m_pending)
    {
        Fill(range);
    }
    m_pending.clear();
    Complete();
}

void CCrontabField::Fill(const FieldRange& range)
{
    for (int v = range.from; v <= range.to; v += range.step)
    {
        SetBit(v);
    }
}

void CCrontabField::SetBit(int v)
{
    const int bit = v - m_minimum;
    // The widest field, 1970 to 2099, needs 130 bits: year 2099 is bit 129, which is bit 1 of the
    // third word.
    m_bits[bit / 64] |= std::uint64_t{1} << (bit % 64);
}

void CCrontabField::SetAll()
{
    for (int v = m_minimum; v <= m_maximum; ++v)
    {
        SetBit(v);
    }
}

bool CCrontabField::IsSet(int v) const
{
    if (v < m_minimum || v > m_maximum)
    {
        return false;
    }
    const int bit = v - m_minimum;
    return (m_bits[bit / 64] >> (bit % 64)) & 1U;
}

bool CCrontabField::IsEmpty() const
{
    return std::all_of(m_bits.begin(), m_bits.end(), [](std::uint64_t word) { return word == 0; });
}

int CCrontabField::FirstSet() const
{
    return Next(m_minimum);
}

int CCrontabField::LastSet() const
{
    return Previous(m_maximum);
}

int CCrontabField::First() const
{
    const int value = FirstSet();
    if (value == kNone)
    {
        throw CCrontabValidationException("No value is set.");
    }
    return value;
}

int CCrontabField::Last() const
{
    const int value = LastSet();
    if (value == kNone)
    {
        throw CCrontabValidationException("No value is set.");
    }
    return value;
}

int CCrontabField::Next(int v) const
{
    if (v < m_minimum || v > m_maximum)
    {
        return kNone;
    }
    const int count = m_maximum - m_minimum + 1;
    for (int bit = v - m_minimum; bit < count;)
    {
        // Drops the bits below the start, so the trailing zeros give the distance: with 0, 15, 30
        // and 45 set, Next(16) finds 14 zeros and returns 30.
        const std::uint64_t word = m_bits[bit / 64] >> (bit % 64);
        if (word != 0)
        {
            return bit + std::countr_zero(word) + m_minimum;
        }
        bit = (bit / 64 + 1) * 64;
    }
    return kNone;
}

int CCrontabField::Previous(int v) const
{
    if (v < m_minimum)
    {
        return kNone;
    }
    for (int bit = std::min(v, m_maximum) - m_minimum; bit >= 0;)
    {
        // Moves the start bit to the top, so leading zeros count downwards: with the same set,
        // Previous(40) shifts by 23, finds 10 zeros and returns 30.
        const int shift = 63 - bit % 64;
        const std::uint64_t word = m_bits[bit / 64] << shift;
        if (word != 0)
        {
            return bit - std::countl_zero(word) + m_minimum;
        }
        bit = (bit / 64) * 64 - 1;
    }
    return kNone;
}

}  // namespace Brix::Scheduler
