// Request-and-reply round trips between two modules on a real bus, against
// the bus's own one-way send into a module inbox, in one run.

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>

#include "kernel/Bus.h"
#include "kernel/IdGenerator.h"
#include "kernel/ResourceCollection.h"
#include "kernel/interfaces/InstallConfiguration.h"
#include "kernel/interfaces/ServerConfiguration.h"
#include "kernel/module/CommonModule.h"
#include "kernel/module/FunctionCallMessageProcessor.h"
#include "kernel/module/ProcedureCall.h"
#include "kernel/module/SynchronousFunctionCall.h"
#include "kernel/module/security/UserContext.h"
#include "messages/base/Message.h"

namespace
{

using namespace Brix::Common;

constexpr Kernel::MessageType kRequestType = static_cast<Kernel::MessageType>(601);
constexpr Kernel::MessageType kResponseType = static_cast<Kernel::MessageType>(602);
constexpr Kernel::MessageType kNoticeType = static_cast<Kernel::MessageType>(603);

class CBenchRequest : public Message::CRequest
{
public:
    Kernel::MessageType GetType() const override { return kRequestType; }
    std::string GetTypeName() const override { return "BenchRequest"; }
    bool IsEqual(const Kernel::IMessage& other) const override { return other.GetType() == GetType(); }
};

class CBenchResponse : public Message::CResponse
{
public:
    static constexpr Kernel::MessageType GetClassType() { return kResponseType; }
    Kernel::MessageType GetType() const override { return kResponseType; }
    std::string GetTypeName() const override { return "BenchResponse"; }
    bool IsEqual(const Kernel::IMessage& other) const override { return other.GetType() == GetType(); }
};

class CBenchNotice : public Message::CMessage
{
public:
    Kernel::MessageType GetType() const override { return kNoticeType; }
    std::string GetTypeName() const override { return "BenchNotice"; }
    bool IsEqual(const Kernel::IMessage& other) const override { return other.GetType() == GetType(); }
};

class CInstallConfiguration : public Kernel::IInstallConfigurationResource
{
public:
    std::string GetProductLine() const override { return "Server"; }
    std::string GetProgramDataDirectory() const override { return "/tmp/"; }
    std::string GetProductName() const override { return "Telvane"; }
    std::string GetProductVersion() const override { return "13.1.0.0"; }
    std::string GetProductConfigurationDirectory() const override { return "/tmp/"; }
    std::string GetProgramLogsDirectory() const override { return "/tmp/"; }
    std::string GetTempDirectory() const override { return "/tmp/"; }
    std::string GetUserLogsDirectory() const override { return "/tmp/"; }
    std::string GetProgramLibraryDirectory() const override { return "/tmp/"; }
    std::string GetProgramVarnUpdatableModulesDirectory() const override { return "/tmp/Modules/"; }
    std::string GetCrashDumpsDirectory() const override { return "/tmp/"; }
    std::string GetProductInstanceID() const override { return "5e1b0c2a-9d3f-4b6e-8a71-0c4d2f6e8b90"; }
    std::string GetLocale() const override { return "en_US"; }
    std::string GetConfiguredLocale() const override { return "en-US"; }
    std::int32_t GetProductType() const override { return 3; }
    std::int32_t GetProductFlags() const override { return 0; }
    std::string GetMicroserviceUuid() const override { return GetProductInstanceID(); }
    Kernel::ResourceType GetResourceType() const override { return Kernel::ResourceType::InstallConfiguration; }
};

class CConfiguration : public Kernel::IConfigurationResource
{
public:
    Kernel::ResourceType GetResourceType() const override { return Kernel::ResourceType::ServerConfiguration; }
};

// Answers every request at once; counts the notices it takes.
class CResponderModule : public Module::CCommonModule
{
public:
    ~CResponderModule() override { Stop(true); }
    std::string GetName() const override { return "CResponderModule"; }
    std::atomic<std::uint64_t> notices{0};

protected:
    void OnInitialize(const Kernel::CResourceCollectionPtr&) override
    {
        auto processor = std::make_shared<Module::CFunctionCallMessageProcessor>();
        processor->AddFunctionCall(
            kRequestType,
            std::make_shared<Module::CSynchronousFunctionCall<CResponderModule, CBenchRequest, CBenchResponse>>(
                *this, [](const std::shared_ptr<CBenchRequest>&) { return std::make_shared<CBenchResponse>(); }));
        processor->AddFunctionCall(kNoticeType,
                                   std::make_shared<Module::CProcedureCall<CResponderModule, CBenchNotice>>(
                                       *this, [this](const std::shared_ptr<CBenchNotice>&) { ++notices; }));
        SubscribeWithProcessor(processor->GetMessageTypes(), processor);
    }
};

class CRequesterModule : public Module::CCommonModule
{
public:
    ~CRequesterModule() override { Stop(true); }
    std::string GetName() const override { return "CRequesterModule"; }

protected:
    void OnInitialize(const Kernel::CResourceCollectionPtr&) override
    {
        std::vector<Kernel::MessageType> responses = {kResponseType};
        SubscribeMessages(responses);
    }
};

struct Fixture
{
    Fixture()
    {
        collection->AddResource(bus, false);
        collection->AddResource(std::make_shared<Brix::Kernel::Common::CIdGenerator>(), false);
        collection->AddResource(std::make_shared<CInstallConfiguration>(), false);
        collection->AddResource(std::make_shared<CConfiguration>(), false);
        requester.Initialize(collection);
        responder.Initialize(collection);
        requester.Start();
        responder.Start();
    }

    std::shared_ptr<Library::Service::CResourceCollection> collection =
        std::make_shared<Library::Service::CResourceCollection>();
    std::shared_ptr<Brix::Kernel::Common::CBus> bus = std::make_shared<Brix::Kernel::Common::CBus>();
    CRequesterModule requester;
    CResponderModule responder;
};

// One request and its response between two modules: the responder's inbox
// thread runs the handler and, while the requester runs with an empty reply
// queue, hands the response straight to the waiting caller.
void BM_RequestReplyRoundTrip(benchmark::State& state)
{
    Fixture fixture;
    for (auto _ : state)
    {
        auto response = fixture.requester.SendRequest(std::make_shared<CBenchRequest>(), 5);
        benchmark::DoNotOptimize(response);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RequestReplyRoundTrip)->UseRealTime();

// The bus's one-way send of a notice into the responder's inbox, which its
// thread drains meanwhile.
void BM_BusOneWaySend(benchmark::State& state)
{
    Fixture fixture;
    const auto context = Security::CUserContext::GetCurrent();
    for (auto _ : state)
    {
        fixture.bus->SendMessage(std::make_shared<CBenchNotice>(), context);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BusOneWaySend)->UseRealTime();

}  // namespace
