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
    const Brix::Common::Kernel::MessageType type = Message().GetType();
    if (type != expected)
    {
        throw std::runtime_error(
            "Security module binding of bus type " + std::to_string(static_cast<std::int64_t>(expected)) +
            " names a message of bus type " + std::to_string(static_cast<std::int64_t>(type)));
    }
    return type;
}

template <class Request, class Response>
void BindSynchronousWithAuditLog(CServerSecurityModule& module,
                                 Brix::Common::Module::CFunctionCallMessageProcessor& processor,
                                 Brix::Common::Kernel::MessageType type,
                                 typename Brix::Common::Module::CSynchronousFunctionCallWithAuditLog<
                                     CServerSecurityModule, Request, Response>::Member handler)
{
    processor.AddFunctionCall(BoundMessageType<Request>(type),
                              std::make_shared<Brix::Common::Module::CSynchronousFunctionCallWithAuditLog<
                                  CServerSecurityModule, Request, Response>>(module, handler));
}

template <class Request, class Response>
void BindSynchronous(CServerSecurityModule& module,
                     Brix::Common::Module::CFunctionCallMessageProcessor& processor,
                     Brix::Common::Kernel::MessageType type,
                     typename Brix::Common::Module::CSynchronousFunctionCall<CServerSecurityModule, Request,
                                                                             Response>::Member handler)
{
    processor.AddFunctionCall(
        BoundMessageType<Request>(type),
        std::make_shared<
            Brix::Common::Module::CSynchronousFunctionCall<CServerSecurityModule, Request, Response>>(
            module, handler));
}

template <class Message>
void BindProcedureWithAuditLog(
    CServerSecurityModule& module, Brix::Common::Module::CFunctionCallMessageProcessor& processor,
    Brix::Common::Kernel::MessageType type,
    typename Brix::Common::Module::CProcedureCallWithAuditLog<CServerSecurityModule, Message>::Member handler)
{
    processor.AddFunctionCall(
        BoundMessageType<Message>(type),
        std::make_shared<Brix::Common::Module::CProcedureCallWithAuditLog<CServerSecurityModule, Message>>(
            module, handler));
}

template <class Message>
void BindProcedure(
    CServerSecurityModule& module, Brix::Common::Module::CFunctionCallMessageProcessor& processor,
    Brix::Common::Kernel::MessageType type,
    typename Brix::Common::Module::CProcedureCall<CServerSecurityModule, Message>::Member handler)
{
    processor.AddFunctionCall(
        BoundMessageType<Message>(type),
        std::make_shared<Brix::Common::Module::CProcedureCall<CServerSecurityModule, Message>>(module,
                                                                                               handler));
}

}  // namespace Brix::Security::Server
