#pragma once

#include <spdlog/spdlog.h>

#include <exception>
#include <memory>
#include <stdexcept>

#include "kernel/module/AuditLog.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/ModuleLogger.h"
#include "kernel/module/SecurityException.h"
#include "kernel/module/security/UserContext.h"
#include "messages/base/IMessage.h"

namespace Brix::Common::Module
{

/// The bus message as the class its handler is bound to; a message of
/// another class means the binding is wrong.
template <class Message>
std::shared_ptr<Message> CastToBoundMessage(const std::shared_ptr<Kernel::IMessage>& message)
{
    auto typed = std::dynamic_pointer_cast<Message>(message);
    if (!typed)
    {
        throw std::runtime_error("Bad mapping of request type and message type");
    }
    return typed;
}

/// Logs a handler's failure with the module's name.
template <class Module>
void LogHandlerFailure(Module& module, const std::exception& e)
{
    GetModuleLogger()->error("Exception in module:{} exception:{}", module.GetName(), e.what());
}

/// Runs `body` with a new audit writer of the current user's call (a
/// CAuditLog<Module>&): success when it returns, denied on a security
/// failure, failure otherwise. A security failure that names a text goes on
/// as a CLocalizedException.
template <class Module, class Body>
void RunAudited(Module& module, Body&& body)
{
    CAuditLog<Module> audit(module, module.GetProductInstanceId(), Security::CUserContext::GetCurrent());
    try
    {
        body(audit);
        audit.SetResult(AuditSuccess);
    }
    catch (const Security::CSecurityException& e)
    {
        audit.SetResult(AuditDenied);
        if (e.GetLocalizedTextId())
        {
            throw CLocalizedException(e.what(), *e.GetLocalizedTextId());
        }
        throw;
    }
}

}  // namespace Brix::Common::Module
