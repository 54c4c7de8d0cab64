/*
 * Moves the handling of bus messages from the calling thread to a pool of boost threads that all
 * run one io_context. ProcessMessage finds the handlers by message type, takes the caller's user
 * context and posts one call per handler; the threads created by Start pick these up. A
 * synchronous call sends back a response or, after an exception, an error response, while an
 * asynchronous call reports failure only in the log. Stop and the destructor both halt the queue
 * before they join the threads.
 */
#include "network/replication/ReplicationRequestProcessor.h"

#include <spdlog/spdlog.h>

#include <boost/asio/post.hpp>
#include <boost/thread/thread.hpp>
#include <sstream>
#include <stdexcept>
#include <string>

#include "infrastructure/logging/LoggersModuleState.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/ResponseException.h"
#include "kernel/module/security/UserContext.h"
#include "messages/base/Message.h"
#include "network/replication/interfaces/ReplicationModule.h"

namespace Brix::Replication
{

namespace
{

using Brix::Common::Security::CUserContext;

constexpr const char* kUnknownError = "Unknown exception";

// Wraps plain text in the holder that CResponseException takes, for errors that bring no holder of
// their own.
std::unique_ptr<Brix::Common::Module::CExceptionHolder> DefaultHolder(const char* text)
{
    using Brix::Common::Module::CInterModuleExceptionDefault;
    return std::make_unique<Brix::Common::Module::CExceptionHolderImpl<CInterModuleExceptionDefault>>(
        CInterModuleExceptionDefault(text));
}

std::string ThreadIdText()
{
    std::ostringstream text;
    text << boost::this_thread::get_id();
    return text.str();
}

}  // namespace

// Later members depend on earlier ones: m_work needs m_queue, and m_watch is given m_logger
// because the logger parameter may already have been moved from. The work guard keeps run() from
// returning while the queue is empty, so idle workers wait instead of ending.
CReplicationRequestProcessor::CReplicationRequestProcessor(IReplicationModule& module,
                                                           std::int32_t threadCount,
                                                           std::shared_ptr<spdlog::logger> logger)
    : m_module(module),
      m_logger(logger ? std::move(logger)
                      : Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
                            Brix::Common::TraceLog::LoggerScope::Replication)),
      m_threadCount(threadCount),
      m_queue(threadCount > 0 ? threadCount : 1),
      m_work(boost::asio::make_work_guard(m_queue)),
      m_watch("CReplicationRequestProcessorQueueWatch", true, m_logger)
{
    if (threadCount == 0)
        throw std::invalid_argument(
            "CReplicationRequestProcessor: Failed to initialize with thread count of " +
            std::to_string(threadCount));
}

// Posted calls hold a raw this, so the workers are joined before any member goes away. The
// interruption wakes handlers that wait at a boost interruption point; join_all still waits for a
// handler that reaches none.
CReplicationRequestProcessor::~CReplicationRequestProcessor()
{
    m_queue.stop();
    if (m_workers)
    {
        m_workers->interrupt_all();
        m_workers->join_all();
    }
    m_synchronous.clear();
    m_asynchronous.clear();
    m_workers.reset();
    m_work.reset();
}

void CReplicationRequestProcessor::RegisterSynchronousHandler(
    const std::vector<Brix::Common::Kernel::MessageType>& types, SynchronousHandler handler, bool concurrent)
{
    // One strand serves the whole registration, not one per type: after a serialised registration
    // for types A and B, a call for A and a call for B never overlap. Calls of two separate
    // registrations still can. A null strand marks the concurrent case for Post.
    const auto strand = concurrent ? nullptr : std::make_shared<Strand>(boost::asio::make_strand(m_queue));
    for (const auto type : types)
        m_synchronous[type].push_back({handler, strand});
}

void CReplicationRequestProcessor::RegisterAsynchronousHandler(
    const std::vector<Brix::Common::Kernel::MessageType>& types, AsynchronousHandler handler, bool concurrent)
{
    const auto strand = concurrent ? nullptr : std::make_shared<Strand>(boost::asio::make_strand(m_queue));
    for (const auto type : types)
        m_asynchronous[type].push_back({handler, strand});
}

// Replaces whatever the caller's vector held. A type present in both tables is listed twice.
void CReplicationRequestProcessor::GetRegisteredMessageTypes(
    std::vector<Brix::Common::Kernel::MessageType>& types) const
{
    types.clear();
    for (const auto& [type, entries] : m_synchronous)
        types.push_back(type);
    for (const auto& [type, entries] : m_asynchronous)
        types.push_back(type);
}

