/*
 * Keeps the consumers indexed by message type, so that dispatch is one map lookup followed by a
 * call to each consumer in the set found.
 */
#include "kernel/module/RoutingProcessor.h"

#include "messages/base/IMessage.h"

namespace Brix::Common::Module
{

void CRoutingProcessor::ProcessMessage(const std::shared_ptr<Kernel::IMessage>& message)
{
    const auto found = m_consumersByType.find(message->GetType());
    if (found == m_consumersByType.end())
    {
        return;
    }
    // A consumer that throws ends the loop, and those after it do not get the message.
    for (const auto& consumer : found->second)
    {
        consumer->Consume(message);
    }
}

void CRoutingProcessor::AddConsumer(const std::shared_ptr<IMessageConsumer>& consumer)
{
    m_consumers.insert(consumer);
    for (const auto type : consumer->GetMessageTypes())
    {
        m_consumersByType[type].insert(consumer);
    }
}

void CRoutingProcessor::RemoveConsumer(const std::shared_ptr<IMessageConsumer>& consumer)
{
    if (m_consumers.find(consumer) == m_consumers.end())
    {
        return;
    }
    // The consumer must report the same types as when it was added, or entries for the others stay
    // behind.
    for (const auto type : consumer->GetMessageTypes())
    {
        const auto found = m_consumersByType.find(type);
        if (found != m_consumersByType.end())
        {
            found->second.erase(consumer);
        }
    }
    m_consumers.erase(consumer);
}

}  // namespace Brix::Common::Module
