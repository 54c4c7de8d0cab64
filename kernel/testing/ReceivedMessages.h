#pragma once
// The messages a test module has received, kept in order for the test to
// read from its own thread.
#include <memory>
#include <mutex>
#include <vector>

#include "kernel/interfaces/Bus.h"

namespace Brix::Testing
{

/// Thread-safe list of received messages.
class CReceivedMessages
{
public:
    using MessagePtr = std::shared_ptr<Brix::Common::Kernel::IMessage>;

    void Keep(const MessagePtr& message)
    {
        std::lock_guard lock(m_mutex);
        m_received.push_back(message);
    }
    /// The messages of `type` received so far, in order.
    std::vector<MessagePtr> Of(Brix::Common::Kernel::MessageType type) const
    {
        std::lock_guard lock(m_mutex);
        std::vector<MessagePtr> matching;
        for (const auto& message : m_received)
        {
            if (message->GetType() == type)
                matching.push_back(message);
        }
        return matching;
    }
    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_received.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<MessagePtr> m_received;
};

}  // namespace Brix::Testing
