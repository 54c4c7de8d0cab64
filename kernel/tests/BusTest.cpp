/*
 * Exercises the message bus through its public calls: subscribing by message type, sending, and
 * asking whether anything is still queued. Each test gets a fresh bus from the fixture, attaches
 * subscribers that record what is delivered to them, and compares the recorded lists with what was
 * sent. The assertions read those lists straight after SendMessage returns, without waiting, so
 * they rely on delivery taking place inside the sending call.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "kernel/Bus.h"
#include "kernel/ResourceCollection.h"
#include "kernel/testing/TestMessages.h"

using namespace Brix::Kernel::Common;
using namespace Brix::Testing;
using Brix::Common::Kernel::IMessagePtr;
using testing::ElementsAre;
using testing::ThrowsMessage;

namespace
{

class BusTest : public testing::Test
{
protected:
    IMessagePtr Message(int type) { return std::make_shared<CTestMessage>(Type(type)); }

    CBus m_bus;
    // The bus never looks into a user context, it only passes the pointer
    // on; a distinct pointer value (never dereferenced) shows that it passes
    // the very same one.
    std::shared_ptr<int> m_contextOwner = std::make_shared<int>(0);
    // The aliasing constructor shares ownership with m_contextOwner but stores the cast pointer,
    // so the last release frees an int and not a user context. Members initialise in declaration
    // order, so m_contextOwner has to stay above this one.
    Brix::Common::Kernel::CUserContextPtr m_context{
        m_contextOwner, reinterpret_cast<Brix::Common::Security::CUserContext*>(m_contextOwner.get())};
};

}  // namespace

TEST_F(BusTest, UnsubscribedTypeFailsWithItsNameAndNumberAndReachesNobody)
{
    auto other = std::make_shared<CRecordingSubscriber>();
    m_bus.Subscribe(other, Type(5));

    EXPECT_THAT([&] { m_bus.SendMessage(Message(42), m_context); },
                ThrowsMessage<std::runtime_error>("No module is subscribed for message TestMessage (42)"));
    EXPECT_TRUE(other->IsEmpty());

    // The bus stays usable afterwards.
    m_bus.SendMessage(Message(5), m_context);
    EXPECT_EQ(other->Messages().size(), 1u);
}

TEST_F(BusTest, EverySubscriberOfTheTypeGetsTheSameMessageAndContext)
{
    auto first = std::make_shared<CRecordingSubscriber>();
    auto second = std::make_shared<CRecordingSubscriber>();
    auto unrelated = std::make_shared<CRecordingSubscriber>();
    m_bus.Subscribe(first, Type(7));
    m_bus.Subscribe(second, Type(7));
    m_bus.Subscribe(unrelated, Type(8));

    const auto message = Message(7);
    m_bus.SendMessage(message, m_context);

    // Shared pointers compare by address, so this demands the very object that was sent; an equal
    // copy would fail.
    EXPECT_THAT(first->Messages(), ElementsAre(message));
    EXPECT_THAT(second->Messages(), ElementsAre(message));
    EXPECT_THAT(first->Contexts(), ElementsAre(m_context));
    EXPECT_TRUE(unrelated->IsEmpty());
}

TEST_F(BusTest, DuplicateAndMultiTypeSubscriptionsDeliverOnce)
{
    auto subscriber = std::make_shared<CRecordingSubscriber>();
    m_bus.Subscribe(subscriber, Type(5));
    m_bus.Subscribe(subscriber, Type(5));
    m_bus.Subscribe(subscriber, Type(7));

    // If the repeated subscription to type 5 counted twice, this single send would record two
    // messages instead of one.
    m_bus.SendMessage(Message(5), m_context);
    EXPECT_EQ(subscriber->Messages().size(), 1u);
    m_bus.SendMessage(Message(7), m_context);
    EXPECT_EQ(subscriber->Messages().size(), 2u);
}

TEST_F(BusTest, MessagesFromOneSenderArriveInOrder)
{
    auto subscriber = std::make_shared<CRecordingSubscriber>();
    m_bus.Subscribe(subscriber, Type(5));
    std::vector<IMessagePtr> sent;
    for (int i = 0; i < 50; ++i)
    {
        sent.push_back(Message(5));
        m_bus.SendMessage(sent.back(), m_context);
    }
    // Compares 50 pointers position by position, so a lost, repeated or swapped message fails the
    // test.
    EXPECT_EQ(subscriber->Messages(), sent);
}

TEST_F(BusTest, IsSubscribedLooksAtTheTypeOnly)
{
    EXPECT_FALSE(m_bus.IsSubscribed(Message(5)));
    m_bus.Subscribe(std::make_shared<CRecordingSubscriber>(), Type(5));
    EXPECT_TRUE(m_bus.IsSubscribed(Message(5)));
    EXPECT_FALSE(m_bus.IsSubscribed(Message(6)));
}

TEST_F(BusTest, AreQueuesEmptySeesAnyQueuedMessage)
{
    EXPECT_TRUE(m_bus.AreQueuesEmpty());
    auto first = std::make_shared<CRecordingSubscriber>();
    auto second = std::make_shared<CRecordingSubscriber>();
    m_bus.Subscribe(first, Type(1));
    m_bus.Subscribe(second, Type(900));
    EXPECT_TRUE(m_bus.AreQueuesEmpty());

    // Type 900 goes to the second subscriber alone. The first inbox stays empty, so a check that
    // stopped at the first subscriber would wrongly answer true.
    m_bus.SendMessage(Message(900), m_context);
    EXPECT_FALSE(m_bus.AreQueuesEmpty());
    second->Clear();
    EXPECT_TRUE(m_bus.AreQueuesEmpty());
}

TEST_F(BusTest, FailingDeliveryStopsTheWalkAndPropagates)
{
    class CFailingSubscriber : public CRecordingSubscriber
    {
    public:
        void Deliver(const IMessagePtr&, const Brix::Common::Kernel::CUserContextPtr&) override
        {
            throw std::runtime_error("inbox broken");
        }
    };
    m_bus.Subscribe(std::make_shared<CFailingSubscriber>(), Type(5));
    EXPECT_THAT([&] { m_bus.SendMessage(Message(5), m_context); },
                ThrowsMessage<std::runtime_error>("inbox broken"));
    // The lock was released: subscribing still works.
    m_bus.Subscribe(std::make_shared<CRecordingSubscriber>(), Type(6));
}

TEST_F(BusTest, ConcurrentSendersAndSubscribersLoseNothing)
{
    auto subscriber = std::make_shared<CRecordingSubscriber>();
    m_bus.Subscribe(subscriber, Type(5));
    constexpr int kSenders = 4;
    constexpr int kPerSender = 2000;
    std::vector<std::thread> threads;
    for (int s = 0; s < kSenders; ++s)
    {
        // The threads use the fixture's bus, so they must be joined before the test body ends;
        // destroying a std::thread that is still joinable would also terminate the program.
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < kPerSender; ++i)
                {
                    m_bus.SendMessage(Message(5), m_context);
                }
            });
    }
    std::vector<std::shared_ptr<CRecordingSubscriber>> late;
    // Adds types 1000 to 1049 while the senders are looking up type 5, so subscribing and sending
    // meet on the bus at the same time.
    for (int i = 0; i < 50; ++i)
    {
        late.push_back(std::make_shared<CRecordingSubscriber>());
        m_bus.Subscribe(late.back(), Type(1000 + i));
    }
    for (auto& thread : threads)
    {
        thread.join();
    }
    // 4 senders times 2000 messages make 8000. Reading the count after the joins makes it final.
    EXPECT_EQ(subscriber->Messages().size(), static_cast<size_t>(kSenders * kPerSender));
    for (int i = 0; i < 50; ++i)
    {
        EXPECT_TRUE(m_bus.IsSubscribed(Message(1000 + i)));
    }
}

TEST_F(BusTest, IsTheBusResource)
{
    EXPECT_EQ(m_bus.GetResourceType(), Brix::Common::Kernel::ResourceType::Bus);
    EXPECT_FALSE(m_bus.IsExternal());
    // Registers a second bus because the collection takes a shared pointer, while the fixture's
    // bus is a plain member.
    auto collection = std::make_shared<Brix::Common::Library::Service::CResourceCollection>();
    collection->AddResource(std::make_shared<CBus>(), false);
    EXPECT_NO_THROW(collection->GetResourceAs<Brix::Common::Kernel::IBusResource>(
        Brix::Common::Kernel::ResourceType::Bus));
}
