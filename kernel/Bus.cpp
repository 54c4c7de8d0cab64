/*
 * Routes a message to the subscribers of its type and reports whether their queues are empty. A
 * type gets its table entry with its first subscriber, so sending a type without an entry is an
 * error.
 */
#include "kernel/Bus.h"

#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <string>

namespace Brix::Kernel::Common
{

void CBus::SendMessage(const IMessagePtr& message, const CUserContextPtr& userContext)
{
    if (!message)
    {
        throw std::invalid_argument("A null message cannot be sent on the bus");
    }
    // Held during the whole delivery, so Deliver must not call Subscribe on this thread: the
    // exclusive lock would wait forever for this shared one.
    std::shared_lock lock(m_lock);
    const MessageType type = message->GetType();
    const auto found = m_subscriptions.find(type);
    if (found == m_subscriptions.end())
    {
        // The table is no longer needed, so the error text is built without holding up writers.
        lock.unlock();
        throw std::runtime_error("No module is subscribed for message " + message->GetTypeName() + " (" +
                                 std::to_string(static_cast<std::int32_t>(type)) + ")");
    }
    for (const auto& subscriber : found->second)
    {
        subscriber->Deliver(message, userContext);
    }
}

void CBus::Subscribe(const ISubscriberPtr& subscriber, MessageType type)
{
    if (!subscriber)
    {
        throw std::invalid_argument("A null subscriber cannot subscribe on the bus");
    }
    std::unique_lock lock(m_lock);
    // The set compares owners, so subscribing the same object twice for a type still delivers each
    // message to it once.
    m_subscriptions[type].insert(subscriber);
}

bool CBus::IsSubscribed(const IMessagePtr& message) const
{
    return message && m_subscriptions.find(message->GetType()) != m_subscriptions.end();
}

bool CBus::AreQueuesEmpty() const
{
    std::shared_lock lock(m_lock);
    for (const auto& [type, subscribers] : m_subscriptions)
    {
        for (const auto& subscriber : subscribers)
        {
            if (!subscriber->IsEmpty())
            {
                return false;
            }
        }
    }
    return true;
}

}  // namespace Brix::Kernel::Common
