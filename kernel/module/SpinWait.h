#pragma once

#include <boost/thread/thread.hpp>
#include <chrono>
#include <thread>

namespace Brix::Common::Module
{

/// How long a thread that expects work or a reply within microseconds keeps
/// polling before it blocks. A hand-off to a blocked thread costs a futex
/// wake-up and a reschedule (tens of microseconds on a busy machine); a short
/// poll catches the request-reply pattern, where the answer follows at once.
inline constexpr std::chrono::microseconds kSpinBeforeBlocking{50};

inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

/// Polls `ready` for at most `limit`; true as soon as it answers true. An
/// interruption point (Boost.Thread) every few polls. On a single processor
/// polling only delays the thread that would make `ready` true, so it
/// answers at once.
template <class Ready>
bool SpinUntil(Ready&& ready, std::chrono::nanoseconds limit = kSpinBeforeBlocking)
{
    static const bool worthIt = std::thread::hardware_concurrency() > 1;
    if (!worthIt)
    {
        return ready();
    }
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;)
    {
        for (int poll = 0; poll < 32; ++poll)
        {
            if (ready())
            {
                return true;
            }
            CpuRelax();
        }
        boost::this_thread::interruption_point();
        if (std::chrono::steady_clock::now() >= until)
        {
            return ready();
        }
    }
}

}  // namespace Brix::Common::Module
