#pragma once

#include <boost/thread/recursive_mutex.hpp>
#include <boost/thread/thread.hpp>
#include <memory>
#include <string>

#include "kernel/module/MessageProcessor.h"
#include "kernel/module/Subscriber.h"

namespace spdlog
{
class logger;
}

namespace Brix::Common::Module
{

class CCommonModule;

/// One inbox of a module, its processor and the thread that runs between
/// them. The thread exists only while the inbox has work (and for five idle
/// seconds after); the inbox's wake-up starts it again.
class CMessageProcessorThreadHolder
{
public:
    /// Makes the holder with its inbox, named after the module; the inbox's
    /// wake-up is the holder's StartThread.
    static std::shared_ptr<CMessageProcessorThreadHolder> Create(
        CCommonModule& module, std::shared_ptr<IMessageProcessor> processor);
    /// Ends the thread for good (interrupts and joins it).
    ~CMessageProcessorThreadHolder();

    CMessageProcessorThreadHolder(const CMessageProcessorThreadHolder&) = delete;
    CMessageProcessorThreadHolder& operator=(const CMessageProcessorThreadHolder&) = delete;

    const CSubscriberPtr& GetInbox() const { return m_inbox; }

    /// The inbox's wake-up: joins a thread that has ended and, while the
    /// holder runs, starts a new one.
    void StartThread();

    /// Start and refused stops: lets a holder without thread work again.
    void ResumeIfNoThread();
    /// Stop without force: true when the inbox was idle; its thread has then
    /// ended and is discarded.
    bool StopIfIdle();
    /// Forced stop, first step: no new thread from now on; the running one
    /// is interrupted.
    void Interrupt();
    /// Forced stop, second step: waits for the thread to end.
    void Join();

private:
    CMessageProcessorThreadHolder(std::string moduleName, std::shared_ptr<IMessageProcessor> processor);

    static void Run(const std::string& moduleName, const CSubscriberPtr& inbox,
                    const std::shared_ptr<IMessageProcessor>& processor,
                    const std::shared_ptr<spdlog::logger>& logger);
    void JoinLocked();

    const std::string m_moduleName;
    std::shared_ptr<IMessageProcessor> m_processor;
    CSubscriberPtr m_inbox;
    std::unique_ptr<boost::thread> m_thread;
    boost::recursive_mutex m_mutex;
    bool m_running = true;
    std::shared_ptr<spdlog::logger> m_logger;
};

using CMessageProcessorThreadHolderPtr = std::shared_ptr<CMessageProcessorThreadHolder>;

}  // namespace Brix::Common::Module
