#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "kernel/module/MessageProcessor.h"
#include "messages/base/IMessage.h"
#include "network/replication/StepProcessorQueueWatch.h"

namespace boost
{
class thread_group;
}

namespace spdlog
{
class logger;
}

namespace Brix::Common::Security
{
class CUserContext;
}

namespace Brix::Replication
{

class IReplicationModule;

/// Runs the Replication module's bus handlers on a worker pool of its own:
/// the module's processor thread only posts each call, a synchronous
/// handler's response is stamped and sent back, its failure becomes an error
/// response. A serialised registration runs its calls one at a time in
/// arrival order; a concurrent one on any free worker. Handlers are
/// registered before the processor is subscribed; the tables take no lock.
class CReplicationRequestProcessor : public Brix::Common::Module::IMessageProcessor
{
public:
    using MessagePtr = std::shared_ptr<Brix::Common::Kernel::IMessage>;
    using SynchronousHandler = std::function<MessagePtr(const MessagePtr&)>;
    using AsynchronousHandler = std::function<void(const MessagePtr&)>;

    /// Throws std::invalid_argument for a thread count of 0.
    CReplicationRequestProcessor(IReplicationModule& module, std::int32_t threadCount,
                                 std::shared_ptr<spdlog::logger> logger = nullptr);
    ~CReplicationRequestProcessor() override;

    void ProcessMessage(const MessagePtr& message) override;
    /// Throws when already started. A start after a stop re-arms the work
    /// queue, so a module restarted by the kernel serves again.
    virtual void Start();
    /// Throws when not started. Running calls finish (with force they are
    /// interrupted); queued calls are not run.
    virtual void Stop(bool force);

    void RegisterSynchronousHandler(const std::vector<Brix::Common::Kernel::MessageType>& types,
                                    SynchronousHandler handler, bool concurrent);
    void RegisterAsynchronousHandler(const std::vector<Brix::Common::Kernel::MessageType>& types,
                                     AsynchronousHandler handler, bool concurrent);
    /// Synchronous types ascending, then asynchronous types ascending.
    void GetRegisteredMessageTypes(std::vector<Brix::Common::Kernel::MessageType>& types) const;

    std::int32_t GetThreadCount() const { return m_threadCount; }
    const CStepProcessorQueueWatch& GetQueueWatch() const { return m_watch; }

    void ProcessSynchronousRequest(const MessagePtr& request,
                                   const std::shared_ptr<Brix::Common::Security::CUserContext>& context,
                                   const SynchronousHandler& handler);
    void ProcessAsynchronousMessage(const MessagePtr& message,
                                    const std::shared_ptr<Brix::Common::Security::CUserContext>& context,
                                    const AsynchronousHandler& handler);

private:
    using Strand = boost::asio::strand<boost::asio::io_context::executor_type>;
    template <class Handler>
    struct Entry
    {
        Handler handler;
        std::shared_ptr<Strand> strand;
    };

    template <class Call>
    void Post(const std::shared_ptr<Strand>& strand, Call call);
    void WorkerThread();
    void LogAsynchronousFailure(const MessagePtr& message, const char* text);

    IReplicationModule& m_module;
    std::shared_ptr<spdlog::logger> m_logger;
    std::int32_t m_threadCount;
    boost::asio::io_context m_queue;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> m_work;
    std::unique_ptr<boost::thread_group> m_workers;
    CStepProcessorQueueWatch m_watch;
    std::map<Brix::Common::Kernel::MessageType, std::vector<Entry<SynchronousHandler>>> m_synchronous;
    std::map<Brix::Common::Kernel::MessageType, std::vector<Entry<AsynchronousHandler>>> m_asynchronous;
};

}  // namespace Brix::Replication
