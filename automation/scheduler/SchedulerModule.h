#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "automation/scheduler/SchedulerClock.h"
#include "automation/scheduler/TickHandler.h"
#include "kernel/module/CommonModule.h"
#include "kernel/module/MessageProcessor.h"

namespace Brix::Common::Kernel
{
class ITranslatorResource;
}

namespace Brix::Scheduler
{

class CTimeScheduler;
class CCrontabParser;

/// Thrown by the not-ticking check; the handlers turn it into replies and
/// log lines, so it never leaves the module.
class SchedulerNotTicking : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// The server's timer service on the bus: other modules hand it a message of
/// their own with a schedule (seconds, or a time event) and it posts that
/// message back under the registrant's user context each time the schedule
/// falls due. It also answers questions about schedules.
class CSchedulerModule : public Brix::Common::Module::CCommonModule
{
public:
    using MessagePtr = std::shared_ptr<Brix::Common::Kernel::IMessage>;

    /// Processes every message the module subscribes to, on its one thread.
    class CControlMessageProcessor : public Brix::Common::Module::IMessageProcessor
    {
    public:
        explicit CControlMessageProcessor(CSchedulerModule* module);
        void ProcessMessage(const MessagePtr& message) override;

    private:
        using Handler = void (CSchedulerModule::*)(const MessagePtr&);
        CSchedulerModule* m_module;
        std::map<Brix::Common::Kernel::MessageType, Handler> m_handlers;
    };

    /// Posts each tick on the bus under the registrant's user context.
    class CTickHandler : public ITickHandler
    {
    public:
        explicit CTickHandler(CSchedulerModule* module) : m_module(module) {}
        void Tick(std::shared_ptr<Brix::Common::Kernel::IMessage> userData,
                  std::shared_ptr<Brix::Common::Security::CUserContext> userContext) override;

    private:
        CSchedulerModule* m_module;
    };

    /// `clock`: the clocks and waits of the time scheduler.
    explicit CSchedulerModule(ISchedulerClockPtr clock = std::make_shared<CSystemSchedulerClock>());
    ~CSchedulerModule() override;

    std::string GetName() const override { return "SchedulerModule"; }

    /// The time scheduler; empty before OnInitialize.
    const std::shared_ptr<CTimeScheduler>& GetTimeScheduler() const { return m_timeScheduler; }

protected:
    void OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr& resources) override;
    void OnStart() override {}
    void OnPrepareStop() override;
    bool OnStop(bool) override { return true; }

private:
    void CheckTicking(const std::string& method, const std::string& message) const;
    /// Sends `response`, stamped with the request's identifier.
    void Reply(const MessagePtr& request, const MessagePtr& response);
    /// Replies what `work` returns, or the error reply of what it throws:
    /// `mapping` names the scheduler errors answered with their own classes,
    /// `ownLine` the handler's own error line (or none).
    template <class Work>
    void Answer(const MessagePtr& request, unsigned mapping, const char* ownLine, Work work);
    /// Answers a remaining-time query; `query` gives the seconds and sets the
    /// next tick.
    template <class Query>
    void AnswerRemainingTime(const MessagePtr& message, const char* method, Query query);

    void MsgGetRemainingTimeBySpec(const MessagePtr& message);
    void MsgGetRemainingTimeByUserData(const MessagePtr& message);
    void MsgRegisterTimeEvent(const MessagePtr& message);
    void MsgUnregisterTimeEvent(const MessagePtr& message);
    void MsgValidateTimeEvent(const MessagePtr& message);
    void MsgGetNextTimeRange(const MessagePtr& message);
    void MsgRegisterSleepEvent(const MessagePtr& message);
    void MsgGetLastTick(const MessagePtr& message);
    void MsgGetAllTimeZoneDetails(const MessagePtr& message);
    void MsgGetNextOccurrencesByUserData(const MessagePtr& message);

    ISchedulerClockPtr m_clock;
    std::shared_ptr<CControlMessageProcessor> m_controlMessageProcessor;
    std::shared_ptr<CTimeScheduler> m_timeScheduler;
    std::shared_ptr<CTickHandler> m_tickHandler;
    std::shared_ptr<CCrontabParser> m_cronParser;
    std::shared_ptr<Brix::Common::Kernel::ITranslatorResource> m_translator;
};

}  // namespace Brix::Scheduler
