/*
 * Turns the asynchronous bus into a blocking call. The sender registers a slot under a fresh
 * identifier in m_pending, sends the request, then polls and finally blocks on that slot. The
 * delivering thread finds the slot by the response's identifier, fills it and signals it. m_mutex
 * guards the map and the stored responses. The sender removes its own entry on success, failed
 * send, time-out or interruption, so a late answer finds nothing and is dropped.
 */
#include "kernel/module/ReplyProcessor.h"

#include <fmt/format.h>
#include <boost/chrono.hpp>

#include <stdexcept>

#include "kernel/module/MessageSendRecieveTimeoutException.h"
#include "kernel/module/SpinWait.h"

namespace Brix::Common::Module
{

CReplyProcessor::CReplyProcessor(Kernel::IBusResourcePtr bus, Kernel::IIdGeneratorResourcePtr idGenerator)
    : m_bus(std::move(bus)), m_idGenerator(std::move(idGenerator))
{
}

std::shared_ptr<CResponse> CReplyProcessor::SendReceive(const std::shared_ptr<CRequest>& request,
                                                        const Kernel::CUserContextPtr& userContext,
                                                        unsigned timeoutSeconds)
{
    std::uint64_t requestId = 0;
    // Shared with the map, so the condition and the response stay alive for this call even after
    // the entry is erased.
    auto slot = std::make_shared<CResponseData>();
    {
        boost::lock_guard<boost::mutex> lock(m_mutex);
        requestId = m_idGenerator->GenerateId();
        request->SetRequestId(requestId);
        request->SetReplyAwaited(true);
        // The slot exists before the request leaves, so a response can never
        // arrive before it.
        if (!m_pending.emplace(requestId, slot).second)
        {
            // emplace does not overwrite, so the earlier sender's slot stays in place and its wait
            // goes on undisturbed.
            throw std::runtime_error("Request with this id was already sent");
        }
    }

    try
    {
        // Sent without m_mutex: Store needs it, and a direct delivery may run before this call
        // returns.
        m_bus->SendMessage(request, userContext);
    }
    catch (...)
    {
        boost::lock_guard<boost::mutex> lock(m_mutex);
        m_pending.erase(requestId);
        throw;
    }

    try
    {
        // The answer usually comes within microseconds: poll for it for a
        // moment before blocking, so that the responder need not wake us.
        SpinUntil([&slot] { return slot->arrived.load(std::memory_order_acquire); });
    }
    catch (const boost::thread_interrupted&)
    {
        boost::lock_guard<boost::mutex> lock(m_mutex);
        m_pending.erase(requestId);
        throw;
    }

    boost::unique_lock<boost::mutex> lock(m_mutex);
    try
    {
        for (;;)
        {
            // Checked before the first wait, because a response stored during the send or the poll
            // has already signalled with nobody blocked on the condition.
            if (slot->response)
            {
                auto response = std::move(slot->response);
                m_pending.erase(requestId);
                return response;
            }
            const auto deadline = boost::chrono::steady_clock::now() + boost::chrono::seconds(timeoutSeconds);
            // The time-out alone does not decide: a response stored just before the mutex was
            // taken back still counts, and the next pass returns it.
            if (slot->condition.wait_until(lock, deadline) == boost::cv_status::timeout && !slot->response)
            {
                m_pending.erase(requestId);
                throw CMessageSendRecieveTimeoutException(
                    fmt::format("Message SendRecieve has timedout. requestId:{} requestTypename:{}",
                                requestId, request->GetTypeName()));
            }
        }
    }
    catch (const boost::thread_interrupted&)
    {
        // A forced stop of the sender's module: the request is abandoned.
        // The interrupted wait has already taken the mutex back.
        m_pending.erase(requestId);
        throw;
    }
}

void CReplyProcessor::ProcessMessage(const std::shared_ptr<Kernel::IMessage>& message)
{
    if (!DeliverDirect(message))
    {
        throw std::runtime_error("Bad cast to Brix::Common::Module::CResponse");
    }
}

bool CReplyProcessor::DeliverDirect(const Kernel::IMessagePtr& message)
{
    // A null message fails the cast too and is answered with false.
    auto response = std::dynamic_pointer_cast<CResponse>(message);
    if (!response)
    {
        return false;
    }
    Store(std::move(response));
    return true;
}

void CReplyProcessor::Store(std::shared_ptr<CResponse> response)
{
    boost::lock_guard<boost::mutex> lock(m_mutex);
    const auto found = m_pending.find(response->GetRequestId());
    if (found == m_pending.end())
    {
        // An answer to another module's request, or to one that timed out.
        return;
    }
    found->second->response = std::move(response);
    // Set after the response; the release pairs with the acquire load in the sender's poll.
    found->second->arrived.store(true, std::memory_order_release);
    found->second->condition.notify_one();
}

// A response that is stored but not yet picked up by its sender still counts as pending.
std::size_t CReplyProcessor::PendingCount() const
{
    boost::lock_guard<boost::mutex> lock(m_mutex);
    return m_pending.size();
}

}  // namespace Brix::Common::Module