template <class Call>
void CReplicationRequestProcessor::Post(const std::shared_ptr<Strand>& strand, Call call)
{
    // Both routes go through the watch first, so serialised and concurrent calls are wrapped
    // alike.
    auto wrapper = m_watch.Wrap(std::move(call));
    if (strand)
        boost::asio::post(*strand, std::move(wrapper));
    else
        boost::asio::post(m_queue, std::move(wrapper));
}

void CReplicationRequestProcessor::ProcessMessage(const MessagePtr& message)
{
    // Tested before the null check, so during a stop even a null message is dropped quietly, with
    // an empty type name in the log, instead of throwing.
    if (m_module.IsStopping())
    {
        m_logger->debug("CReplicationRequestProcessor: Inoring message of type {} because module is stopping",
                        message ? message->GetTypeName() : std::string());
        return;
    }
    if (!message)
        throw std::runtime_error("Message is not initialized");
    const auto type = message->GetType();
    // The synchronous table is searched first and ends the method on a hit: asynchronous handlers
    // registered for the same type are then not called.
    if (const auto found = m_synchronous.find(type); found != m_synchronous.end())
    {
        // Checked here, before anything is posted, so a message of the wrong kind throws to the
        // caller of ProcessMessage and not inside a worker.
        if (!std::dynamic_pointer_cast<Brix::Common::Message::CRequest>(message))
            throw std::runtime_error("Message is not request");
        // Read on the calling thread and carried in the lambda, because the worker that runs the
        // call has to set it as its own current context. The lambda also copies the handler and
        // shares the message, so both outlive this method.
        const auto context = CUserContext::GetCurrent();
        for (const auto& entry : found->second)
            Post(entry.strand, [this, message, context, handler = entry.handler]
                 { ProcessSynchronousRequest(message, context, handler); });
        return;
    }
    if (const auto found = m_asynchronous.find(type); found != m_asynchronous.end())
    {
        const auto context = CUserContext::GetCurrent();
        for (const auto& entry : found->second)
            Post(entry.strand, [this, message, context, handler = entry.handler]
                 { ProcessAsynchronousMessage(message, context, handler); });
        return;
    }
    // An unknown type is only logged; nothing is thrown to the caller and nothing is sent back.
    m_logger->error(
        "CReplicationRequestProcessor: Processing message of type {} failed: There is no handler "
        "registered for this message type",
        message->GetTypeName());
}

void CReplicationRequestProcessor::ProcessSynchronousRequest(const MessagePtr& request,
                                                             const std::shared_ptr<CUserContext>& context,
                                                             const SynchronousHandler& handler)
{
    // Set at the start of each call, since a worker runs calls of different users one after
    // another and would otherwise keep the context of the previous one.
    CUserContext::SetCurrent(context);
    const auto typeName = request->GetTypeName();
    const auto requestId = std::dynamic_pointer_cast<Brix::Common::Module::CRequest>(request)->GetRequestId();
    // Shared by the three failure clauses below. It runs inside a catch clause, so an exception
    // from SendMessage is not caught in this method; it leaves the call and ends up in the loop of
    // WorkerThread.
    const auto fail = [&](std::unique_ptr<Brix::Common::Module::CExceptionHolder> holder, const char* text)
    {
        m_logger->error(
            "CReplicationRequestProcessor: Processing synchronous message of type {} failed with intermodule "
            "exception: {}",
            typeName, text);
        m_module.SendMessage(
            std::make_shared<Brix::Common::Module::CResponseException>(requestId, std::move(holder)));
    };
    try
    {
        m_logger->debug("CReplicationRequestProcessor: Processing synchronous message of type {}", typeName);
        // An empty handler takes the std::exception path below, so the asker gets an error
        // response.
        if (!handler)
            throw std::bad_function_call();
        const auto result = handler(request);
        const auto response = std::dynamic_pointer_cast<Brix::Common::Message::CResponse>(result);
        // The cast also yields null for a null result, so a handler that returns nothing is
        // answered with this error too.
        if (!response)
            throw std::runtime_error("Response is not of expected type");
        // The id is stamped before the response is made read-only and sent.
        response->SetRequestId(requestId);
        response->SetReadOnly();
        m_module.SendMessage(response);
    }
    catch (const boost::thread_interrupted&)
    {
        // boost::thread_interrupted is not a std::exception; without its own clause it would reach
        // catch (...) and be answered as an unknown error. Here no response is sent, and the
        // worker returns to run().
        m_logger->info("CReplicationRequestProcessor: Processing message of type {} was interrupted",
                       typeName);
    }
    catch (const Brix::Common::Module::CInterModuleException& error)
    {
        // The exception supplies its own holder, where the clauses below pass on only a text.
        fail(error.Clone(), error.what());
    }
    catch (const std::exception& error)
    {
        fail(DefaultHolder(error.what()), error.what());
    }
    catch (...)
    {
        // Something that is not a standard exception: the asker still gets an
        // answer, and the worker goes on with the next call.
        fail(DefaultHolder(kUnknownError), kUnknownError);
    }
}

