#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>

#include "kernel/module/FunctionCall.h"
#include "kernel/module/HandlerCall.h"
#include "kernel/module/ResponseException.h"

namespace Brix::Common::Module
{

/// Binding of a request class to a handler that answers it. The response, or
/// the handler's failure as a CResponseException, goes back on the bus with
/// the request's identifier. `Module` provides GetName and SendMessage.
template <class Module, class Request>
class CSynchronousFunctionCallBase : public IFunctionCall
{
public:
    explicit CSynchronousFunctionCallBase(Module& module) : m_module(module) {}
    ~CSynchronousFunctionCallBase() override = default;

    void Call(const std::shared_ptr<Kernel::IMessage>& message) override
    {
        // A message of another class gets no answer: the requester runs into
        // its time-out.
        auto request = CastToBoundMessage<Request>(message);
        std::unique_ptr<CExceptionHolder> failure;
        try
        {
            Invoke(request);
            return;
        }
        catch (const CInterModuleException& e)
        {
            LogHandlerFailure(m_module, e);
            failure = e.Clone();
        }
        catch (const std::exception& e)
        {
            LogHandlerFailure(m_module, e);
            failure = std::make_unique<CExceptionHolderImpl<CInterModuleExceptionDefault>>(
                CInterModuleExceptionDefault(e.what()));
        }
        m_module.SendMessage(
            std::make_shared<CResponseException>(request->GetRequestId(), std::move(failure)));
    }

    /// Runs the handler with the typed request and sends its response.
    virtual void Invoke(const std::shared_ptr<Request>& request) = 0;

protected:
    template <class Response>
    void Answer(const std::shared_ptr<Request>& request, const std::shared_ptr<Response>& response)
    {
        if (!response)
        {
            throw std::runtime_error("Handler returned no response");
        }
        // Stamped directly, so also on a frozen response.
        response->SetRequestId(request->GetRequestId());
        m_module.SendMessage(response);
    }

    Module& m_module;
};

/// A handler that takes the request and returns the response.
template <class Module, class Request, class Response>
class CSynchronousFunctionCall : public CSynchronousFunctionCallBase<Module, Request>
{
public:
    using Handler = std::function<std::shared_ptr<Response>(const std::shared_ptr<Request>&)>;
    using Member = std::shared_ptr<Response> (Module::*)(const std::shared_ptr<Request>&);

    CSynchronousFunctionCall(Module& module, Handler handler)
        : CSynchronousFunctionCallBase<Module, Request>(module), m_handler(std::move(handler))
    {
    }
    CSynchronousFunctionCall(Module& module, Member member)
        : CSynchronousFunctionCall(module, [&module, member](const std::shared_ptr<Request>& request)
                                   { return (module.*member)(request); })
    {
    }

    void Invoke(const std::shared_ptr<Request>& request) override
    {
        this->Answer(request, m_handler(request));
    }

private:
    Handler m_handler;
};

/// A handler that also receives the call's audit writer. The outcome is
/// success once the response is sent, denied on a security failure, failure
/// otherwise; a security failure that names a text reaches the requester as
/// a CLocalizedException.
template <class Module, class Request, class Response>
class CSynchronousFunctionCallWithAuditLog : public CSynchronousFunctionCallBase<Module, Request>
{
public:
    using Handler = std::function<std::shared_ptr<Response>(IAuditLog&, const std::shared_ptr<Request>&)>;
    using Member = std::shared_ptr<Response> (Module::*)(IAuditLog&, const std::shared_ptr<Request>&);

    CSynchronousFunctionCallWithAuditLog(Module& module, Handler handler)
        : CSynchronousFunctionCallBase<Module, Request>(module), m_handler(std::move(handler))
    {
    }
    CSynchronousFunctionCallWithAuditLog(Module& module, Member member)
        : CSynchronousFunctionCallWithAuditLog(
              module, [&module, member](IAuditLog& audit, const std::shared_ptr<Request>& request)
              { return (module.*member)(audit, request); })
    {
    }

    void Invoke(const std::shared_ptr<Request>& request) override
    {
        RunAudited(this->m_module,
                   [&](CAuditLog<Module>& audit)
                   {
                       try
                       {
                           this->Answer(request, m_handler(audit, request));
                       }
                       catch (const Security::CUserAuthenticationException&)
                       {
                           // A failed authentication is denied too, and goes on as it is.
                           audit.SetResult(AuditDenied);
                           throw;
                       }
                   });
    }

private:
    Handler m_handler;
};

}  // namespace Brix::Common::Module
