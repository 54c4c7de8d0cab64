#pragma once

#include <memory>
#include <vector>

#include "messages/base/MessageType.h"

namespace Brix::Common::Kernel
{
class IMessage;
}

namespace Brix::Common::Module
{

/// A receiver of routed messages (see CRoutingProcessor).
class IMessageConsumer
{
public:
    virtual ~IMessageConsumer() = default;

    /// The bus message types this consumer wants; read when it is added to or
    /// removed from a routing table.
    virtual std::vector<Kernel::MessageType> GetMessageTypes() const = 0;
    virtual void Consume(const std::shared_ptr<Kernel::IMessage>& message) = 0;
};

}  // namespace Brix::Common::Module
