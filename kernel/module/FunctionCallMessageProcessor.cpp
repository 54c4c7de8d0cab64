/*
 * Dispatches a message by looking up its type in a map of bindings and calling the one found; the
 * keys of the same map tell which types are handled.
 */
#include "kernel/module/FunctionCallMessageProcessor.h"

#include <stdexcept>

#include "messages/base/IMessage.h"

namespace Brix::Common::Module
{

void CFunctionCallMessageProcessor::AddFunctionCall(Kernel::MessageType type,
                                                    const std::shared_ptr<IFunctionCall>& functionCall)
{
    m_functionCalls.emplace(type, functionCall);
}

void CFunctionCallMessageProcessor::ProcessMessage(const std::shared_ptr<Kernel::IMessage>& message)
{
    const auto found = m_functionCalls.find(message->GetType());
    // AddFunctionCall stores a null binding unchecked, so it is caught here and treated like an
    // unbound type.
    if (found == m_functionCalls.end() || !found->second)
    {
        throw std::runtime_error("No function call was found for received message type");
    }
    found->second->Call(message);
}

std::vector<Kernel::MessageType> CFunctionCallMessageProcessor::GetMessageTypes() const
{
    std::vector<Kernel::MessageType> types;
    types.reserve(m_functionCalls.size());
    for (const auto& [type, call] : m_functionCalls)
    {
        types.push_back(type);
    }
    return types;
}

}  // namespace Brix::Common::Module
