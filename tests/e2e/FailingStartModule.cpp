// A module whose start always fails, put in the server's module list as
// "Harvest" (right after the database module) by the end-to-end program
// hubcore-failing-start; it drives the server's start-failure path.
#include <memory>
#include <stdexcept>
#include <string>

#include "kernel/interfaces/ModuleFactory.h"
#include "kernel/module/CommonModule.h"

extern Brix::Common::Kernel::ModuleFactory HarvestModuleCreator;

namespace
{

class CFailingStartModule : public Brix::Common::Module::CCommonModule
{
public:
    ~CFailingStartModule() override { Stop(true); }
    std::string GetName() const override { return "CFailingStartModule"; }

protected:
    void OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr&) override {}
    void OnStart() override { throw std::runtime_error("The failing module refuses to start"); }
};

Brix::Common::Kernel::IModulePtr CreateFailingStartModule()
{
    return std::make_shared<CFailingStartModule>();
}

[[maybe_unused]] const bool g_registered = (HarvestModuleCreator = &CreateFailingStartModule, true);

}  // namespace
