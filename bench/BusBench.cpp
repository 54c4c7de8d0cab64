// The bus's cost of handing one message to a subscriber's inbox, against the
// plainest hand-off between two threads: a mutex-guarded queue with a
// condition variable. Both sides are measured end to end: the sender pushes,
// a consumer thread takes every message off again.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "kernel/Bus.h"
#include "messages/base/Message.h"

namespace
{

using Brix::Common::Kernel::CUserContextPtr;
using Brix::Common::Kernel::IMessagePtr;
using Brix::Common::Kernel::MessageType;

class CBenchMessage : public Brix::Common::Message::CMessage
{
public:
    MessageType GetType() const override { return static_cast<MessageType>(500); }
    std::string GetTypeName() const override { return "BenchMessage"; }
    bool IsEqual(const Brix::Common::Kernel::IMessage& other) const override { return other.GetType() == GetType(); }
};

// A queue with one consumer thread, as a module inbox has.
class CQueue
{
public:
    CQueue()
        : m_consumer(
              [this]
              {
                  std::unique_lock lock(m_mutex);
                  while (true)
                  {
                      m_ready.wait(lock, [this] { return m_stop || !m_queue.empty(); });
                      if (m_queue.empty())
                      {
                          return;
                      }
                      m_queue.pop_front();
                      ++m_taken;
                  }
              })
    {
    }
    ~CQueue()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_ready.notify_one();
        m_consumer.join();
    }
    void Push(const IMessagePtr& message, const CUserContextPtr& context)
    {
        {
            std::lock_guard lock(m_mutex);
            m_queue.emplace_back(message, context);
        }
        m_ready.notify_one();
    }
    void Drain()
    {
        while (true)
        {
            std::lock_guard lock(m_mutex);
            if (m_queue.empty())
            {
                return;
            }
        }
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::pair<IMessagePtr, CUserContextPtr>> m_queue;
    bool m_stop = false;
    std::uint64_t m_taken = 0;
    std::thread m_consumer;
};

class CQueueSubscriber : public Brix::Common::Kernel::ISubscriber
{
public:
    void Deliver(const IMessagePtr& message, const CUserContextPtr& context) override { m_queue.Push(message, context); }
    bool IsEmpty() const override { return true; }
    void ForEach(const Visitor&) const override {}
    void Drain() { m_queue.Drain(); }

private:
    CQueue m_queue;
};

void PlainQueueHandOff(benchmark::State& state)
{
    CQueue queue;
    const IMessagePtr message = std::make_shared<CBenchMessage>();
    for (auto _ : state)
    {
        queue.Push(message, nullptr);
    }
    queue.Drain();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PlainQueueHandOff)->UseRealTime();

// One sender, `range(0)` subscribers of the message's type, each with its own
// consumer thread.
void BusSendToSubscribers(benchmark::State& state)
{
    Brix::Kernel::Common::CBus bus;
    std::vector<std::shared_ptr<CQueueSubscriber>> subscribers;
    for (int i = 0; i < state.range(0); ++i)
    {
        subscribers.push_back(std::make_shared<CQueueSubscriber>());
        bus.Subscribe(subscribers.back(), static_cast<MessageType>(500));
    }
    const IMessagePtr message = std::make_shared<CBenchMessage>();
    for (auto _ : state)
    {
        bus.SendMessage(message, nullptr);
    }
    for (auto& subscriber : subscribers)
    {
        subscriber->Drain();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BusSendToSubscribers)->Arg(1)->Arg(10)->UseRealTime();

// Four senders at once on the shared lock, one subscriber.
void BusConcurrentSenders(benchmark::State& state)
{
    static Brix::Kernel::Common::CBus* bus = nullptr;
    static std::shared_ptr<CQueueSubscriber> subscriber;
    if (state.thread_index() == 0)
    {
        bus = new Brix::Kernel::Common::CBus();
        subscriber = std::make_shared<CQueueSubscriber>();
        bus->Subscribe(subscriber, static_cast<MessageType>(500));
    }
    const IMessagePtr message = std::make_shared<CBenchMessage>();
    for (auto _ : state)
    {
        bus->SendMessage(message, nullptr);
    }
    if (state.thread_index() == 0)
    {
        subscriber->Drain();
        delete bus;
        subscriber.reset();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BusConcurrentSenders)->Threads(4)->UseRealTime();

}  // namespace
