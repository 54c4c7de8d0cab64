#pragma once

#include <memory>

namespace Brix::Common::Module
{

class IMessageConsumer;

/// Registration of consumers with a routing processor. Not locked: consumers
/// are added or removed only while no message is routed, for example while the
/// module initialises or on the processor's own thread.
class IMessageRoutingTable
{
public:
    virtual ~IMessageRoutingTable() = default;

    virtual void AddConsumer(const std::shared_ptr<IMessageConsumer>& consumer) = 0;
    virtual void RemoveConsumer(const std::shared_ptr<IMessageConsumer>& consumer) = 0;
};

}  // namespace Brix::Common::Module
