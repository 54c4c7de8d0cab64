/*
 * Ties a message class, its bus type and a handler of the authentication module together and adds
 * them to a function-call processor. Both binding templates first compare the expected bus type
 * with the one the message class reports, and only a matching type reaches the processor. A
 * mismatch throws, so a wrong table entry shows while the bindings are being registered.
 */
#pragma once
// Registration of one handler of the authentication module with one of its
// function-call processors. Used by the generated registrations.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "kernel/module/FunctionCallMessageProcessor.h"
#include "kernel/module/ProcedureCall.h"
#include "kernel/module/SynchronousFunctionCall.h"
#include "security/authentication/AuthenticationModule.h"

namespace Brix::Authentication::Server
{

/// The bus type that `Message` reports, checked against the binding table's.
template <class Message>
Brix::Common::Kernel::MessageType BoundMessageType(Brix::Common::Kernel::MessageType expected)
{
    // The type is read from a temporary, so a bound message class needs a default constructor.
    const Brix::Common::Kernel::MessageType type = Message().GetType();
    if (type != expected)
    {
        // An expected 7 against a reported 9 ends in "binding of bus type 7 names a message of bus
        // type 9".
        throw std::runtime_error("Authentication module binding of bus type " +
                                 std::to_string(static_cast<std::int64_t>(expected)) +
                                 " names a message of bus type " +
                                 std::to_string(static_cast<std::int64_t>(type)));
    }
    return type;
}

// Only the request's bus type is checked; the response class just selects the call wrapper.
template <class Request, class Response>
void BindSynchronous(CAuthenticationModule& module,
                     Brix::Common::Module::CFunctionCallMessageProcessor& processor,
                     Brix::Common::Kernel::MessageType type,
                     typename Brix::Common::Module::CSynchronousFunctionCall<CAuthenticationModule, Request,
                                                                             Response>::Member handler)
{
    using Call = Brix::Common::Module::CSynchronousFunctionCall<CAuthenticationModule, Request, Response>;
    // Both arguments are evaluated before AddFunctionCall is entered, so a failed type check adds
    // nothing to the processor.
    processor.AddFunctionCall(BoundMessageType<Request>(type), std::make_shared<Call>(module, handler));
}

template <class Message>
void BindProcedure(
    CAuthenticationModule& module, Brix::Common::Module::CFunctionCallMessageProcessor& processor,
    Brix::Common::Kernel::MessageType type,
    typename Brix::Common::Module::CProcedureCall<CAuthenticationModule, Message>::Member handler)
{
    using Call = Brix::Common::Module::CProcedureCall<CAuthenticationModule, Message>;
    processor.AddFunctionCall(BoundMessageType<Message>(type), std::make_shared<Call>(module, handler));
}

}  // namespace Brix::Authentication::Server
