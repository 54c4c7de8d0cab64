/*
 * Declares a message processor that is its own routing table: consumers are added and removed
 * through one interface, and messages come in through the other.
 */
#pragma once

#include <map>
#include <memory>
#include <set>

#include "kernel/module/MessageConsumer.h"
#include "kernel/module/MessageProcessor.h"
#include "kernel/module/MessageRoutingTable.h"
#include "messages/base/MessageType.h"

namespace Brix::Common::Module
{

/// Fans each message out to every consumer registered for its type; a type
/// without consumers is ignored.
class CRoutingProcessor : public IMessageProcessor, public IMessageRoutingTable
{
public:
    ~CRoutingProcessor() override = default;

    void ProcessMessage(const std::shared_ptr<Kernel::IMessage>& message) override;
    void AddConsumer(const std::shared_ptr<IMessageConsumer>& consumer) override;
    void RemoveConsumer(const std::shared_ptr<IMessageConsumer>& consumer) override;

private:
    using ConsumerSet =
        std::set<std::shared_ptr<IMessageConsumer>, std::owner_less<std::shared_ptr<IMessageConsumer>>>;

    // Consumers are shared owners here, and owner_less compares ownership rather than address, so
    // adding the same consumer twice keeps one entry.
    std::map<Kernel::MessageType, ConsumerSet> m_consumersByType;
    // Every added consumer, even one that reports no types; RemoveConsumer uses it to ignore
    // strangers.
    ConsumerSet m_consumers;
};

class CDefaultRoutingProcessor : public CRoutingProcessor
{
public:
    ~CDefaultRoutingProcessor() override = default;
};

}  // namespace Brix::Common::Module
