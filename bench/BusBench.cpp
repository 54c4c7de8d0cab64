// The bus's fan-out of one message to its subscribers, measured three ways
// in one run: into subscribers that drop the message at once (the bus's own
// cost per subscriber), into real module inboxes each drained by its own
// consumer thread (what a send costs the sender in the server), and the same
// inbox fed directly without the bus. The fan-out width is the benchmark's
// argument: 1 and BRIX_BENCH_SUBSCRIBERS (10 unless set).
#include <benchmark/benchmark.h>

#include <atomic>
#include <boost/thread/thread.hpp>
#include <cstdlib>
#include <memory>
#include <vector>

#include "kernel/Bus.h"
#include "kernel/module/Subscriber.h"
#include "messages/base/Message.h"

namespace
{

using Brix::Common::Kernel::CUserContextPtr;
using Brix::Common::Kernel::IMessagePtr;
using Brix::Common::Kernel::MessageType;

constexpr MessageType kBenchType = static_cast<MessageType>(500);

class CBenchMessage : public Brix::Common::Message::CMessage
{
public:
    MessageType GetType() const override { return kBenchType; }
    std::string GetTypeName() const override { return "BenchMessage"; }
    bool IsEqual(const Brix::Common::Kernel::IMessage& other) const override
    {
        return other.GetType() == GetType();
    }
};

// Takes every message and drops it on the sender's thread.
class CDroppingSubscriber : public Brix::Common::Kernel::ISubscriber
{
public:
    void Deliver(const IMessagePtr& message, const CUserContextPtr&) override
    {
        benchmark::DoNotOptimize(message);
    }
    bool IsEmpty() const override { return true; }
    void ForEach(const Visitor&) const override {}
};

// A module inbox (a plain consumer queue) with the thread that drains it.
class CDrainedInbox
{
public:
    CDrainedInbox()
        : inbox(std::make_shared<Brix::Common::Module::CSubscriber>("BenchInbox", nullptr)),
          m_consumer(
              [this]
              {
                  IMessagePtr message;
                  CUserContextPtr context;
                  while (inbox->TakeMessage(message, context))
                  {
                      message.reset();
                      taken.fetch_add(1, std::memory_order_relaxed);
                  }
              })
    {
    }
    ~CDrainedInbox()
    {
        m_consumer.interrupt();
        m_consumer.join();
    }
    // Waits until the consumer has taken `count` messages.
    void WaitFor(std::uint64_t count) const
    {
        while (taken.load(std::memory_order_relaxed) < count)
        {
            boost::this_thread::yield();
        }
    }

    std::shared_ptr<Brix::Common::Module::CSubscriber> inbox;
    std::atomic<std::uint64_t> taken{0};

private:
    boost::thread m_consumer;
};

int WideFanOut()
{
    const char* text = std::getenv("BRIX_BENCH_SUBSCRIBERS");
    const int width = text != nullptr ? std::atoi(text) : 0;
    return width > 0 ? width : 10;
}

void FanOutWidths(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(1)->Arg(WideFanOut())->UseRealTime();
}

// The bus alone: the lookup and one virtual call per subscriber.
void BusSendToDroppingSubscribers(benchmark::State& state)
{
    Brix::Kernel::Common::CBus bus;
    for (int i = 0; i < state.range(0); ++i)
    {
        bus.Subscribe(std::make_shared<CDroppingSubscriber>(), kBenchType);
    }
    const IMessagePtr message = std::make_shared<CBenchMessage>();
    for (auto _ : state)
    {
        bus.SendMessage(message, nullptr);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BusSendToDroppingSubscribers)->Apply(FanOutWidths);

// The bus into `range(0)` module inboxes, each drained by its own thread.
// The time is the sender's; every inbox is drained before the next run.
void BusSendToInboxes(benchmark::State& state)
{
    Brix::Kernel::Common::CBus bus;
    std::vector<std::unique_ptr<CDrainedInbox>> inboxes;
    for (int i = 0; i < state.range(0); ++i)
    {
        inboxes.push_back(std::make_unique<CDrainedInbox>());
        bus.Subscribe(inboxes.back()->inbox, kBenchType);
    }
    const IMessagePtr message = std::make_shared<CBenchMessage>();
    for (auto _ : state)
    {
        bus.SendMessage(message, nullptr);
    }
    for (const auto& inbox : inboxes)
    {
        inbox->WaitFor(state.iterations());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BusSendToInboxes)->Apply(FanOutWidths);

// The same inboxes fed by direct delivery, without the bus.
void DirectDeliveryToInboxes(benchmark::State& state)
{
    std::vector<std::unique_ptr<CDrainedInbox>> inboxes;
    for (int i = 0; i < state.range(0); ++i)
    {
        inboxes.push_back(std::make_unique<CDrainedInbox>());
    }
    const IMessagePtr message = std::make_shared<CBenchMessage>();
    for (auto _ : state)
    {
        for (const auto& inbox : inboxes)
        {
            inbox->inbox->Deliver(message, nullptr);
        }
    }
    for (const auto& inbox : inboxes)
    {
        inbox->WaitFor(state.iterations());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(DirectDeliveryToInboxes)->Apply(FanOutWidths);

// Four senders at once on the shared lock, one inbox.
void BusConcurrentSenders(benchmark::State& state)
{
    static Brix::Kernel::Common::CBus* bus = nullptr;
    static CDrainedInbox* inbox = nullptr;
    if (state.thread_index() == 0)
    {
        bus = new Brix::Kernel::Common::CBus();
        inbox = new CDrainedInbox();
        bus->Subscribe(inbox->inbox, kBenchType);
    }
    const IMessagePtr message = std::make_shared<CBenchMessage>();
    for (auto _ : state)
    {
        bus->SendMessage(message, nullptr);
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0)
    {
        delete bus;
        delete inbox;
    }
}
BENCHMARK(BusConcurrentSenders)->Threads(4)->UseRealTime();

}  // namespace
