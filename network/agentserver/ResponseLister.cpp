/*
 * Pairs bus responses with waiting functions by request identifier. Register puts an entry in, and
 * Dispatch, Withdraw or Clear takes it out under m_mutex, so just one of them can claim it.
 */
#include "network/agentserver/ResponseLister.h"

#include "messages/base/ModuleRequest.h"

namespace Brix::NetworkGrpc::ServerGrpcVanilla
{

void CResponseLister::Register(std::uint64_t requestId, CompletionFunction function)
{
    // Declared before the lock and so destroyed after the unlock: whatever the old function
    // captured is released outside the mutex.
    CompletionFunction replaced;
    std::lock_guard lock(m_mutex);
    auto& entry = m_pending[requestId];
    replaced = std::move(entry);
    entry = std::move(function);
    // Replacements count too, so registered minus delivered can exceed the number of pending
    // entries.
    ++m_registered;
}

void CResponseLister::Dispatch(const std::shared_ptr<Brix::Common::Kernel::IMessage>& message)
{
    const auto* response = dynamic_cast<const Brix::Common::Module::CResponse*>(message.get());
    if (response == nullptr)
        return;
    CompletionFunction function;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_pending.find(response->GetRequestId());
        if (found == m_pending.end())
            return;
        // Moved out and erased before the call, so the function may register the same identifier
        // again without deadlock and without losing the new entry.
        function = std::move(found->second);
        m_pending.erase(found);
        ++m_delivered;
    }
    function(message);
}

void CResponseLister::Clear()
{
    std::unordered_map<std::uint64_t, CompletionFunction> dropped;
    {
        std::lock_guard lock(m_mutex);
        dropped.swap(m_pending);
    }
}

bool CResponseLister::Withdraw(std::uint64_t requestId)
{
    CompletionFunction dropped;
    std::lock_guard lock(m_mutex);
    const auto found = m_pending.find(requestId);
    if (found == m_pending.end())
        return false;
    dropped = std::move(found->second);
    m_pending.erase(found);
    return true;
}

std::pair<std::uint64_t, std::uint64_t> CResponseLister::GetCounts() const
{
    std::lock_guard lock(m_mutex);
    return {m_registered, m_delivered};
}

std::size_t CResponseLister::PendingCount() const
{
    std::lock_guard lock(m_mutex);
    return m_pending.size();
}

}  // namespace Brix::NetworkGrpc::ServerGrpcVanilla
