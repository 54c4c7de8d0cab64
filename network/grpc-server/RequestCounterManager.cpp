/*
 * Counts the requests in progress per name and admits new ones through tickets. GetTicket compares
 * the count with the limit, asks the checks, raises the count and tells the observers, all under
 * one mutex; destroying the ticket takes that mutex again to lower the count. Hooks therefore must
 * not call back into the manager or release a ticket.
 */
#include "network/grpc-server/RequestCounterManager.h"

#include <algorithm>

#include "infrastructure/logging/LoggersModuleState.h"
#include "infrastructure/logging/StatusLogger.h"

namespace Brix::NetworkGrpc::Server
{

// Keeps the manager alive and gives its unit back under the manager's lock.
class CRequestCounterManager::CRequestTicket : public IRequestCounterManager::IRequestTicket
{
public:
    CRequestTicket(std::shared_ptr<CRequestCounterManager> manager, std::int64_t& count)
        : m_manager(std::move(manager)), m_count(count)
    {
    }
    ~CRequestTicket() override
    {
        // The guard unlocks before m_manager is released, so the mutex still exists at that point
        // even if this ticket is the manager's last owner.
        std::lock_guard lock(m_manager->m_mutex);
        --m_count;
    }

private:
    std::shared_ptr<CRequestCounterManager> m_manager;
    // Entries of the count table are never removed, so the reference holds.
    std::int64_t& m_count;
};

// The manager must be owned by a shared_ptr, because GetTicket calls shared_from_this. The limit
// applies to each name separately; zero or less refuses everything.
CRequestCounterManager::CRequestCounterManager(std::int64_t limit) : m_limit(limit) {}

std::shared_ptr<IRequestCounterManager::IRequestTicket> CRequestCounterManager::GetTicket(
    const std::string& name)
{
    std::shared_ptr<IRequestTicket> ticket;
    std::unique_lock lock(m_mutex);
    // Creates the entry at 0 for a new name, so a refused name also shows up in the status text.
    auto& count = m_counts[name];
    bool granted = count < m_limit;
    if (granted)
    {
        const auto checks = m_checks.find(name);
        if (checks != m_checks.end())
            for (const auto& [owner, check] : checks->second)
                if (check(name) == TicketRefused)
                {
                    granted = false;
                    break;
                }
    }
    if (granted)
    {
        ++count;
        // Made under the lock; its release takes the lock, so a ticket that
        // an observer's exception drops is released after the unlock.
        ticket = std::make_shared<CRequestTicket>(shared_from_this(), count);
    }
    const auto observers = m_observers.find(name);
    if (observers != m_observers.end())
    {
        try
        {
            for (const auto& [owner, observer] : observers->second)
                observer(name, granted ? TicketGranted : TicketRefused);
        }
        catch (...)
        {
            // The mutex is not recursive: resetting the ticket while holding it would deadlock in
            // the ticket's destructor.
            lock.unlock();
            ticket.reset();
            throw;
        }
    }
    lock.unlock();
    return ticket;
}

std::string CRequestCounterManager::StatusText() const
{
    std::lock_guard lock(m_mutex);
    std::string text = "Grpc server request tickets current ";
    for (const auto& [name, count] : m_counts)
        text += "\nNumber of " + name + " scheduled: " + std::to_string(count);
    return text;
}

std::int64_t CRequestCounterManager::GetCount(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_counts.find(name);
    return found == m_counts.end() ? 0 : found->second;
}

void CRequestCounterManager::ReportStatus()
{
    const auto statusLogger = Brix::Common::TraceLog::LoggersModuleState::GetStatusLogger();
    // StatusText takes and releases the lock itself, so the status logger is called without it.
    const auto text = StatusText();
    statusLogger->AddStatusLog(text, "Grpc server pending request tickets");
}

void CRequestCounterManager::AddTicketCheck(const std::string& name, TicketCheck check,
                                            const std::string& owner)
{
    std::lock_guard lock(m_mutex);
    m_checks[name].emplace_back(owner, std::move(check));
}

void CRequestCounterManager::AddTicketObserver(const std::string& name, TicketObserver observer,
                                               const std::string& owner)
{
    std::lock_guard lock(m_mutex);
    m_observers[name].emplace_back(owner, std::move(observer));
}

namespace
{
// Looks up with find so that an unknown name adds no entry. The remaining hooks keep their order.
template <class List>
void RemoveOwner(List& table, const std::string& name, const std::string& owner)
{
    const auto found = table.find(name);
    if (found == table.end())
        return;
    auto& list = found->second;
    list.erase(
        std::remove_if(list.begin(), list.end(), [&](const auto& entry) { return entry.first == owner; }),
        list.end());
}
}  // namespace

// Hooks run under this same lock, so once this returns, none of the removed ones is still running
// and the owner may destroy what they captured.
void CRequestCounterManager::RemoveTicketHandlers(const std::set<std::string>& names,
                                                  const std::string& owner)
{
    std::lock_guard lock(m_mutex);
    for (const auto& name : names)
    {
        RemoveOwner(m_checks, name, owner);
        RemoveOwner(m_observers, name, owner);
    }
}

}  // namespace Brix::NetworkGrpc::Server
