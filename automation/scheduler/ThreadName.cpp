/*
 * Keeps each thread's full name in thread-local storage and gives the operating system a shortened
 * form of it.
 */
#include "automation/scheduler/ThreadName.h"

#include <pthread.h>

namespace Brix::Scheduler
{

namespace
{
thread_local std::string t_threadName;
}

void SetCurrentThreadName(const std::string& name)
{
    t_threadName = name;
    const auto separator = name.rfind("::");
    // "Scheduler::TimeObserverMain" becomes "TimeObserverMain", 16 characters, and is cut to
    // "TimeObserverMai". pthread_setname_np rejects a longer name instead of cutting it.
    const std::string shortName =
        (separator == std::string::npos ? name : name.substr(separator + 2)).substr(0, 15);
    pthread_setname_np(pthread_self(), shortName.c_str());
}

std::string GetCurrentThreadName()
{
    return t_threadName;
}

}  // namespace Brix::Scheduler
