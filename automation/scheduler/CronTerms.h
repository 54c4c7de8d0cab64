#pragma once

#include <cstdint>
#include <vector>

namespace Brix::Scheduler
{

/// The suffix marks that a parsed item may carry (L, W, #n) and that travel
/// unchanged from the term to the field's pending range.
struct TermSuffix
{
    bool modified = false;
    bool last = false;
    bool nearestWeekday = false;
    bool nth = false;
    std::vector<std::uint16_t> nthList;
};

/// `*` or `*/n`.
struct AllTerm : TermSuffix
{
    std::uint16_t step = 1;
};

/// `a-b` or `a-b/n`.
struct RangeTerm : TermSuffix
{
    std::uint16_t from = 0;
    std::uint16_t to = 0;
    std::uint16_t step = 1;
};

/// `a`, `a/n`, `R` or `R/n`; a step of 0 means no step.
struct ValueTerm : TermSuffix
{
    std::uint16_t value = 0;
    std::uint16_t step = 0;
    std::uint32_t randomNumber = 0;
    bool random = false;
};

/// One range of values waiting for a field's Finish.
struct FieldRange : TermSuffix
{
    std::uint16_t from = 0;
    std::uint16_t to = 0;
    std::uint16_t step = 1;
};

}  // namespace Brix::Scheduler
