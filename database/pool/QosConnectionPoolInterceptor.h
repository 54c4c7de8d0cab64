#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "database/interfaces/Qos.h"

namespace Brix::Database::Database
{

class CDatabaseModule;

/// Counts how the server's modules use pooled connections: connections in
/// use, acquisitions still waiting, failed acquisitions and recyclings, and
/// the mean time a connection was held; warns about connections held longer
/// than ten seconds. Safe to call from any thread.
class CQosConnectionPoolInterceptor : public Brix::Database::Common::IQosConnectionPoolInterceptor
{
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    explicit CQosConnectionPoolInterceptor(CDatabaseModule* module);

    void SetNextInterceptor(const std::shared_ptr<Brix::Database::Common::IQosInterceptor>& next) override;
    void OnBeforeAcquire(std::uint64_t acquisitionId, const std::string& name) override;
    void OnAcquired(std::uint64_t acquisitionId,
                    const std::shared_ptr<Brix::Common::Database::IConnection>& connection,
                    const std::string& name) override;
    void OnAcquireFailed(std::uint64_t acquisitionId, const std::string& name) override;
    void OnRelease(const std::shared_ptr<Brix::Common::Database::IConnection>& connection) override;
    void OnRecycleFailure() override;

    /// The figures of the period that ends now; starts the next period.
    Brix::Database::Common::QosStatistics TakeStatistics();

    /// Replaces the wall clock (tests).
    void SetClock(Clock clock) { m_clock = std::move(clock); }

private:
    using Key = std::uint64_t;
    static Key Identity(const std::shared_ptr<Brix::Common::Database::IConnection>& connection);
    std::int64_t ElapsedMicroseconds(std::chrono::system_clock::time_point start) const;

    std::set<Key> m_activeConnections;
    std::map<Key, std::chrono::system_clock::time_point> m_acquisitionStart;
    std::map<Key, std::string> m_connectionNames;
    std::set<std::uint64_t> m_waitingAcquisitions;
    std::uint32_t m_timeoutConnections = 0;
    std::uint32_t m_recycleFailure = 0;
    std::uint32_t m_durationCount = 0;
    std::uint32_t m_durationSumMs = 0;
    std::mutex m_mutex;
    std::shared_ptr<Brix::Database::Common::IQosConnectionPoolInterceptor> m_next;
    CDatabaseModule* m_module;
    Clock m_clock;
};

/// Hands out acquisition identifiers 1, 2, 3 ... under its own lock.
class CQosAdviceMethodIdentifier : public Brix::Database::Common::IQosAdviceMethodIdentifier
{
public:
    std::uint64_t GetNextIdentifier() override;

private:
    std::mutex m_mutex;
    std::uint64_t m_counter = 0;
};

}  // namespace Brix::Database::Database
