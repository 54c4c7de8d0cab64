/*
 * Adapts handlers without a return value to the bus's function call interface. Call casts the
 * message to the bound class and passes it to Invoke, which the two derived templates implement:
 * one runs the handler directly, the other runs it inside RunAudited. Handler failures end in Call
 * as a log line, since there is no reply to carry them.
 */
#pragma once

#include <exception>
#include <functional>
#include <memory>

#include "kernel/module/FunctionCall.h"
#include "kernel/module/HandlerCall.h"

namespace Brix::Common::Module
{

/// Binding of a message class (or a request the module answers itself,
/// later) to a handler that returns nothing. A handler failure is only
/// logged.
template <class Module, class Message>
class CProcedureCallBase : public IFunctionCall
{
public:
    explicit CProcedureCallBase(Module& module) : m_module(module) {}
    ~CProcedureCallBase() override = default;

    void Call(const std::shared_ptr<Kernel::IMessage>& message) override
    {
        // Outside the try block, so a message of the wrong class throws to the caller instead of
        // being logged as a handler failure.
        auto typed = CastToBoundMessage<Message>(message);
        try
        {
            Invoke(typed);
        }
        catch (const std::exception& e)
        {
            // Exceptions not derived from std::exception pass through, among them
            // boost::thread_interrupted, which has to reach the inbox thread's loop to end it.
            LogHandlerFailure(m_module, e);
        }
    }

    virtual void Invoke(const std::shared_ptr<Message>& message) = 0;

protected:
    // Held by reference, so the module must outlive the binding.
    Module& m_module;
};

template <class Module, class Message>
class CProcedureCall : public CProcedureCallBase<Module, Message>
{
public:
    using Handler = std::function<void(const std::shared_ptr<Message>&)>;
    using Member = void (Module::*)(const std::shared_ptr<Message>&);

    CProcedureCall(Module& module, Handler handler)
        : CProcedureCallBase<Module, Message>(module), m_handler(std::move(handler))
    {
    }
    // Wraps the member function in a lambda and delegates, so Invoke has a single kind of handler
    // to run.
    CProcedureCall(Module& module, Member member)
        : CProcedureCall(module, [&module, member](const std::shared_ptr<Message>& message)
                         { (module.*member)(message); })
    {
    }

    void Invoke(const std::shared_ptr<Message>& message) override { m_handler(message); }

private:
    Handler m_handler;
};

/// A procedure handler with the call's audit writer: success when the
/// handler returns, denied on a security failure, failure otherwise.
template <class Module, class Message>
class CProcedureCallWithAuditLog : public CProcedureCallBase<Module, Message>
{
public:
    using Handler = std::function<void(IAuditLog&, const std::shared_ptr<Message>&)>;
    using Member = void (Module::*)(IAuditLog&, const std::shared_ptr<Message>&);

    CProcedureCallWithAuditLog(Module& module, Handler handler)
        : CProcedureCallBase<Module, Message>(module), m_handler(std::move(handler))
    {
    }
    CProcedureCallWithAuditLog(Module& module, Member member)
        : CProcedureCallWithAuditLog(
              module, [&module, member](IAuditLog& audit, const std::shared_ptr<Message>& message)
              { (module.*member)(audit, message); })
    {
    }

    void Invoke(const std::shared_ptr<Message>& message) override
    {
        // RunAudited sets the audit result and throws a security failure onward, so Call still
        // logs it.
        RunAudited(this->m_module, [&](IAuditLog& audit) { m_handler(audit, message); });
    }

private:
    Handler m_handler;
};

}  // namespace Brix::Common::Module
