#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>

#include "messages/base/IMessage.h"
#include "messages/base/ModuleRequest.h"

namespace Brix::Common::Module
{
class CResponseException;
}

namespace Brix::Common::Library::AsynchronousChain
{

/// The identifiers of the server task on whose behalf a chain runs, which
/// its failure event carries.
struct CServerTaskRecord
{
    std::string serverTaskUuid;
    std::string serverTriggerUuid;
    std::string uuid;
};

/// The outcome of offering a response to a chain.
struct StepResult
{
    bool handled = false;
    std::shared_ptr<Module::CResponseException> error;
};

/// The remaining steps of a conversation of bus requests: each step sends a
/// request and handles its response, then the next step's request is sent;
/// when no step is left the finish handler runs. Steps are added before Start
/// or by the chain's own handlers, which run inside the manager's lock.
class CAsyncChain : public std::enable_shared_from_this<CAsyncChain>
{
public:
    using RequestPtr = std::shared_ptr<Module::CRequest>;
    using ResponsePtr = std::shared_ptr<Module::CResponse>;
    using StepHandler = std::function<void(CAsyncChain& chain, const ResponsePtr& response)>;
    using FinishHandler = std::function<void(CAsyncChain& chain)>;
    using SendFunction = std::function<void(const Kernel::IMessagePtr& message)>;

    /// Error codes of step failures by exception class.
    static constexpr std::uint64_t kLocalizedReplacedCode = 0x1000000a0;
    static constexpr std::uint64_t kLocalizedReplacementCode = 0x100000c4f;
    static constexpr std::uint64_t kSecurityErrorCode = 0x100000006;
    static constexpr std::uint64_t kDatabaseErrorCode = 0x100000008;
    /// The bus log type of the server task's failure event.
    static constexpr std::int32_t kTaskFailureBusLogType = 10129;

    explicit CAsyncChain(SendFunction send) : m_send(std::move(send)) {}

    void AddStep(RequestPtr request, StepHandler handler);
    /// Inserts the step so that it runs next.
    void AddStepFront(RequestPtr request, StepHandler handler);
    /// Does nothing once a handler was set with allowReplace false.
    void SetOnFinished(FinishHandler handler, bool allowReplace);
    /// Sends the first request, or finishes at once without steps. Throws
    /// "Cannot start the chain twice".
    void Start();
    /// Runs the first step when the response answers its request; a failure
    /// of the handler becomes the result's error.
    StepResult HandleResponse(const ResponsePtr& response);

    bool HasSteps() const { return !m_steps.empty(); }
    std::size_t StepCount() const { return m_steps.size(); }

    /// For a step's response that is an exception response: sends the task's
    /// failure event (log type 10129) with an error code picked by the
    /// exception's class (`defaultCode` for others) and rethrows the
    /// exception. Returns at once for any other response.
    void ReportStepFailure(const std::string& text, const std::shared_ptr<CServerTaskRecord>& task,
                           const ResponsePtr& response, std::uint64_t defaultCode);

private:
    struct Step
    {
        RequestPtr request;
        StepHandler handler;
    };

    void SendFirst();
    void Finish();

    FinishHandler m_onFinished;
    bool m_finishSet = false;
    bool m_finishReplaceable = true;
    bool m_started = false;
    std::list<Step> m_steps;
    SendFunction m_send;
};

}  // namespace Brix::Common::Library::AsynchronousChain
