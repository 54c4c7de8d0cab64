/*
 * Turns a module handler into a call object and adds it to a processor under a bus type. Each of
 * the four binding functions picks its kind of call object and passes on to BindCall, which has
 * BoundMessageType compare the expected type with the one the message class reports. A mismatch
 * throws before anything is added, so a wrong table row stops the registration instead of routing
 * messages to the wrong handler.
 */
#pragma once
// Registration of one handler of the security module with one of its
// function-call processors, in the four binding kinds. Used by the generated
// registrations.
#include <memory>
#include <stdexcept>
#include <string>

#include "kernel/module/FunctionCallMessageProcessor.h"
#include "kernel/module/ProcedureCall.h"
#include "kernel/module/SynchronousFunctionCall.h"
#include "security/ServerSecurityModule.h"

namespace Brix::Security::Server
{

/// The bus type that `Message` reports, checked against the binding table's.
template <class Message>
Brix::Common::Kernel::MessageType BoundMessageType(Brix::Common::Kernel::MessageType expected)
{
    // Asks a temporary, default-constructed message for its type, so each bound message class
    // needs a default constructor. The type is not known at compile time here, hence the check at
    // run time.
    const Brix::Common::Kernel::MessageType type = Message().GetType();
    if (type != expected)
    {
        throw std::runtime_error(
            "Security module binding of bus type " + std::to_string(static_cast<std::int64_t>(expected)) +
            " names a message of bus type " + std::to_string(static_cast<std::int64_t>(type)));
    }
    return type;
}

/// Adds a call object of kind `Call` for the handler under the bus type that
/// `Message` reports.
template <class Call, class Message>
void BindCall(CServerSecurityModule& module, Brix::Common::Module::CFunctionCallMessageProcessor& processor,
              Brix::Common::Kernel::MessageType type, typename Call::Member handler)
{
    // The argument is evaluated first, so AddFunctionCall is not reached when the types differ.
    // Message has to be named by the caller, since it appears in no parameter.
    processor.AddFunctionCall(BoundMessageType<Message>(type), std::make_shared<Call>(module, handler));
}

template <class Request, class Response>
using SynchronousWithAuditLog =
    Brix::Common::Module::CSynchronousFunctionCallWithAuditLog<CServerSecurityModule, Request, Response>;
template <class Request, class Response>
using Synchronous = Brix::Common::Module::CSynchronousFunctionCall<CServerSecurityModule, Request, Response>;
template <class Message>
using ProcedureWithAuditLog =
    Brix::Common::Module::CProcedureCallWithAuditLog<CServerSecurityModule, Message>;
template <class Message>
using Procedure = Brix::Common::Module::CProcedureCall<CServerSecurityModule, Message>;

// Request and Response occur only inside the nested Member type, from which the compiler cannot
// deduce them, so callers must spell them out. The same holds for the other three binding
// functions.
template <class Request, class Response>
void BindSynchronousWithAuditLog(CServerSecurityModule& module,
                                 Brix::Common::Module::CFunctionCallMessageProcessor& processor,
                                 Brix::Common::Kernel::MessageType type,
                                 typename SynchronousWithAuditLog<Request, Response>::Member handler)
{
    // The bus type is checked against Request; Response only shapes the call object and the
    // handler's signature.
    BindCall<SynchronousWithAuditLog<Request, Response>, Request>(module, processor, type, handler);
}

template <class Request, class Response>
void BindSynchronous(CServerSecurityModule& module,
                     Brix::Common::Module::CFunctionCallMessageProcessor& processor,
                     Brix::Common::Kernel::MessageType type,
                     typename Synchronous<Request, Response>::Member handler)
{
    BindCall<Synchronous<Request, Response>, Request>(module, processor, type, handler);
}

template <class Message>
void BindProcedureWithAuditLog(CServerSecurityModule& module,
                               Brix::Common::Module::CFunctionCallMessageProcessor& processor,
                               Brix::Common::Kernel::MessageType type,
                               typename ProcedureWithAuditLog<Message>::Member handler)
{
    BindCall<ProcedureWithAuditLog<Message>, Message>(module, processor, type, handler);
}

template <class Message>
void BindProcedure(CServerSecurityModule& module,
                   Brix::Common::Module::CFunctionCallMessageProcessor& processor,
                   Brix::Common::Kernel::MessageType type, typename Procedure<Message>::Member handler)
{
    BindCall<Procedure<Message>, Message>(module, processor, type, handler);
}

}  // namespace Brix::Security::Server
