#pragma once

#include <map>
#include <memory>
#include <vector>

#include "kernel/module/FunctionCall.h"
#include "kernel/module/MessageProcessor.h"
#include "messages/base/MessageType.h"

namespace Brix::Common::Module
{

/// Finds the binding of a message's type and calls it. Filled while the module
/// initialises and only read afterwards.
class CFunctionCallMessageProcessor : public IMessageProcessor
{
public:
    ~CFunctionCallMessageProcessor() override = default;

    /// Binds a type; a type that is bound already keeps its first binding.
    void AddFunctionCall(Kernel::MessageType type, const std::shared_ptr<IFunctionCall>& functionCall);
    /// Throws "No function call was found for received message type" for an
    /// unbound type.
    void ProcessMessage(const std::shared_ptr<Kernel::IMessage>& message) override;
    /// The bound types in ascending order: what the module subscribes.
    std::vector<Kernel::MessageType> GetMessageTypes() const;

private:
    std::map<Kernel::MessageType, std::shared_ptr<IFunctionCall>> m_functionCalls;
};

}  // namespace Brix::Common::Module
