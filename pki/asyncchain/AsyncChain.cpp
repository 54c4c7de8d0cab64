/*
 * Runs a conversation as a list of steps whose front request is the one in flight. Start sends it;
 * HandleResponse takes the response with the same id, removes the step, runs its handler and sends
 * the request that is then in front, or finishes when none is left. A handler may add steps, or
 * call ReportStepFailure, which sends an event and rethrows; HandleResponse turns the exception
 * into the result's error and sends nothing more. The chain has no lock of its own and relies on
 * its caller for one.
 */
#include "pki/asyncchain/AsyncChain.h"

#include <stdexcept>

#include "kernel/module/DatabaseException.h"
#include "kernel/module/ResponseException.h"
#include "kernel/module/SecurityException.h"
#include "messages/logs/EventLogReceived.h"

namespace Brix::Common::Library::AsynchronousChain
{

namespace
{

// Symbols of the server task's failure event.
constexpr std::int32_t kSeveritySymbol = 879;
constexpr std::int32_t kSourceSymbol = 873;
constexpr std::int32_t kStateSymbol = 881;
constexpr std::int32_t kServerTaskSymbol = 882;
constexpr std::int32_t kServerTriggerSymbol = 883;
constexpr std::int32_t kUuidSymbol = 884;
constexpr std::int32_t kErrorCodeSymbol = 885;
constexpr std::int32_t kProgressSymbol = 886;
constexpr std::int32_t kMessageSymbol = 2914;
// The two fixed values of the event: progress and severity.
constexpr std::int64_t kFailureProgress = 40;
constexpr std::int64_t kFailureSeverity = 4;

std::shared_ptr<Common::Message::Logs::CEventLogReceived> BuildTaskFailureEvent(const std::string& text,
                                                                                const CServerTaskRecord& task,
                                                                                std::uint64_t code,
                                                                                const std::string& message)
{
    auto event =
        std::make_shared<Common::Message::Logs::CEventLogReceived>(CAsyncChain::kTaskFailureBusLogType);
    auto& symbols = *event->GetSymbolContainer();
    symbols.SetInt64(kSeveritySymbol, kFailureSeverity);
    symbols.SetString(kSourceSymbol, text);
    symbols.SetInt64(kStateSymbol, 1);
    symbols.SetUuid(kServerTaskSymbol, task.serverTaskUuid);
    symbols.SetUuid(kUuidSymbol, task.uuid);
    symbols.SetUuid(kServerTriggerSymbol, task.serverTriggerUuid);
    symbols.SetResourceId(kErrorCodeSymbol, static_cast<std::int64_t>(code));
    symbols.SetInt64(kProgressSymbol, kFailureProgress);
    symbols.SetString(kMessageSymbol, message);
    return event;
}

}  // namespace

void CAsyncChain::AddStep(RequestPtr request, StepHandler handler)
{
    m_steps.push_back({std::move(request), std::move(handler)});
}

void CAsyncChain::AddStepFront(RequestPtr request, StepHandler handler)
{
    m_steps.push_front({std::move(request), std::move(handler)});
}

void CAsyncChain::SetOnFinished(FinishHandler handler, bool allowReplace)
{
    // After setting A with true, B with false and C with true, B remains: the call for C is
    // ignored without an error.
    if (!m_finishReplaceable)
        return;
    m_onFinished = std::move(handler);
    m_finishSet = true;
    m_finishReplaceable = allowReplace;
}

void CAsyncChain::Start()
{
    if (m_started)
        throw std::runtime_error("Cannot start the chain twice");
    m_started = true;
    // Taken before sending, so only a chain started without steps finishes here. One whose steps
    // were used up during the send has already finished in HandleResponse.
    const bool empty = m_steps.empty();
    SendFirst();
    if (empty)
        Finish();
}

void CAsyncChain::SendFirst()
{
    if (!m_steps.empty())
        m_send(m_steps.front().request);
}

void CAsyncChain::Finish()
{
    if (m_finishSet)
        m_onFinished(*this);
}

StepResult CAsyncChain::HandleResponse(const ResponsePtr& response)
{
    StepResult result;
    // Only the front request has been sent, so only its id is compared. Any other response is left
    // unhandled for another chain to take.
    if (m_steps.empty() || m_steps.front().request->GetRequestId() != response->GetRequestId())
        return result;
    // Removed before its handler runs, because the handler may insert a step at the front and a
    // later pop would drop that one instead.
    auto step = std::move(m_steps.front());
    m_steps.pop_front();
    result.handled = true;
    try
    {
        step.handler(*this, response);
        // Comes after the handler so that a step it inserted goes first: with B waiting, a handler
        // that adds X at the front gets X sent now and B after it.
        SendFirst();
        if (m_steps.empty())
            Finish();
    }
    catch (const Module::CInterModuleException& error)
    {
        // The clone outlives the catch block and keeps the exception's class for the later
        // rethrow; other exceptions, below, keep only their text.
        result.error = std::make_shared<Module::CResponseException>(response->GetRequestId(), error.Clone());
    }
    catch (const std::exception& error)
    {
        result.error = std::make_shared<Module::CResponseException>(
            response->GetRequestId(), Module::CInterModuleExceptionDefault(error.what()).Clone());
    }
    return result;
}

void CAsyncChain::ReportStepFailure(const std::string& text, const std::shared_ptr<CServerTaskRecord>& task,
                                    const ResponsePtr& response, std::uint64_t defaultCode)
{
    if (response->GetType() != Kernel::MT_ResponseException)
        return;
    const auto& failure = static_cast<const Module::CResponseException&>(*response);
    std::uint64_t code = defaultCode;
    std::string message;
    try
    {
        // Thrown only to sort the exception by class. The code stays at the default for classes
        // without a handler of their own.
        failure.RethrowException();
    }
    catch (const Module::CLocalizedException& error)
    {
        // A text id of 0x1000000a0 is reported as 0x100000c4f; other ids are reported unchanged.
        code = error.GetLocalizedTextId() == kLocalizedReplacedCode ? kLocalizedReplacementCode
                                                                    : error.GetLocalizedTextId();
        message = error.what();
    }
    catch (const Security::CSecurityException& error)
    {
        code = kSecurityErrorCode;
        message = error.what();
    }
    catch (const Database::CDatabaseException& error)
    {
        code = kDatabaseErrorCode;
        message = error.what();
    }
    catch (const std::exception& error)
    {
        message = error.what();
    }
    catch (...)
    {
    }
    // The event must go out before the rethrow, which leaves the step's handler and ends the
    // chain. The task is dereferenced here, so it must not be null for an exception response.
    m_send(BuildTaskFailureEvent(text, *task, code, message));
    failure.RethrowException();
}

}  // namespace Brix::Common::Library::AsynchronousChain
