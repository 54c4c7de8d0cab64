/*
 * Collects settings and services, then turns them into a running server with one completion queue
 * per worker. A setter given a bad argument logs it and sets a flag that no later valid call
 * clears, so the refusal shows only when BuildAndStart returns null. Building keeps a fixed order:
 * gRPC takes completion queues only before its start, and handlers can request calls only after
 * it.
 */
#include "network/grpc-framework/ServerBuilder.h"

#include "network/grpc-framework/FrameworkLog.h"

namespace Brix::Microservices::Grpc
{

ServerBuilder::ServerBuilder()
    : m_hook([](grpc::ServerContext&, const std::function<void()>& task) { task(); })
{
}

ServerBuilder& ServerBuilder::SetNumOfWorkerThreads(std::size_t num)
{
    if (num == 0)
    {
        GetGrpcLogger()->error("ServerBuilder::SetNumOfWorkerThreads: The argument num must be non-zero.");
        m_refused = true;
        return *this;
    }
    m_workers = num;
    return *this;
}

ServerBuilder& ServerBuilder::SetNumOfHandlerPerCompletionQueue(std::size_t num)
{
    if (num == 0)
    {
        GetGrpcLogger()->error(
            "ServerBuilder::SetNumOfHandlerPerCompletionQueue: The argument num must be non-zero.");
        m_refused = true;
        return *this;
    }
    m_handlersPerQueue = num;
    return *this;
}

ServerBuilder& ServerBuilder::RegisterService(Service* service)
{
    if (service == nullptr)
    {
        GetGrpcLogger()->error("ServerBuilder::RegisterService: The argument service must be non-nullptr.");
        m_refused = true;
        return *this;
    }
    m_builder.RegisterService(service->GetGrpcService());
    m_services.push_back(service);
    return *this;
}

std::unique_ptr<Server> ServerBuilder::BuildAndStart()
{
    if (m_workers == 0)
    {
        GetGrpcLogger()->error(
            "Do you forgot call ServerBuilder::SetNumOfWorkerThreads before ServerBuilder::BuildAndStart?");
        return nullptr;
    }
    if (m_services.empty())
    {
        GetGrpcLogger()->error(
            "Do you forgot call ServerBuilder::RegisterService before ServerBuilder::BuildAndStart?");
        return nullptr;
    }
    // The setter has already logged the reason, so nothing is logged here.
    if (m_refused)
        return nullptr;
    std::size_t factories = 0;
    for (const auto* service : m_services)
        factories += service->GetHandlerFactories().size();
    std::vector<Server::ScqWithHandlers> queues(m_workers);
    for (auto& queue : queues)
    {
        queue.queue = m_builder.AddCompletionQueue(true);
        // Three factories at the default 5000 make 15000 handlers on each queue, so four workers
        // hold 60000 in all.
        queue.handlers.reserve(factories * m_handlersPerQueue);
    }
    auto server = m_builder.BuildAndStart();
    if (!server)
    {
        // No worker owns these queues yet, and gRPC wants a completion queue shut down before it
        // is destroyed.
        for (auto& queue : queues)
            queue.queue->Shutdown();
        return nullptr;
    }
    // A unary handler requests its first call in its constructor, so this loop must follow the
    // start; the worker threads begin to poll only when the Server below is constructed.
    for (auto& queue : queues)
        for (const auto* service : m_services)
            for (const auto& factory : service->GetHandlerFactories())
                for (std::size_t i = 0; i < m_handlersPerQueue; ++i)
                    queue.handlers.push_back(factory(queue.queue.get(), queue.queue.get(), m_hook));
    return std::make_unique<Server>(std::move(server), std::move(queues));
}

}  // namespace Brix::Microservices::Grpc
