#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "kernel/module/MessageProcessor.h"

namespace Brix::NetworkGrpc::ServerGrpcVanilla
{

/// A small pool of threads that runs a callback for every message given to
/// it, never on the giving thread. Messages given before Start wait for it;
/// Stop lets the queued ones run, then joins the threads.
class CAsyncMessageProcessor : public Brix::Common::Module::IMessageProcessor
{
public:
    using Callback = std::function<void(const std::shared_ptr<Brix::Common::Kernel::IMessage>&)>;

    CAsyncMessageProcessor(int threadCount, Callback callback);
    ~CAsyncMessageProcessor() override;

    void ProcessMessage(const std::shared_ptr<Brix::Common::Kernel::IMessage>& message) override;
    void Start();
    /// Not from one of the pool's threads.
    void Stop();

private:
    int m_threadCount;
    Callback m_callback;
    boost::asio::io_context m_queue;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> m_keepAlive;
    std::vector<std::thread> m_threads;
};

}  // namespace Brix::NetworkGrpc::ServerGrpcVanilla
