#include <malloc.h>
#include <signal.h>

#include <cstdlib>
#include <memory>

#include "infrastructure/crashdump/CrashDumpHandler.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "kernel/hubcore/Service.h"

namespace
{

// Only the service's wait takes the termination signals; every thread
// created later inherits this mask, and SIGUSR1 stays pending unused.
void BlockTerminationSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGQUIT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

// The shared libraries' static initialisation (the schema library registers
// every descriptor) runs before main and takes a while; a termination request
// sent meanwhile must wait for the service, not kill the process. Entries of
// the program's pre-initialisation array run before any library's.
void BlockTerminationSignalsBeforeLibraries(int, char**, char**)
{
    BlockTerminationSignals();
}
[[gnu::section(".preinit_array"),
  gnu::used]] void (*const g_blockTerminationSignals)(int, char**,
                                                      char**) = &BlockTerminationSignalsBeforeLibraries;

// The process's one crash-dump handler, chosen before anything else runs.
std::shared_ptr<Products::Common::Brix::CrashDump::ICrashDumpHandler> ProcessCrashDumpHandler()
{
    static const std::shared_ptr<Products::Common::Brix::CrashDump::ICrashDumpHandler> handler =
        std::getenv("BRIX_DISABLE_CRASHDUMP") != nullptr
            ? std::shared_ptr<Products::Common::Brix::CrashDump::ICrashDumpHandler>(
                  std::make_shared<Products::Common::Brix::CrashDump::CDummyCrashDumpHandler>())
            : std::make_shared<Products::Common::Brix::CrashDump::CCrashDumpHandler>();
    return handler;
}

}  // namespace

int main(int argc, char** argv)
{
    auto* crashDumpHandler = ProcessCrashDumpHandler().get();
    mallopt(M_ARENA_MAX, 1);

    BlockTerminationSignals();

    int result = 0;
    {
        Brix::Service::CService service(crashDumpHandler);
        result = service.run(argc, argv);
        Brix::Common::TraceLog::LoggersModuleState::ReinitializeSharedData();
    }
    return result;
}
