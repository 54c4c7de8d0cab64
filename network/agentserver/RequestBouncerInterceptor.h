#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "network/grpc-server/RequestCounterManager.h"

namespace Brix::NetworkGrpc::ServerGrpcVanilla
{

/// A throttling rule on the request counter: once a ticket of one of the
/// dependent request types is refused, tickets of the root type are refused
/// for the bounce time. Its hooks live under its name from construction to
/// destruction.
class CRequestBouncerInterceptor
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    CRequestBouncerInterceptor(std::string name, std::string rootRequestType,
                               std::vector<std::string> dependentRequestTypes, std::uint64_t bounceSeconds,
                               std::shared_ptr<Server::IRequestCounterManager> manager,
                               Clock clock = &std::chrono::steady_clock::now);
    ~CRequestBouncerInterceptor();
    CRequestBouncerInterceptor(const CRequestBouncerInterceptor&) = delete;
    CRequestBouncerInterceptor& operator=(const CRequestBouncerInterceptor&) = delete;

    Server::IRequestCounterManager::TicketResult CheckBounce(const std::string& requestType);
    void OnDependentTicket(const std::string& requestType,
                           Server::IRequestCounterManager::TicketResult result);

private:
    std::string m_name;
    std::string m_rootRequestType;
    std::vector<std::string> m_dependentRequestTypes;
    std::chrono::seconds m_bounce;
    std::shared_ptr<Server::IRequestCounterManager> m_manager;
    Clock m_clock;
    // The manager runs the hooks under its own lock; this one keeps the
    // state whole on its own.
    std::mutex m_mutex;
    bool m_bouncing = false;
    std::chrono::steady_clock::time_point m_bounceUntil;
};

/// The static-object rule of the agent endpoint: GetStaticObjects is refused
/// for 5 seconds after a GetStaticObjectsData or PublishLog call was refused.
std::unique_ptr<CRequestBouncerInterceptor> MakeStaticObjectsBouncer(
    std::shared_ptr<Server::IRequestCounterManager> manager,
    CRequestBouncerInterceptor::Clock clock = &std::chrono::steady_clock::now);

}  // namespace Brix::NetworkGrpc::ServerGrpcVanilla
