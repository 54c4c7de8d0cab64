#pragma once

#include <grpcpp/alarm.h>
#include <grpcpp/server.h>

#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "network/grpc-framework/RpcContext.h"

namespace Brix::Microservices::Grpc
{

/// The running server: the gRPC server and one worker thread per completion
/// queue, each owning its queue and the handlers armed on it.
class Server
{
public:
    /// One completion queue and the handlers bound to it.
    struct ScqWithHandlers
    {
        std::unique_ptr<grpc::ServerCompletionQueue> queue;
        std::vector<std::unique_ptr<Internal::RpcContext>> handlers;
    };

    /// Runs the events of one queue on its own thread until it is stopped.
    class Worker
    {
    public:
        explicit Worker(ScqWithHandlers queue);
        ~Worker();
        Worker(const Worker&) = delete;
        Worker& operator=(const Worker&) = delete;

        /// Sets the stop flag and waits until the thread has finished.
        void Shutdown();

    private:
        void Run();

        ScqWithHandlers m_queue;
        // Wakes a queue that has no event to deliver (every handler busy
        // with a call that waits on nothing), so the stop is seen.
        grpc::Alarm m_wakeUp;
        std::mutex m_mutex;
        bool m_stop = false;
        bool m_shutdownCalled = false;
        std::promise<void> m_finished;
        std::future<void> m_finishedFuture;
        std::thread m_thread;
    };

    Server(std::unique_ptr<grpc::Server> server, std::vector<ScqWithHandlers> queues);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    /// Cancels the calls in flight and stops every worker; a second call
    /// does nothing.
    void Shutdown();

private:
    std::unique_ptr<grpc::Server> m_server;
    std::vector<std::unique_ptr<Worker>> m_workers;
    bool m_shutDown = false;
};

}  // namespace Brix::Microservices::Grpc
