/*
 * Refuses one request type for a while after a related type has been refused. The constructor
 * hooks both sides into the shared ticket manager: OnDependentTicket opens the bounce window, and
 * CheckBounce answers for the root type from it. The two meet in m_bouncing and m_bounceUntil,
 * which m_mutex guards.
 */
#include "network/agentserver/RequestBouncerInterceptor.h"

#include <set>

namespace Brix::NetworkGrpc::ServerGrpcVanilla
{

using TicketResult = Server::IRequestCounterManager::TicketResult;

CRequestBouncerInterceptor::CRequestBouncerInterceptor(
    std::string name, std::string rootRequestType, std::vector<std::string> dependentRequestTypes,
    std::uint64_t bounceSeconds, std::shared_ptr<Server::IRequestCounterManager> manager, Clock clock)
    : m_name(std::move(name)),
      m_rootRequestType(std::move(rootRequestType)),
      m_dependentRequestTypes(std::move(dependentRequestTypes)),
      m_bounce(static_cast<std::chrono::seconds::rep>(bounceSeconds)),
      m_manager(std::move(manager)),
      m_clock(std::move(clock))
{
    // Both lambdas capture this, so they must be gone from the manager before the object is;
    // m_name is the key the destructor removes them by.
    m_manager->AddTicketCheck(
        m_rootRequestType, [this](const std::string& type) { return CheckBounce(type); }, m_name);
    for (const auto& type : m_dependentRequestTypes)
        m_manager->AddTicketObserver(
            type, [this](const std::string& name, TicketResult result) { OnDependentTicket(name, result); },
            m_name);
}

CRequestBouncerInterceptor::~CRequestBouncerInterceptor()
{
    std::set<std::string> types(m_dependentRequestTypes.begin(), m_dependentRequestTypes.end());
    types.insert(m_rootRequestType);
    m_manager->RemoveTicketHandlers(types, m_name);
}

TicketResult CRequestBouncerInterceptor::CheckBounce(const std::string&)
{
    std::lock_guard lock(m_mutex);
    if (!m_bouncing)
        return Server::IRequestCounterManager::TicketGranted;
    // The end itself still counts as bouncing: a refusal at second 100 with a bounce of 5 refuses
    // up to and including 105, and the first check after that clears the flag.
    if (m_clock() <= m_bounceUntil)
        return Server::IRequestCounterManager::TicketRefused;
    m_bouncing = false;
    return Server::IRequestCounterManager::TicketGranted;
}

void CRequestBouncerInterceptor::OnDependentTicket(const std::string&, TicketResult result)
{
    if (result != Server::IRequestCounterManager::TicketRefused)
        return;
    std::lock_guard lock(m_mutex);
    // Each further refusal restarts the window: refusals at 100 and 103 with a bounce of 5 end it
    // at 108, not 105.
    m_bouncing = true;
    m_bounceUntil = m_clock() + m_bounce;
}

std::unique_ptr<CRequestBouncerInterceptor> MakeStaticObjectsBouncer(
    std::shared_ptr<Server::IRequestCounterManager> manager, CRequestBouncerInterceptor::Clock clock)
{
    return std::make_unique<CRequestBouncerInterceptor>(
        "static_objects", "Brix.Common.Services.Replication.GetStaticObjectsRequest",
        std::vector<std::string>{"Brix.Common.Services.Replication.GetStaticObjectsDataRequest",
                                 "Brix.Common.Services.Replication.PublishLogRequest"},
        5, std::move(manager), std::move(clock));
}

}  // namespace Brix::NetworkGrpc::ServerGrpcVanilla
