// Request-and-reply round trips between two modules on a real bus, against a
// bare ping-pong between two threads that wait the way the module library
// does, and the bus's own one-way send into a module inbox, in one run. The
// round trip's counter "vs_bare" is its time per trip divided by the bare
// ping-pong's: what the module library adds to the hand-offs themselves.

#include <benchmark/benchmark.h>

#include <atomic>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "kernel/Bus.h"
#include "kernel/IdGenerator.h"
#include "kernel/ResourceCollection.h"
#include "kernel/module/CommonModule.h"
#include "kernel/module/FunctionCallMessageProcessor.h"
#include "kernel/module/ProcedureCall.h"
#include "kernel/module/SpinWait.h"
#include "kernel/module/SynchronousFunctionCall.h"
#include "kernel/module/security/UserContext.h"
#include "kernel/testing/TestConfiguration.h"
#include "kernel/testing/TestInstallConfiguration.h"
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
            std::make_shared<
                Module::CSynchronousFunctionCall<CResponderModule, CBenchRequest, CBenchResponse>>(
                *this,
                [](const std::shared_ptr<CBenchRequest>&) { return std::make_shared<CBenchResponse>(); }));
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
        collection->AddResource(std::make_shared<Brix::Testing::CTestInstallConfiguration>(), false);
        collection->AddResource(std::make_shared<Brix::Testing::CTestConfiguration>(), false);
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

// One direction of the bare ping-pong: the waiting side polls for a moment
// (Module::SpinUntil, as a module inbox and a waiting requester do) and then
// blocks; the posting side signals only a blocked waiter.
class CHandOff
{
public:
    void Post()
    {
        boost::lock_guard<boost::mutex> lock(m_mutex);
        m_posted.fetch_add(1, std::memory_order_release);
        if (m_waiting)
        {
            m_condition.notify_one();
        }
    }
    // Waits until more than `seen` posts happened; answers the new count.
    std::uint64_t Wait(std::uint64_t seen)
    {
        if (!Module::SpinUntil([&] { return m_posted.load(std::memory_order_acquire) != seen; }))
        {
            boost::unique_lock<boost::mutex> lock(m_mutex);
            m_waiting = true;
            while (m_posted.load(std::memory_order_acquire) == seen)
            {
                m_condition.wait(lock);
            }
            m_waiting = false;
        }
        return m_posted.load(std::memory_order_acquire);
    }

private:
    boost::mutex m_mutex;
    boost::condition_variable m_condition;
    bool m_waiting = false;
    std::atomic<std::uint64_t> m_posted{0};
};

double g_bareSecondsPerTrip = 0;

// Two threads passing the turn back and forth, with nothing else: the floor
// under any request and reply between two threads.
void BM_BarePingPong(benchmark::State& state)
{
    CHandOff ping;
    CHandOff pong;
    std::atomic<bool> done{false};
    std::thread partner(
        [&]
        {
            std::uint64_t seen = 0;
            while (true)
            {
                seen = ping.Wait(seen);
                if (done.load(std::memory_order_acquire))
                {
                    return;
                }
                pong.Post();
            }
        });
    std::uint64_t answered = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        ping.Post();
        answered = pong.Wait(answered);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    done.store(true, std::memory_order_release);
    ping.Post();
    partner.join();
    g_bareSecondsPerTrip = elapsed.count() / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BarePingPong)->UseRealTime();

// One request and its response between two modules: the responder's inbox
// thread runs the handler and, while the requester runs with an empty reply
// queue, hands the response straight to the waiting caller.
void BM_RequestReplyRoundTrip(benchmark::State& state)
{
    Fixture fixture;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        auto response = fixture.requester.SendRequest(std::make_shared<CBenchRequest>(), 5);
        benchmark::DoNotOptimize(response);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    state.SetItemsProcessed(state.iterations());
    if (g_bareSecondsPerTrip > 0)
    {
        state.counters["vs_bare"] =
            elapsed.count() / static_cast<double>(state.iterations()) / g_bareSecondsPerTrip;
    }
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