// Has no one to answer, so each failure ends as a log line and the worker goes on with the next
// call.
void CReplicationRequestProcessor::ProcessAsynchronousMessage(const MessagePtr& message,
                                                              const std::shared_ptr<CUserContext>& context,
                                                              const AsynchronousHandler& handler)
{
    CUserContext::SetCurrent(context);
    try
    {
        if (!handler)
            throw std::bad_function_call();
        handler(message);
    }
    catch (const boost::thread_interrupted&)
    {
        m_logger->info("CReplicationRequestProcessor: Processing message of type {} was interrupted",
                       message->GetTypeName());
    }
    catch (const std::exception& error)
    {
        LogAsynchronousFailure(message, error.what());
    }
    catch (...)
    {
        LogAsynchronousFailure(message, kUnknownError);
    }
}

void CReplicationRequestProcessor::LogAsynchronousFailure(const MessagePtr& message, const char* text)
{
    m_logger->error(
        "CReplicationRequestProcessor: Processing asynchronous message of type {} failed with intermodule "
        "exception: {}",
        message->GetTypeName(), text);
}

// m_workers doubles as the started flag: set here, reset by Stop. It has no lock, so Start and
// Stop must not overlap.
void CReplicationRequestProcessor::Start()
{
    m_logger->info("CReplicationRequestProcessor: Starting");
    if (m_workers)
        throw std::runtime_error("CReplicationRequestProcessor: Failed to start because of already started");
    // A stopped io_context makes run() return at once, so without the restart new workers would
    // end as soon as they began.
    if (m_queue.stopped())
        m_queue.restart();
    m_workers = std::make_unique<boost::thread_group>();
    m_logger->info("CReplicationRequestProcessor: Creating {} worker threads", m_threadCount);
    for (std::int32_t i = 0; i < m_threadCount; ++i)
        m_workers->create_thread([this] { WorkerThread(); });
}

void CReplicationRequestProcessor::Stop(bool force)
{
    m_logger->info("CReplicationRequestProcessor: Stopping");
    if (!m_workers)
        throw std::runtime_error("CReplicationRequestProcessor: Failed to stop because of already stopped");
    m_logger->info("CReplicationRequestProcessor: Stopping work queue operations");
    // Stopped before the interruption: a call that catches the interruption itself returns to
    // run(), which then ends the worker because the queue is already stopped. With the order
    // reversed, that worker could take up another call.
    m_queue.stop();
    if (force)
    {
        m_logger->info("CReplicationRequestProcessor: Interrupting worker threads");
        m_workers->interrupt_all();
    }
    // Waits for the calls in progress, with or without force; the group is released only once no
    // thread uses it.
    m_workers->join_all();
    m_workers.reset();
}

void CReplicationRequestProcessor::WorkerThread()
{
    const auto id = ThreadIdText();
    m_logger->info("CReplicationRequestProcessor: Starting worker thread {}", id);
    // A failure that escapes a call (the calls catch their own) is logged and
    // the worker runs the queue again: only a stop or an interruption ends it.
    for (;;)
    {
        try
        {
            // Blocks while the queue is live and returns normally only after stop(), thanks to the
            // work guard. After an exception run() may be called again without a restart, which is
            // what the loop relies on.
            m_queue.run();
            m_logger->info("CReplicationRequestProcessor: Worker thread {} stopped", id);
            return;
        }
        catch (const boost::thread_interrupted&)
        {
            m_logger->info("CReplicationRequestProcessor: Worker thread {} was interrupted", id);
            return;
        }
        catch (const std::exception& error)
        {
            m_logger->error("CReplicationRequestProcessor: Worker thread {} caught unexpected error: {}", id,
                            error.what());
        }
        catch (...)
        {
            m_logger->error("CReplicationRequestProcessor: Worker thread {} caught unknown error", id);
        }
    }
}

}  // namespace Brix::Replication
