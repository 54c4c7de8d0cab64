#include <malloc.h>
#include <signal.h>

#include <cstdlib>
#include <memory>

#include "infrastructure/logging/LoggersModuleState.h"
#include "kernel/crashdump/CrashDumpHandler.h"
#include "kernel/hubcore/Service.h"

namespace
{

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

    // Only the service's wait takes the termination signals; every thread
    // created later inherits this mask, and SIGUSR1 stays pending unused.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGQUIT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    int result = 0;
    {
        Brix::Service::CService service(crashDumpHandler);
        result = service.run(argc, argv);
        Brix::Common::TraceLog::LoggersModuleState::ReinitializeSharedData();
    }
    return result;
}
