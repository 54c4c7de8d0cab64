#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <unordered_map>

#include "kernel/interfaces/Logger.h"
#include "kernel/modhost/ConfigEngineBlocks.h"

namespace Brix::Kernel::ModuleHost
{

/// The host's bookkeeping of the configuration engine's transactions: it
/// decides every step the engine reports (by the user's rights tokens "PR",
/// "PW", "SR", "SW" and, inside a transaction, by ownership), keeps the open
/// transactions with their owner and time of last use, audits writes and
/// closes transactions that stayed idle too long. Checks run on the engine's
/// threads concurrently.
class CConfigEngineTransactions
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    /// (user, granted) of an audited step.
    using AuditCallback = std::function<void(const std::string& user, bool granted)>;
    /// Sends the engine one close request; its answer is not looked at.
    using CloseRequestSender = std::function<void(const std::string& request)>;
    /// Waits one closer period; false ends the closer.
    using CloserWait = std::function<bool(std::stop_token)>;
    /// One closer pass: the number of transactions it closed.
    using CloserPass = std::function<std::size_t()>;

    struct Options
    {
        /// Renews and closes idle transactions (functionality bit 0x40).
        bool closer = true;
        /// Keeps each transaction's owner and checks it (bit 0x80).
        bool ownerCheck = true;
        std::chrono::minutes closerPeriod{1};
        std::chrono::minutes inactivityLimit{60};
        /// Open transactions a user may hold before opening one more.
        std::size_t ownerLimit = 1000;
        /// May be empty: nothing is audited then, and steps are still checked.
        AuditCallback audit;
        /// The monotonic clock; steady_clock when empty.
        Clock clock;
    };

    CConfigEngineTransactions(Options options,
                              std::shared_ptr<Products::Common::Brix::TraceLog::ILogger> logger);
    /// Stops the closer and waits for it.
    ~CConfigEngineTransactions();
    CConfigEngineTransactions(const CConfigEngineTransactions&) = delete;
    CConfigEngineTransactions& operator=(const CConfigEngineTransactions&) = delete;

    /// Decides one reported step (`decision` 0 allows, 1 denies) and opens,
    /// closes or renews the transaction it names.
    void CheckTransactionOperation(const TransactionNotice& notice, std::uint32_t& decision);

    /// Closes every transaction idle for longer than `limit`, asking the
    /// engine to close each first. Returns how many it closed.
    std::size_t CloseInactiveTransactions(std::chrono::minutes limit, const CloseRequestSender& send);

    /// Starts the closer thread: it waits with `wait` (one closer period
    /// when empty), runs `pass` and logs the count, until stopped.
    void StartCloser(CloserPass pass, CloserWait wait = {});
    void StopCloser();

    const Options& GetOptions() const { return m_options; }
    /// Open transactions of `user`.
    std::size_t CountUserTransactions(const std::string& user) const;

    /// The close request of one transaction, as JSON text without blanks.
    static std::string CloseRequest(std::uint64_t transaction);

private:
    struct Record
    {
        Record(std::shared_ptr<const std::string> owner, std::int64_t time)
            : owner(std::move(owner)), lastUse(time)
        {
        }
        std::shared_ptr<const std::string> owner;
        std::atomic<std::int64_t> lastUse;
    };

    /// Writes the decision and returns the user; the table lock is held
    /// shared.
    std::string AuthorizeTransactionOperation(const TransactionNotice& notice, std::uint32_t& decision);
    bool IsTransactionOwner(std::uint64_t transaction, const std::string& user) const;
    std::size_t CountUserTransactionsLocked(const std::string& user) const;
    void CreateTransaction(std::uint64_t transaction, const std::string& user);
    void CloseTransaction(std::uint64_t transaction);
    void TouchTransaction(std::uint64_t transaction);
    std::int64_t Now() const;
    void Log(const std::string& text) const;

    Options m_options;
    std::shared_ptr<Products::Common::Brix::TraceLog::ILogger> m_logger;
    mutable std::shared_mutex m_lock;
    std::unordered_map<std::uint64_t, Record> m_records;
    std::unordered_map<std::string, std::weak_ptr<const std::string>> m_owners;
    std::jthread m_closer;
};

}  // namespace Brix::Kernel::ModuleHost
