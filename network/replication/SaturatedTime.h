#pragma once

#include <chrono>

namespace Brix::Replication
{

/// The time `span` after `start`, saturated at the ends of the steady clock,
/// so a huge interval means "as long as the clock goes" instead of an
/// overflow into the past.
template <class Rep, class Period>
std::chrono::steady_clock::time_point SaturatedAdd(std::chrono::steady_clock::time_point start,
                                                   std::chrono::duration<Rep, Period> span)
{
    using TimePoint = std::chrono::steady_clock::time_point;
    if (span.count() > 0 && start > TimePoint::max() - span)
        return TimePoint::max();
    if (span.count() < 0 && start < TimePoint::min() - span)
        return TimePoint::min();
    return start + span;
}

}  // namespace Brix::Replication
