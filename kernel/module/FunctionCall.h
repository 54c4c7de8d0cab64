#pragma once

#include <memory>

namespace Brix::Common::Kernel
{
class IMessage;
}

namespace Brix::Common::Module
{

/// The binding of one bus message type to one handler of a module.
class IFunctionCall
{
public:
    virtual ~IFunctionCall() = default;

    /// Checks the message's class and runs the handler (through Invoke).
    virtual void Call(const std::shared_ptr<Kernel::IMessage>& message) = 0;
};

}  // namespace Brix::Common::Module
