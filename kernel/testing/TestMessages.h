/*
 * A message of freely chosen type and an inbox that records deliveries, for tests of message
 * routing. The bus side calls Deliver, and the test reads back copies from its own thread; one
 * mutex guards both lists.
 */
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "kernel/interfaces/Bus.h"
#include "messages/base/Message.h"

namespace Brix::Testing
{

/// A plain notice whose type number is chosen per object.
class CTestMessage : public Brix::Common::Message::CMessage
{
public:
    explicit CTestMessage(Brix::Common::Kernel::MessageType type) : m_type(type) {}
    Brix::Common::Kernel::MessageType GetType() const override { return m_type; }
    std::string GetTypeName() const override { return "TestMessage"; }
    bool IsEqual(const Brix::Common::Kernel::IMessage& other) const override
    {
        return other.GetType() == m_type;
    }

private:
    Brix::Common::Kernel::MessageType m_type;
};

/// An inbox that only records what it received.
class CRecordingSubscriber : public Brix::Common::Kernel::ISubscriber
{
public:
    void Deliver(const Brix::Common::Kernel::IMessagePtr& message,
                 const Brix::Common::Kernel::CUserContextPtr& userContext) override
    {
        // Message and user context are added under one lock, so entry i of one list belongs to
        // entry i of the other.
        std::lock_guard lock(m_mutex);
        m_messages.push_back(message);
        m_contexts.push_back(userContext);
    }
    bool IsEmpty() const override
    {
        std::lock_guard lock(m_mutex);
        return m_messages.empty();
    }
    void ForEach(const Visitor& visitor) const override
    {
        std::lock_guard lock(m_mutex);
        for (const auto& message : m_messages)
        {
            // The visitor runs with the mutex held, and std::mutex is not recursive: it must not
            // call back into this inbox.
            visitor(message);
        }
    }
    // Returns a copy, which later deliveries do not change. Contexts locks separately, so a
    // delivery between the two calls can make the second list longer.
    std::vector<Brix::Common::Kernel::IMessagePtr> Messages() const
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }
    std::vector<Brix::Common::Kernel::CUserContextPtr> Contexts() const
    {
        std::lock_guard lock(m_mutex);
        return m_contexts;
    }
    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_messages.clear();
        m_contexts.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Brix::Common::Kernel::IMessagePtr> m_messages;
    std::vector<Brix::Common::Kernel::CUserContextPtr> m_contexts;
};

// A plain cast without a range check, so tests can use numbers that have no named enumerator.
inline Brix::Common::Kernel::MessageType Type(int number)
{
    return static_cast<Brix::Common::Kernel::MessageType>(number);
}

}  // namespace Brix::Testing
