/*
 * Runs a callback on pool threads by posting each message to one io_context that all the threads
 * run. Start and Stop control the pool through a work guard, which keeps idle threads waiting.
 */
#include "network/agentserver/AsyncMessageProcessor.h"

#include <boost/asio/post.hpp>

#include <exception>

#include "network/grpc-framework/FrameworkLog.h"

namespace Brix::NetworkGrpc::ServerGrpcVanilla
{

CAsyncMessageProcessor::CAsyncMessageProcessor(int threadCount, Callback callback)
    : m_threadCount(threadCount), m_callback(std::move(callback))
{
}

CAsyncMessageProcessor::~CAsyncMessageProcessor()
{
    // A std::thread destroyed while still joinable terminates the process.
    Stop();
}

void CAsyncMessageProcessor::ProcessMessage(const std::shared_ptr<Brix::Common::Kernel::IMessage>& message)
{
    boost::asio::post(m_queue,
                      [this, message]
                      {
                          try
                          {
                              // An exception leaving the callback would escape run() and end the
                              // process.
                              m_callback(message);
                          }
                          catch (const std::exception& error)
                          {
                              Brix::Microservices::Grpc::GetGrpcLogger()->error(
                                  "CAsyncMessageProcessor: message callback failed: {}", error.what());
                          }
                      });
}

void CAsyncMessageProcessor::Start()
{
    if (!m_threads.empty())
        return;
    // Once run() has finished for lack of work, later runs return at once unless the context is
    // restarted.
    m_queue.restart();
    m_keepAlive.emplace(boost::asio::make_work_guard(m_queue));
    for (int i = 0; i < m_threadCount; ++i)
        m_threads.emplace_back([this] { m_queue.run(); });
}

void CAsyncMessageProcessor::Stop()
{
    // Without the guard, run() returns when the queue is empty.
    m_keepAlive.reset();
    for (auto& thread : m_threads)
        if (thread.joinable())
            thread.join();
    m_threads.clear();
}

}  // namespace Brix::NetworkGrpc::ServerGrpcVanilla
