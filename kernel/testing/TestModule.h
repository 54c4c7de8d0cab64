/*
 * A module that gets its behaviour from public fields instead of a subclass per test. The test
 * fills in the fields, then initializes the module, and OnInitialize turns the handlers and
 * response types into subscriptions. The start and stop hooks pass through to optional functions.
 */
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kernel/module/CommonModule.h"
#include "kernel/module/FunctionCallMessageProcessor.h"
#include "kernel/module/interfaces/AuditLog.h"
#include "kernel/testing/PingMessages.h"

namespace Brix::Testing
{

/// A small module whose handlers a test supplies. It binds what the test
/// asked for in OnInitialize and waits for the listed response types.
class CTestModule : public Brix::Common::Module::CCommonModule
{
public:
    using PingHandler = std::function<std::shared_ptr<CPingResponse>(const std::shared_ptr<CPingRequest>&)>;
    using AuditPingHandler = std::function<std::shared_ptr<CPingResponse>(
        Brix::Common::Module::IAuditLog&, const std::shared_ptr<CPingRequest>&)>;
    using NoticeHandler = std::function<void(const std::shared_ptr<CNotice>&)>;

    explicit CTestModule(std::string name) : m_name(std::move(name)) {}
    // Stopping here, and not in a base destructor, means that the fields and the OnStop override
    // still exist while it runs.
    ~CTestModule() override { Stop(true); }

    std::string GetName() const override { return m_name; }

    // Set before Initialize.
    std::map<Brix::Common::Kernel::MessageType, PingHandler> pingHandlers;
    // Like a ping handler, but it is also given the audit log to write to.
    AuditPingHandler auditPingHandler;
    NoticeHandler noticeHandler;
    std::vector<Brix::Common::Kernel::MessageType> responseTypes;
    std::function<void()> onStart;
    std::function<bool(bool)> onStop;

    int StartHookCalls() const { return m_startHookCalls; }

protected:
    void OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr&) override;
    void OnStart() override
    {
        // Counted before onStart runs, so a hook that throws is counted too.
        ++m_startHookCalls;
        if (onStart)
        {
            onStart();
        }
    }
    // Without a test function the stop is reported as successful; with one, its result and the
    // force flag pass straight through.
    bool OnStop(bool force) override { return onStop ? onStop(force) : true; }

private:
    std::string m_name;
    std::shared_ptr<Brix::Common::Module::CFunctionCallMessageProcessor> m_processor;
    // Atomic, so a test may read the count from another thread than the one that starts the
    // module.
    std::atomic<int> m_startHookCalls{0};
};

}  // namespace Brix::Testing
