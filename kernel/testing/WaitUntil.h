#pragma once

#include <chrono>
#include <thread>

namespace Brix::Testing
{

/// Asks `done` until it answers true or `timeout` has passed, and answers its
/// last answer. Between two questions the thread only yields its processor:
/// the test waits on the state it observes, never for a fixed time.
template <class Done>
bool WaitUntil(Done&& done, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done())
    {
        if (std::chrono::steady_clock::now() >= deadline)
        {
            return done();
        }
        std::this_thread::yield();
    }
    return true;
}

}  // namespace Brix::Testing
