/*
 * Ties a message class to a member function of the module and adds the pair to the processor under
 * a bus type. The three public forms differ in the call wrapper they choose and share BindCall,
 * which builds the wrapper and adds it. On the way, the bus type given by the caller is compared
 * with the one that the message class reports, and a mismatch throws before the handler is added.
 */
#pragma once
// Registration of one handler of the users module with its function-call
// processor, in the module's three binding kinds. Used by the generated
// registrations.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "kernel/module/FunctionCallMessageProcessor.h"
#include "kernel/module/ProcedureCall.h"
#include "kernel/module/SynchronousFunctionCall.h"
#include "security/users/UsersModule.h"

namespace Brix::Users::Server
{

/// The bus type that `Message` reports, checked against the binding table's.
template <class Message>
Brix::Common::Kernel::MessageType BoundMessageType(Brix::Common::Kernel::MessageType expected)
{
    // Builds an empty message just to ask for its type, so a bound message class needs a default
    // constructor.
    const Brix::Common::Kernel::MessageType type = Message().GetType();
    if (type != expected)
    {
        throw std::runtime_error(
            "Users module binding of bus type " + std::to_string(static_cast<std::int64_t>(expected)) +
            " names a message of bus type " + std::to_string(static_cast<std::int64_t>(type)));
    }
    return type;
}

template <class Call, class Message>
void BindCall(CUsersModule& module, Brix::Common::Module::CFunctionCallMessageProcessor& processor,
              Brix::Common::Kernel::MessageType type, typename Call::Member handler)
{
    // What is registered is the type returned by the check, so the wrapper cannot end up under a
    // number that its message does not report.
    processor.AddFunctionCall(BoundMessageType<Message>(type), std::make_shared<Call>(module, handler));
}

// Request and Response cannot be deduced from the nested Member type, so callers must name them.
// The bus type is checked against Request alone, since that is the message that arrives.
template <class Request, class Response>
void BindSynchronousWithAuditLog(CUsersModule& module,
                                 Brix::Common::Module::CFunctionCallMessageProcessor& processor,
                                 Brix::Common::Kernel::MessageType type,
                                 typename Brix::Common::Module::CSynchronousFunctionCallWithAuditLog<
                                     CUsersModule, Request, Response>::Member handler)
{
    using Call = Brix::Common::Module::CSynchronousFunctionCallWithAuditLog<CUsersModule, Request, Response>;
    BindCall<Call, Request>(module, processor, type, handler);
}

// A procedure has no response type, so the single message class serves both for the wrapper and
// for the type check.
template <class Message>
void BindProcedureWithAuditLog(
    CUsersModule& module, Brix::Common::Module::CFunctionCallMessageProcessor& processor,
    Brix::Common::Kernel::MessageType type,
    typename Brix::Common::Module::CProcedureCallWithAuditLog<CUsersModule, Message>::Member handler)
{
    using Call = Brix::Common::Module::CProcedureCallWithAuditLog<CUsersModule, Message>;
    BindCall<Call, Message>(module, processor, type, handler);
}

template <class Message>
void BindProcedure(CUsersModule& module, Brix::Common::Module::CFunctionCallMessageProcessor& processor,
                   Brix::Common::Kernel::MessageType type,
                   typename Brix::Common::Module::CProcedureCall<CUsersModule, Message>::Member handler)
{
    using Call = Brix::Common::Module::CProcedureCall<CUsersModule, Message>;
    BindCall<Call, Message>(module, processor, type, handler);
}

}  // namespace Brix::Users::Server
