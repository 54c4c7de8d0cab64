#pragma once
// Registration of one handler of a module with one of its function-call
// processors, in the four binding kinds. The generated registrations call
// these unqualified from the module's own namespace; they are found through
// the processor argument's namespace.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "kernel/module/FunctionCallMessageProcessor.h"
#include "kernel/module/ProcedureCall.h"
#include "kernel/module/SynchronousFunctionCall.h"

namespace Brix::Common::Module
{

/// The bus type that `Message` reports, checked against the binding table's;
/// throws naming the module when they differ. A message that needs
/// arguments to be made (a log record, whose bus type follows its log type)
/// is bound under the table's type unchecked.
template <class Message, class Module>
Kernel::MessageType BoundMessageType(const Module& module, Kernel::MessageType expected)
{
    if constexpr (!std::is_default_constructible_v<Message>)
    {
        return expected;
    }
    else
    {
        const Kernel::MessageType type = Message().GetType();
        if (type != expected)
        {
            throw std::runtime_error(module.GetName() + " binding of bus type " +
                                     std::to_string(static_cast<std::int64_t>(expected)) +
                                     " names a message of bus type " +
                                     std::to_string(static_cast<std::int64_t>(type)));
        }
        return type;
    }
}

/// Adds a call object of kind `Call` for the handler under the bus type that
/// `Message` reports.
template <class Call, class Message, class Module>
void BindCall(Module& module, CFunctionCallMessageProcessor& processor, Kernel::MessageType type,
              typename Call::Member handler)
{
    processor.AddFunctionCall(BoundMessageType<Message>(module, type),
                              std::make_shared<Call>(module, handler));
}

template <class Request, class Response, class Module>
void BindSynchronousWithAuditLog(
    Module& module, CFunctionCallMessageProcessor& processor, Kernel::MessageType type,
    typename CSynchronousFunctionCallWithAuditLog<Module, Request, Response>::Member handler)
{
    BindCall<CSynchronousFunctionCallWithAuditLog<Module, Request, Response>, Request>(module, processor,
                                                                                       type, handler);
}

template <class Request, class Response, class Module>
void BindSynchronous(Module& module, CFunctionCallMessageProcessor& processor, Kernel::MessageType type,
                     typename CSynchronousFunctionCall<Module, Request, Response>::Member handler)
{
    BindCall<CSynchronousFunctionCall<Module, Request, Response>, Request>(module, processor, type, handler);
}

template <class Message, class Module>
void BindProcedureWithAuditLog(Module& module, CFunctionCallMessageProcessor& processor,
                               Kernel::MessageType type,
                               typename CProcedureCallWithAuditLog<Module, Message>::Member handler)
{
    BindCall<CProcedureCallWithAuditLog<Module, Message>, Message>(module, processor, type, handler);
}

template <class Message, class Module>
void BindProcedure(Module& module, CFunctionCallMessageProcessor& processor, Kernel::MessageType type,
                   typename CProcedureCall<Module, Message>::Member handler)
{
    BindCall<CProcedureCall<Module, Message>, Message>(module, processor, type, handler);
}

}  // namespace Brix::Common::Module
