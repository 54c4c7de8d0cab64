#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace Brix::Common::Kernel
{
class IMessage;
}

namespace Brix::NetworkGrpc::ServerGrpcVanilla
{

/// The table of bus requests waiting for their responses: each response is
/// handed, once, to the function registered under its request identifier.
/// No function runs under the table's lock.
class CResponseLister
{
public:
    using CompletionFunction = std::function<void(const std::shared_ptr<Brix::Common::Kernel::IMessage>&)>;

    /// Stores the function, replacing (without calling) one under the same
    /// identifier.
    void Register(std::uint64_t requestId, CompletionFunction function);
    /// Hands a response to its function and forgets the entry; anything that
    /// is not a response, or has no entry, is dropped.
    void Dispatch(const std::shared_ptr<Brix::Common::Kernel::IMessage>& message);
    /// Removes every entry without calling its function.
    void Clear();
    /// Withdraws one entry without calling it; false when there was none.
    bool Withdraw(std::uint64_t requestId);
    /// (registered total, delivered total).
    std::pair<std::uint64_t, std::uint64_t> GetCounts() const;
    std::size_t PendingCount() const;

private:
    mutable std::mutex m_mutex;
    std::unordered_map<std::uint64_t, CompletionFunction> m_pending;
    std::uint64_t m_registered = 0;
    std::uint64_t m_delivered = 0;
};

}  // namespace Brix::NetworkGrpc::ServerGrpcVanilla
