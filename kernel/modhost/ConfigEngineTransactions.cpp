/*
 * Decides whether a step reported by the configuration engine may go ahead and keeps a table of
 * the open transactions in line with those decisions. Each check runs under a shared lock. An
 * allowed open or close then takes the lock exclusively to change the table, while other allowed
 * steps inside a transaction just renew its time. Records of one user share a single owner text,
 * which m_owners finds by name through a weak pointer, so the text's use count gives the number of
 * open transactions. A closer thread can run passes that end idle transactions.
 */
#include "kernel/modhost/ConfigEngineTransactions.h"

#include <condition_variable>
#include <mutex>
#include <vector>

#include <nlohmann/json.hpp>

namespace Brix::Kernel::ModuleHost
{
namespace
{

constexpr int kTraceLevel = 0;
constexpr const char* kLoggerName = "ModuleManager";

// ReadIdentity fills these fields by position, so their order has to match the tokens PR, PW, SR,
// SW there.
struct Rights
{
    bool policiesRead = false;
    bool policiesWrite = false;
    bool settingsRead = false;
    bool settingsWrite = false;

    bool Any() const { return policiesRead || policiesWrite || settingsRead || settingsWrite; }
};

/// Splits "<user>;<rights>" at the first ";"; a text without one names no
/// user and no rights.
std::pair<std::string, Rights> ReadIdentity(const char* identity)
{
    if (identity == nullptr)
    {
        return {};
    }
    const std::string text(identity);
    const auto separator = text.find(';');
    if (separator == std::string::npos)
    {
        return {};
    }
    // Tokens are searched for anywhere after the separator: "bob;PR,SW" gives user bob
    // policiesRead and settingsWrite.
    const auto rights = text.substr(separator + 1);
    auto has = [&](const char* token) { return rights.find(token) != std::string::npos; };
    return {text.substr(0, separator), Rights{has("PR"), has("PW"), has("SR"), has("SW")}};
}

}  // namespace

CConfigEngineTransactions::CConfigEngineTransactions(
    Options options, std::shared_ptr<Products::Common::Brix::TraceLog::ILogger> logger)
    : m_options(std::move(options)), m_logger(std::move(logger))
{
    // Now calls the clock without testing it, so an empty one is replaced here.
    if (!m_options.clock)
    {
        m_options.clock = [] { return std::chrono::steady_clock::now(); };
    }
}

CConfigEngineTransactions::~CConfigEngineTransactions()
{
    StopCloser();
}

// Returns raw steady_clock ticks, a plain integer that fits the atomic lastUse. The values are
// meaningful just when compared with each other.
std::int64_t CConfigEngineTransactions::Now() const
{
    return m_options.clock().time_since_epoch().count();
}

void CConfigEngineTransactions::Log(const std::string& text) const
{
    if (m_logger)
    {
        m_logger->Write(text, kTraceLevel, kLoggerName);
    }
}

std::string CConfigEngineTransactions::CloseRequest(std::uint64_t transaction)
{
    // For transaction 7 the text is
    // {"method":"_CE.rpc_api.transaction_close","params":{"transaction_id":7}}.
    return nlohmann::json{{"method", "_CE.rpc_api.transaction_close"},
                          {"params", {{"transaction_id", transaction}}}}
        .dump();
}

void CConfigEngineTransactions::CheckTransactionOperation(const TransactionNotice& notice,
                                                          std::uint32_t& decision)
{
    std::shared_lock shared(m_lock);
    const auto user = AuthorizeTransactionOperation(notice, decision);
    const auto number = std::to_string(notice.transaction);
    // Number 0 stands for a step outside a transaction: the decision is already written and there
    // is no record to change.
    if (notice.transaction == 0)
    {
        return;
    }
    if (decision != 0)
    {
        Log("CE2 Transaction " + number + " operation " + std::to_string(notice.kind) + " denied.");
        return;
    }
    if (notice.kind == kStepClose || notice.kind == kStepOpen)
    {
        // A shared_mutex cannot be upgraded. Asking for the exclusive lock while still holding the
        // shared one would block this thread on itself.
        shared.unlock();
        Log("CE2 Transaction " + number + (notice.kind == kStepClose ? " closed." : " created."));
        std::unique_lock exclusive(m_lock);
        if (notice.kind == kStepClose)
        {
            CloseTransaction(notice.transaction);
        }
        else
        {
            CreateTransaction(notice.transaction, user);
        }
        return;
    }
    // Reached by an allowed read, write or commit inside a transaction, with the shared lock still
    // held.
    TouchTransaction(notice.transaction);
}

std::string CConfigEngineTransactions::AuthorizeTransactionOperation(const TransactionNotice& notice,
                                                                     std::uint32_t& decision)
{
    // Every step is decided on the user's rights, whatever the flags and
    // whether or not an audit callback exists: a missing callback must not
    // open the engine to everyone.
    const auto [user, rights] = ReadIdentity(notice.identity);
    // Denied until a case below allows it, so the early return for a missing user and an unknown
    // kind both leave a denial.
    decision = 1;
    if (user.empty())
    {
        return user;
    }
    const bool inTransaction = notice.transaction != 0;
    bool allowed = false;
    bool audited = false;
    switch (notice.kind)
    {
        // Inside a transaction any right is enough once the ownership check passes; outside one,
        // reading needs a settings right.
        case kStepRead:
            allowed = inTransaction ? rights.Any() && IsTransactionOwner(notice.transaction, user)
                                    : rights.settingsRead || rights.settingsWrite;
            break;
        case kStepWrite:
            allowed = inTransaction ? rights.Any() && IsTransactionOwner(notice.transaction, user)
                                    : rights.settingsWrite;
            // A write inside a transaction is not audited itself; the commit that applies to it
            // is.
            audited = !inTransaction;
            break;
        case kStepStateless:
            allowed = !inTransaction && rights.Any();
            break;
        case kStepOpen:
            // The limit is compared with the transactions already open: at the default of 1000, a
            // user holding 1000 may open one more, and one holding 1001 is refused. Without
            // ownerCheck no owners are kept, so the count is 0.
            allowed = rights.Any() && CountUserTransactionsLocked(user) <= m_options.ownerLimit;
            break;
        case kStepCommit:
            allowed = rights.settingsWrite && IsTransactionOwner(notice.transaction, user);
            audited = true;
            break;
        case kStepClose:
            allowed = rights.Any() && IsTransactionOwner(notice.transaction, user);
            break;
        default:
            break;
    }
    if (allowed)
    {
        decision = 0;
    }
    // The audit runs for refusals too. The shared lock is held during the call, so the callback
    // must not enter a method here that locks m_lock.
    if (audited && m_options.audit)
    {
        m_options.audit(user, allowed);
    }
    return user;
}

// With ownerCheck on, an unknown number counts as not owned. With it off, every number passes,
// listed or not.
bool CConfigEngineTransactions::IsTransactionOwner(std::uint64_t transaction, const std::string& user) const
{
    if (!m_options.ownerCheck)
    {
        return true;
    }
    const auto found = m_records.find(transaction);
    return found != m_records.end() && found->second.owner && *found->second.owner == user;
}

std::size_t CConfigEngineTransactions::CountUserTransactions(const std::string& user) const
{
    std::shared_lock shared(m_lock);
    return CountUserTransactionsLocked(user);
}

// For callers that already hold m_lock, because one thread may not lock a shared_mutex a second
// time.
std::size_t CConfigEngineTransactions::CountUserTransactionsLocked(const std::string& user) const
{
    if (user.empty())
    {
        return 0;
    }
    const auto found = m_owners.find(user);
    if (found == m_owners.end())
    {
        return 0;
    }
    // Every record of the user shares one owner text: its holders, less
    // this lookup's own, are the user's open transactions.
    const auto owner = found->second.lock();
    return owner ? static_cast<std::size_t>(owner.use_count() - 1) : 0;
}

// Needs m_lock held exclusively. With ownerCheck off and the closer on, the record has a null
// owner and serves idle tracking alone; with both off nothing is recorded.
void CConfigEngineTransactions::CreateTransaction(std::uint64_t transaction, const std::string& user)
{
    std::shared_ptr<const std::string> owner;
    if (m_options.ownerCheck)
    {
        auto& entry = m_owners[user];
        owner = entry.lock();
        // The entry is new, or its text has expired because an open for an already listed number
        // dropped it.
        if (!owner)
        {
            owner = std::make_shared<const std::string>(user);
            entry = owner;
        }
    }
    else if (!m_options.closer)
    {
        return;
    }
    // A number that is open already keeps its owner and its time.
    m_records.try_emplace(transaction, std::move(owner), Now());
}

void CConfigEngineTransactions::CloseTransaction(std::uint64_t transaction)
{
    const auto found = m_records.find(transaction);
    if (found == m_records.end())
    {
        return;
    }
    // This record is the last holder of the text, so the user's entry goes as well. It has to go
    // before the record, which owns the name used as the key.
    if (found->second.owner && found->second.owner.use_count() == 1)
    {
        m_owners.erase(*found->second.owner);
    }
    m_records.erase(found);
}

void CConfigEngineTransactions::TouchTransaction(std::uint64_t transaction)
{
    if (!m_options.closer)
    {
        return;
    }
    const auto found = m_records.find(transaction);
    if (found != m_records.end())
    {
        // The map itself is unchanged and lastUse is atomic, so several threads can do this under
        // the shared lock.
        found->second.lastUse.store(Now());
    }
}

std::size_t CConfigEngineTransactions::CloseInactiveTransactions(std::chrono::minutes limit,
                                                                 const CloseRequestSender& send)
{
    // Numbers are gathered first so that the lock is free while requests are sent. A send that
    // makes the engine report the close would otherwise block in CheckTransactionOperation.
    std::vector<std::uint64_t> idle;
    {
        std::unique_lock exclusive(m_lock);
        const auto oldest =
            Now() - std::chrono::duration_cast<std::chrono::steady_clock::duration>(limit).count();
        for (const auto& [number, record] : m_records)
        {
            // With a limit of 60 minutes, a transaction last used exactly 60 minutes ago stays and
            // an older one is taken.
            if (record.lastUse.load() < oldest)
            {
                idle.push_back(number);
            }
        }
    }
    for (const auto number : idle)
    {
        Log("CE2 Transaction " + std::to_string(number) + " closed due to inactivity.");
        if (send)
        {
            send(CloseRequest(number));
        }
        std::unique_lock exclusive(m_lock);
        // Does nothing when the record already went through a close step reported meanwhile.
        CloseTransaction(number);
    }
    return idle.size();
}

void CConfigEngineTransactions::StartCloser(CloserPass pass, CloserWait wait)
{
    if (!wait)
    {
        wait = [period = m_options.closerPeriod](std::stop_token stop)
        {
            std::mutex mutex;
            std::condition_variable_any wake;
            std::unique_lock lock(mutex);
            // The predicate is false throughout, so this returns after the period or as soon as a
            // stop is requested.
            wake.wait_for(lock, stop, period, [] { return false; });
            return !stop.stop_requested();
        };
    }
    // Assigning over a running closer stops and joins the old thread.
    m_closer = std::jthread(
        [this, pass = std::move(pass), wait = std::move(wait)](std::stop_token stop)
        {
            // Waiting comes first, so the first pass runs one period after the start. A caller's
            // own wait has to return false after a stop request, or the join in StopCloser does
            // not return.
            while (wait(stop))
            {
                const auto closed = pass();
                Log("Closed " + std::to_string(closed) + " inactive transactions.");
            }
        });
}

// May be called repeatedly, but not from the closer thread, which cannot join itself.
void CConfigEngineTransactions::StopCloser()
{
    if (m_closer.joinable())
    {
        m_closer.request_stop();
        m_closer.join();
    }
}

}  // namespace Brix::Kernel::ModuleHost
