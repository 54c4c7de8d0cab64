#pragma once
// The server process's preparation before the service object exists, and the
// service's start-up hook. Nothing is logged to the trace log here: it does
// not exist yet.
#include <malloc.h>
#include <signal.h>

#include <iostream>

namespace Brix::Service
{

/// The C library calls the preparation makes; tests put failing ones in.
struct ProcessStartCalls
{
    int (*setAllocatorOption)(int option, int value) = &mallopt;
    int (*setSignalMask)(int how, const sigset_t* set, sigset_t* previous) = &pthread_sigmask;
};

/// Blocks SIGINT, SIGQUIT, SIGTERM and SIGUSR1 for the calling thread (the
/// previous mask is not kept); every thread it creates later inherits that,
/// so the signals reach the process only through a thread that waits for
/// them. Returns 0 or the error number of the mask call.
int BlockTerminationSignals(const ProcessStartCalls& calls = {});

/// Runs once on the main thread while it is the only thread, after the
/// crash-dump handler is chosen and before the service is built: limits the
/// allocator to one arena shared by all threads and blocks the termination
/// signals. A step that fails writes one line to `failures` and the process
/// goes on.
void PrepareProcessStart(std::ostream& failures = std::cerr, const ProcessStartCalls& calls = {});

/// Called by the service's constructor as its last step; does nothing.
void ServiceStartupHook();

}  // namespace Brix::Service
