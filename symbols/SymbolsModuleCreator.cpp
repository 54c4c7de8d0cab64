// The factory of the symbols module, assigned while the program starts; the
// kernel's module list pairs it with the name "Symbols".
#include "kernel/interfaces/ModuleFactory.h"
#include "symbols/SymbolsModule.h"

extern Brix::Common::Kernel::ModuleFactory SymbolsModuleCreator;

namespace
{

Brix::Common::Kernel::IModulePtr CreateSymbolsModule()
{
    return std::make_shared<Brix::Symbols::Server::CSymbolsModule>();
}

[[maybe_unused]] const bool g_registered = (SymbolsModuleCreator = &CreateSymbolsModule, true);

}  // namespace
