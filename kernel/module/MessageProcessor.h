#pragma once

#include <memory>

namespace Brix::Common::Kernel
{
class IMessage;
}

namespace Brix::Common::Module
{

/// Handles the messages of one module inbox, one at a time, on the inbox's
/// thread. A failure that escapes is logged by the thread, which goes on.
class IMessageProcessor
{
public:
    virtual ~IMessageProcessor() = default;

    virtual void ProcessMessage(const std::shared_ptr<Kernel::IMessage>& message) = 0;
};

}  // namespace Brix::Common::Module
