// The factory of the translator module, assigned while the program starts;
// the kernel's module list pairs it with the name "Translator".
#include "kernel/interfaces/ModuleFactory.h"
#include "modules/translator/TranslatorModule.h"

extern Brix::Common::Kernel::ModuleFactory TranslatorModuleCreator;

namespace
{

Brix::Common::Kernel::IModulePtr CreateTranslatorModule()
{
    return std::make_shared<Brix::Translator::Server::CTranslatorModule>();
}

[[maybe_unused]] const bool g_registered = (TranslatorModuleCreator = &CreateTranslatorModule, true);

}  // namespace
