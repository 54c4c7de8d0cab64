#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "database/interfaces/ConnectionPool.h"

namespace boost::asio
{
class io_context;
}

namespace spdlog
{
class logger;
}

namespace Brix::Database::Common
{
class IAcquisitionStrategy;
class IConnectionCreator;
class IConnectionPoolMapper;
}  // namespace Brix::Database::Common

namespace Brix::Database::Database
{

class IDatabaseModuleBridge;

/// What the pool is built from; read only after construction.
class CConnectionPoolConfiguration
{
public:
    CConnectionPoolConfiguration(std::shared_ptr<Common::IAcquisitionStrategy> acquisitionStrategy,
                                 std::shared_ptr<Common::IConnectionCreator> connectionCreator,
                                 bool connectionCheckEnabled, std::int32_t connectionCheckPeriod,
                                 std::int32_t evictionPeriod, std::int32_t maxIdleTime,
                                 std::shared_ptr<Common::IConnectionPoolMapper> poolMapper)
        : m_acquisitionStrategy(std::move(acquisitionStrategy)),
          m_connectionCreator(std::move(connectionCreator)),
          m_connectionCheckEnabled(connectionCheckEnabled),
          m_connectionCheckPeriod(connectionCheckPeriod),
          m_evictionPeriod(evictionPeriod),
          m_maxIdleTime(maxIdleTime),
          m_poolMapper(std::move(poolMapper))
    {
    }

    std::shared_ptr<Common::IAcquisitionStrategy> m_acquisitionStrategy;
    std::shared_ptr<Common::IConnectionCreator> m_connectionCreator;
    bool m_connectionCheckEnabled;
    std::int32_t m_connectionCheckPeriod;  ///< seconds
    std::int32_t m_evictionPeriod;         ///< seconds
    std::int32_t m_maxIdleTime;            ///< seconds
    std::shared_ptr<Common::IConnectionPoolMapper> m_poolMapper;
};

class CConnectionPool;

/// The handle Acquire returns: holds the connection and keeps the pool alive.
class CConnectionSmartPtr : public Brix::Common::Database::IConnectionSmartPtr
{
public:
    /// Raises "Connection is null." for an empty connection.
    CConnectionSmartPtr(std::shared_ptr<Brix::Common::Database::IConnection> connection,
                        std::shared_ptr<CConnectionPool> pool);
    ~CConnectionSmartPtr() override;
    CConnectionSmartPtr(const CConnectionSmartPtr&) = delete;
    CConnectionSmartPtr& operator=(const CConnectionSmartPtr&) = delete;

    std::shared_ptr<Brix::Common::Database::IConnection> GetConnection() override { return m_connection; }

private:
    std::shared_ptr<Brix::Common::Database::IConnection> m_connection;
    std::shared_ptr<CConnectionPool> m_pool;
};

/// The server's pool of database connections. Opens the strategy's minimum
/// when constructed, grows in steps up to the maximum (lowered to what the
/// server allows), waits when exhausted, checks every connection it hands
/// out and replaces broken ones, reuses the most recently used idle
/// connection first, and on one maintenance thread checks idle connections,
/// closes those idle too long above the minimum and reports QoS figures.
/// Always owned by shared pointers; every handle keeps it alive.
class CConnectionPool : public Common::IConnectionPool, public std::enable_shared_from_this<CConnectionPool>
{
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    /// Raises what opening the first connections raised; the connections
    /// opened so far are logged off first.
    CConnectionPool(std::shared_ptr<CConnectionPoolConfiguration> configuration,
                    std::shared_ptr<IDatabaseModuleBridge> databaseModuleBridge);
    ~CConnectionPool() override;
    CConnectionPool(const CConnectionPool&) = delete;
    CConnectionPool& operator=(const CConnectionPool&) = delete;

    std::shared_ptr<Common::IQosConnectionPoolInterceptor> GetQosInterceptor() override;
    void SetQosInterceptor(const std::shared_ptr<Common::IQosInterceptor>& interceptor) override;
    std::shared_ptr<Brix::Common::Database::IConnectionSmartPtr> Acquire(
        int timeoutSeconds, const std::string& transactionName) override;
    void Release(const std::shared_ptr<Common::CConnectionResource>& connection) override;
    void SetQosReportInterval(int seconds) override;
    void SetQosAdviceMethodIdentifier(
        const std::shared_ptr<Common::IQosAdviceMethodIdentifier>& identifier) override;
    std::shared_ptr<Common::IQosAdviceMethodIdentifier> GetQosAdviceMethodIdentifier() override;

    /// Logs off every idle connection and stops the maintenance thread.
    /// Connections in use are not touched.
    void Shutdown();

    /// The maintenance jobs, as the maintenance thread runs them.
    void CheckIdleConnections();
    void EvictIdleConnections();
    void ReportQos();

    /// Open connections, idle and in use.
    int GetConnectionCount() const;
    int GetIdleConnectionCount() const;
    /// Waits until `reached` answers true for the open connection count and
    /// the number of callers waiting for a free connection (both read under
    /// the pool lock, whenever one of them changes); false when `timeout`
    /// passed first. For tests and diagnostics that follow the pool's state.
    bool WaitForState(const std::function<bool(int connections, int waiting)>& reached,
                      std::chrono::milliseconds timeout) const;
    /// Replaces the wall clock that idle times are measured with (tests).
    void SetClock(Clock clock);

private:
    struct Timers;
    enum class Job
    {
        ConnectionCheck,
        Eviction,
        Qos
    };

    void Initialize();
    std::shared_ptr<Common::CConnectionResource> AcquireInternal(int timeoutSeconds);
    std::shared_ptr<Common::CConnectionResource> TryGetFreeConnection();
    std::shared_ptr<Common::CConnectionResource> TryCreateNewConnections();
    void WaitForFreeConnection(int timeoutSeconds);
    std::shared_ptr<Common::CConnectionResource> RecycleConnection(
        const std::shared_ptr<Common::CConnectionResource>& connection, bool counted);
    void SetDatabaseRunning(bool running);
    void SetDatabaseRunningLocked(bool running);
    void LogTransactionId(const std::string& transactionName,
                          const std::shared_ptr<Common::CConnectionResource>& connection);
    void ReportFailedReset(const std::shared_ptr<Common::CConnectionResource>& connection, const char* error);
    void PushFree(const std::shared_ptr<Common::CConnectionResource>& connection);
    std::shared_ptr<Common::CConnectionResource> PopFree();
    void DisconnectIdleLocked();
    void EnsureTimerThread();
    void StopTimerThread();
    void ArmJob(Job job, int periodSeconds);
    std::chrono::system_clock::time_point Now() const;

    std::shared_ptr<CConnectionPoolConfiguration> m_configuration;
    std::unique_ptr<Timers> m_timers;
    int m_connectionCount = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_freeConnectionCondition;
    /// Signalled when the connection count or the number of waiting callers changes.
    mutable std::condition_variable m_stateCondition;
    std::uint64_t m_wakeups = 0;
    int m_waiting = 0;
    std::vector<std::shared_ptr<Common::CConnectionResource>> m_freeConnections;
    std::shared_ptr<Common::IQosAdviceMethodIdentifier> m_qosAdviceMethodIdentifier;
    std::shared_ptr<Common::IQosConnectionPoolInterceptor> m_qosInterceptor;
    int m_qosReportInterval = 0;
    bool m_databaseRunning = true;
    std::shared_ptr<IDatabaseModuleBridge> m_databaseModuleBridge;
    std::shared_ptr<spdlog::logger> m_logger;
    Clock m_clock;
};

}  // namespace Brix::Database::Database
