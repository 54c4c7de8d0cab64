/*
 * Wraps a module and one of its member functions in a call object and adds it to a processor under
 * a message type, which is how a request type gets its handler. The four templates differ in the
 * wrapper they build: with or without a response type, and with or without an audit log. The
 * handler's parameter type comes from the wrapper's Member, so a handler of the wrong shape does
 * not compile. The message types cannot be deduced through Member, so callers must write the
 * template arguments out.
 */
#pragma once
// Registration of one handler of a groups module with one of its
// function-call processors, in the four binding kinds. Used by the
// registrations generated from the modules' binding tables.
#include <memory>

#include "kernel/module/FunctionCallMessageProcessor.h"
#include "kernel/module/ProcedureCall.h"
#include "kernel/module/SynchronousFunctionCall.h"

namespace Brix::Groups::Common
{

// Fits handlers such as CreateDynamicGroup, which take the audit log before the request and return
// a response.
template <class Module, class Request, class Response>
void BindSynchronousWithAuditLog(
    Module& module, Brix::Common::Module::CFunctionCallMessageProcessor& processor,
    Brix::Common::Kernel::MessageType type,
    typename Brix::Common::Module::CSynchronousFunctionCallWithAuditLog<Module, Request, Response>::Member
        handler)
{
    processor.AddFunctionCall(
        type, std::make_shared<
                  Brix::Common::Module::CSynchronousFunctionCallWithAuditLog<Module, Request, Response>>(
                  module, handler));
}

// Fits handlers such as GetDynamicGroup, which take the request alone.
template <class Module, class Request, class Response>
void BindSynchronous(
    Module& module, Brix::Common::Module::CFunctionCallMessageProcessor& processor,
    Brix::Common::Kernel::MessageType type,
    typename Brix::Common::Module::CSynchronousFunctionCall<Module, Request, Response>::Member handler)
{
    processor.AddFunctionCall(
        type, std::make_shared<Brix::Common::Module::CSynchronousFunctionCall<Module, Request, Response>>(
                  module, handler));
}

// Takes one message type instead of a request and response pair.
template <class Module, class Message>
void BindProcedureWithAuditLog(
    Module& module, Brix::Common::Module::CFunctionCallMessageProcessor& processor,
    Brix::Common::Kernel::MessageType type,
    typename Brix::Common::Module::CProcedureCallWithAuditLog<Module, Message>::Member handler)
{
    processor.AddFunctionCall(
        type,
        std::make_shared<Brix::Common::Module::CProcedureCallWithAuditLog<Module, Message>>(module, handler));
}

template <class Module, class Message>
void BindProcedure(Module& module, Brix::Common::Module::CFunctionCallMessageProcessor& processor,
                   Brix::Common::Kernel::MessageType type,
                   typename Brix::Common::Module::CProcedureCall<Module, Message>::Member handler)
{
    processor.AddFunctionCall(
        type, std::make_shared<Brix::Common::Module::CProcedureCall<Module, Message>>(module, handler));
}

}  // namespace Brix::Groups::Common
