// A stand-in for the log intake, which this server does not run yet: put in
// the server's module list as "Harvest" by the end-to-end program
// hubcore-with-log-intake, it takes the event records that the modules post
// (an enrolled computer's, for one) and drops them, so that the posts find
// their subscriber as they do in a full server.
#include <memory>
#include <string>

#include "kernel/interfaces/ModuleFactory.h"
#include "kernel/module/CommonModule.h"
#include "kernel/module/MessageProcessor.h"
#include "messages/logs/EventLogReceived.h"

extern Brix::Common::Kernel::ModuleFactory HarvestModuleCreator;

namespace
{

class CDroppingProcessor : public Brix::Common::Module::IMessageProcessor
{
public:
    void ProcessMessage(const std::shared_ptr<Brix::Common::Kernel::IMessage>&) override {}
};

class CLogIntakeStandIn : public Brix::Common::Module::CCommonModule
{
public:
    ~CLogIntakeStandIn() override { Stop(true); }
    std::string GetName() const override { return "CLogIntakeStandIn"; }

protected:
    void OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr&) override
    {
        SubscribeWithProcessor({Brix::Common::Message::Logs::CEventLogReceived::GetClassType()},
                               std::make_shared<CDroppingProcessor>());
    }
};

Brix::Common::Kernel::IModulePtr CreateLogIntakeStandIn()
{
    return std::make_shared<CLogIntakeStandIn>();
}

[[maybe_unused]] const bool g_registered = (HarvestModuleCreator = &CreateLogIntakeStandIn, true);

}  // namespace
