/*
 * Keeps the live chains and offers a response to them one by one until the chain whose front
 * request it answers takes it. That chain leaves the set when it has no steps left or has failed,
 * and a failure is then rethrown to the caller.
 */
#include "pki/asyncchain/AsyncChainManager.h"

#include "kernel/module/ResponseException.h"

namespace Brix::Common::Library::AsynchronousChain
{

std::shared_ptr<CAsyncChain> CAsyncChainManager::CreateChain()
{
    std::lock_guard lock(m_mutex);
    auto chain = std::make_shared<CAsyncChain>(m_send);
    m_chains.insert(chain);
    return chain;
}

void CAsyncChainManager::OnResponse(const Kernel::IMessagePtr& message)
{
    const auto response = std::dynamic_pointer_cast<Module::CResponse>(message);
    if (!response)
        return;
    std::lock_guard lock(m_mutex);
    for (auto it = m_chains.begin(); it != m_chains.end(); ++it)
    {
        const auto chain = *it;
        const auto result = chain->HandleResponse(response);
        if (!result.handled)
            continue;
        // Erased before the rethrow below, which would otherwise leave the failed chain in the
        // set.
        if (!chain->HasSteps() || result.error)
            m_chains.erase(it);
        if (result.error)
            result.error->RethrowException();
        return;
    }
}

std::size_t CAsyncChainManager::ChainCount() const
{
    std::lock_guard lock(m_mutex);
    return m_chains.size();
}

}  // namespace Brix::Common::Library::AsynchronousChain
