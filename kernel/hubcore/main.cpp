#include <cstdlib>
#include <memory>

#include "infrastructure/crashdump/CrashDumpHandler.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "kernel/hubcore/ProcessStart.h"
#include "kernel/hubcore/Service.h"

namespace
{

// The shared libraries' static initialisation (the schema library registers
// every descriptor) runs before main and takes a while; a termination request
// sent meanwhile must wait for the service, not kill the process. Entries of
// the program's pre-initialisation array run before any library's. Nothing
// can be reported this early; the preparation in main blocks the signals
// again and reports a failure.
void BlockTerminationSignalsBeforeLibraries(int, char**, char**)
{
    Brix::Service::BlockTerminationSignals();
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
    Brix::Service::PrepareProcessStart();

    int result = 0;
    {
        Brix::Service::CService service(crashDumpHandler);
        result = service.run(argc, argv);
        Brix::Common::TraceLog::LoggersModuleState::ReinitializeSharedData();
    }
    return result;
}
