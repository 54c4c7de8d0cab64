/*
 * Limits the allocator and blocks the termination signals through replaceable C calls; the steps
 * are independent, so a failure of the first does not skip the second.
 */
#include "kernel/hubcore/ProcessStart.h"

#include <cstring>

namespace Brix::Service
{

int BlockTerminationSignals(const ProcessStartCalls& calls)
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGQUIT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGUSR1);
    // SIG_BLOCK adds to the thread's mask, so signals blocked earlier stay blocked and repeating
    // the call is harmless.
    return calls.setSignalMask(SIG_BLOCK, &signals, nullptr);
}

void PrepareProcessStart(std::ostream& failures, const ProcessStartCalls& calls)
{
    // mallopt answers 1 when it took the option.
    if (calls.setAllocatorOption(M_ARENA_MAX, 1) != 1)
        failures << "PrepareProcessStart: limiting the allocator to one arena failed" << std::endl;
    // The mask call returns its error number instead of setting errno.
    if (const int error = BlockTerminationSignals(calls); error != 0)
        failures << "PrepareProcessStart: blocking the termination signals failed: " << std::strerror(error)
                 << std::endl;
}

void ServiceStartupHook() {}

}  // namespace Brix::Service
