#include "network/grpc-framework/Server.h"

#include <chrono>

#include "network/grpc-framework/FrameworkLog.h"

namespace Brix::Microservices::Grpc
{

namespace
{
// The tag of a worker's wake-up alarm; no handler has this address.
char g_wakeUpTag;
}  // namespace

Server::Worker::Worker(ScqWithHandlers queue)
    : m_queue(std::move(queue)), m_finishedFuture(m_finished.get_future()), m_thread([this] { Run(); })
{
}

Server::Worker::~Worker()
{
    if (!m_shutdownCalled)
    {
        GetGrpcLogger()->error("Server::Worker::~Worker shutdown wasn't be called.");
        Shutdown();
    }
    if (m_thread.joinable())
        m_thread.join();
}

void Server::Worker::Shutdown()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_stop)
        {
            // Under the lock: the worker shuts its queue only after it has
            // seen the flag, so the queue still takes the alarm.
            m_wakeUp.Set(m_queue.queue.get(), std::chrono::system_clock::now(), &g_wakeUpTag);
        }
        m_stop = true;
        m_shutdownCalled = true;
    }
    m_finishedFuture.wait();
}

void Server::Worker::Run()
{
    void* tag = nullptr;
    bool ok = false;
    while (m_queue.queue->Next(&tag, &ok))
    {
        if (tag == nullptr)
            continue;
        {
            std::lock_guard lock(m_mutex);
            if (m_stop)
                break;
        }
        if (tag == &g_wakeUpTag)
            continue;
        auto* handler = static_cast<Internal::RpcContext*>(tag);
        if (!handler->Proceed(ok))
            handler->Rearm();
    }
    for (const auto& handler : m_queue.handlers)
        handler->Shutdown();
    m_queue.queue->Shutdown();
    while (m_queue.queue->Next(&tag, &ok))
    {
    }
    m_queue.handlers.clear();
    m_finished.set_value();
}

Server::Server(std::unique_ptr<grpc::Server> server, std::vector<ScqWithHandlers> queues)
    : m_server(std::move(server))
{
    for (auto& queue : queues)
        m_workers.push_back(std::make_unique<Worker>(std::move(queue)));
}

Server::~Server()
{
    Shutdown();
}

void Server::Shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    // A deadline already passed: calls in flight are cancelled, not awaited.
    m_server->Shutdown(std::chrono::system_clock::now() - std::chrono::seconds(1));
    for (const auto& worker : m_workers)
        worker->Shutdown();
    m_workers.clear();
}

}  // namespace Brix::Microservices::Grpc
