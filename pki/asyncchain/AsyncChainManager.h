#pragma once

#include <memory>
#include <mutex>
#include <set>

#include "pki/asyncchain/AsyncChain.h"

namespace Brix::Common::Library::AsynchronousChain
{

/// The asynchronous chains of one module: creates them, holds the running
/// ones and hands each response the module receives to them. Chain handlers
/// run inside the manager's lock on the delivering thread and must not call
/// back into the manager.
class CAsyncChainManager
{
public:
    /// Called while the module sets itself up, before chains are created.
    void SetSendFunction(CAsyncChain::SendFunction send) { m_send = std::move(send); }

    std::shared_ptr<CAsyncChain> CreateChain();

    /// Offers a response to the chains until one handles it; drops that chain
    /// when it has no step left or failed, and rethrows its failure.
    /// Messages that are no responses are ignored.
    void OnResponse(const Kernel::IMessagePtr& message);

    std::size_t ChainCount() const;

private:
    std::set<std::shared_ptr<CAsyncChain>> m_chains;
    CAsyncChain::SendFunction m_send;
    mutable std::mutex m_mutex;
};

}  // namespace Brix::Common::Library::AsynchronousChain
