#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Brix::NetworkGrpc::Server
{

/// Limits how many requests of one name are in progress at once and lets
/// other components veto or watch each admission.
class IRequestCounterManager
{
public:
    /// One request in progress while held; dropping the last reference gives
    /// the unit back.
    class IRequestTicket
    {
    public:
        virtual ~IRequestTicket() = default;
    };

    enum TicketResult
    {
        TicketGranted = 0,
        TicketRefused = 1
    };

    using TicketCheck = std::function<TicketResult(const std::string&)>;
    using TicketObserver = std::function<void(const std::string&, TicketResult)>;

    virtual ~IRequestCounterManager() = default;

    /// A ticket, or empty when the name has reached the limit or a check
    /// refuses. Checks and observers run under the manager's lock and must
    /// not call the manager.
    virtual std::shared_ptr<IRequestTicket> GetTicket(const std::string& name) = 0;
    /// Writes the current counts to the status log ("Grpc server pending
    /// request tickets").
    virtual void ReportStatus() = 0;
    virtual void AddTicketCheck(const std::string& name, TicketCheck check, const std::string& owner) = 0;
    virtual void AddTicketObserver(const std::string& name, TicketObserver observer,
                                   const std::string& owner) = 0;
    /// Removes the owner's checks and observers of the given names.
    virtual void RemoveTicketHandlers(const std::set<std::string>& names, const std::string& owner) = 0;
};

class CRequestCounterManager : public IRequestCounterManager,
                               public std::enable_shared_from_this<CRequestCounterManager>
{
public:
    explicit CRequestCounterManager(std::int64_t limit);

    std::shared_ptr<IRequestTicket> GetTicket(const std::string& name) override;
    void ReportStatus() override;
    void AddTicketCheck(const std::string& name, TicketCheck check, const std::string& owner) override;
    void AddTicketObserver(const std::string& name, TicketObserver observer,
                           const std::string& owner) override;
    void RemoveTicketHandlers(const std::set<std::string>& names, const std::string& owner) override;

    /// The status text that ReportStatus stores.
    std::string StatusText() const;
    /// The tickets of `name` held now.
    std::int64_t GetCount(const std::string& name) const;

private:
    class CRequestTicket;

    const std::int64_t m_limit;
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, std::int64_t> m_counts;
    std::unordered_map<std::string, std::vector<std::pair<std::string, TicketCheck>>> m_checks;
    std::unordered_map<std::string, std::vector<std::pair<std::string, TicketObserver>>> m_observers;
};

}  // namespace Brix::NetworkGrpc::Server
