/*
 * Runs the messages of one inbox through a processor on a thread that comes and goes with the
 * work. The inbox's wake-up calls StartThread, which discards the ended thread and starts Run; Run
 * takes messages until the inbox gives none. The mutex guards m_thread and m_running, while Run
 * works only on what it was handed and never touches the holder. A forced stop is Interrupt
 * followed by Join.
 */
#include "kernel/module/MessageProcessorThreadHolder.h"

#include <spdlog/spdlog.h>

#include <exception>

#include "kernel/module/CommonModule.h"
#include "kernel/module/ModuleLogger.h"
#include "kernel/module/security/UserContext.h"

namespace Brix::Common::Module
{

std::shared_ptr<CMessageProcessorThreadHolder> CMessageProcessorThreadHolder::Create(
    CCommonModule& module, std::shared_ptr<IMessageProcessor> processor)
{
    std::shared_ptr<CMessageProcessorThreadHolder> holder(
        new CMessageProcessorThreadHolder(module.GetName(), std::move(processor)));
    // The bus keeps the inbox as long as it lives, longer than the holder, so
    // the wake-up must not keep the holder alive nor outlive it unnoticed.
    std::weak_ptr<CMessageProcessorThreadHolder> weak = holder;
    holder->m_inbox = std::make_shared<CSubscriber>(holder->m_moduleName,
                                                    [weak]
                                                    {
                                                        if (auto strong = weak.lock())
                                                        {
                                                            strong->StartThread();
                                                        }
                                                    });
    return holder;
}

// Leaves m_inbox empty: the inbox's wake-up needs a weak pointer to the finished holder, so Create
// adds it afterwards.
CMessageProcessorThreadHolder::CMessageProcessorThreadHolder(std::string moduleName,
                                                             std::shared_ptr<IMessageProcessor> processor)
    : m_moduleName(std::move(moduleName)), m_processor(std::move(processor)), m_logger(GetModuleLogger())
{
}

CMessageProcessorThreadHolder::~CMessageProcessorThreadHolder()
{
    Interrupt();
    Join();
}

// The caller holds m_mutex. Afterwards m_thread is null, which the other methods read as "no
// thread".
void CMessageProcessorThreadHolder::JoinLocked()
{
    if (!m_thread)
    {
        return;
    }
    if (m_thread->get_id() == boost::this_thread::get_id())
    {
        // Only reachable when the last reference to the holder goes on its own
        // thread; that thread is on its way out and cannot join itself.
        m_thread->detach();
    }
    else
    {
        m_thread->join();
    }
    m_thread.reset();
}

void CMessageProcessorThreadHolder::StartThread()
{
    boost::lock_guard<boost::recursive_mutex> lock(m_mutex);
    // A previous thread ends promptly: the wake-up fires only after it armed
    // it on its way out, or before any thread existed.
    JoinLocked();
    // Checked under the mutex that Interrupt takes, so a wake-up that arrives after a forced stop
    // starts nothing.
    if (m_running)
    {
        // The thread gets its own copies and shared pointers instead of the holder, so it does not
        // keep the holder alive and can still finish when detached.
        m_thread =
            std::make_unique<boost::thread>([name = m_moduleName, inbox = m_inbox, processor = m_processor,
                                             logger = m_logger] { Run(name, inbox, processor, logger); });
    }
}

void CMessageProcessorThreadHolder::ResumeIfNoThread()
{
    boost::lock_guard<boost::recursive_mutex> lock(m_mutex);
    if (!m_thread)
    {
        m_inbox->Resume();
    }
}

bool CMessageProcessorThreadHolder::StopIfIdle()
{
    // A refusal leaves the thread alone; joining it then could block for as long as there is work.
    if (!m_inbox->StopIfIdle())
    {
        return false;
    }
    boost::lock_guard<boost::recursive_mutex> lock(m_mutex);
    JoinLocked();
    return true;
}

void CMessageProcessorThreadHolder::Interrupt()
{
    boost::lock_guard<boost::recursive_mutex> lock(m_mutex);
    // Nothing sets this back to true, so an interrupted holder cannot start a thread again.
    m_running = false;
    m_inbox->Suspend();
    if (m_thread)
    {
        // Takes effect at the thread's next Boost interruption point; a handler that reaches none
        // runs to its end first.
        m_thread->interrupt();
    }
}

void CMessageProcessorThreadHolder::Join()
{
    // The mutex stays held during the wait, so a concurrent StartThread blocks until the thread
    // has ended.
    boost::lock_guard<boost::recursive_mutex> lock(m_mutex);
    JoinLocked();
}

void CMessageProcessorThreadHolder::Run(const std::string& moduleName, const CSubscriberPtr& inbox,
                                        const std::shared_ptr<IMessageProcessor>& processor,
                                        const std::shared_ptr<spdlog::logger>& logger)
{
    try
    {
        for (;;)
        {
            boost::this_thread::interruption_point();
            Kernel::IMessagePtr message;
            Kernel::CUserContextPtr userContext;
            // No message means the thread ends normally; the next wake-up starts another.
            if (!inbox->TakeMessage(message, userContext))
            {
                return;
            }
            // The handler acts for the user who sent the message.
            Security::CUserContext::SetCurrent(userContext);
            try
            {
                processor->ProcessMessage(message);
            }
            catch (const boost::thread_interrupted&)
            {
                // Must be passed on ahead of the catch-all below, which would log the interruption
                // as a failure and let the loop go on.
                throw;
            }
            catch (const std::exception& e)
            {
                logger->error("Module:{} MsgProcessor exception: {}", moduleName, e.what());
            }
            catch (...)
            {
                logger->error("Module:{} MsgProcessor exception: {}", moduleName, "unknown exception");
            }
            message.reset();
            userContext.reset();
            boost::this_thread::interruption_point();
        }
    }
    catch (const boost::thread_interrupted&)
    {
        const auto left = inbox->QueueSize();
        if (left != 0)
        {
            logger->debug("There were {} messages left unprocessed in a queue", left);
        }
    }
}

}  // namespace Brix::Common::Module
