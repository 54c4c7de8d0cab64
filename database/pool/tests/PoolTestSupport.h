#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "database/connection/ConnectionCreator.h"
#include "database/connection/OtlConnectionCreator.h"
#include "database/connection/OtlConnectionResource.h"
#include "database/pool/AcquisitionStrategy.h"
#include "database/pool/ConnectionPool.h"
#include "database/pool/ConnectionPoolMapper.h"
#include "database/pool/DatabaseModuleBridge.h"
#include "database/pool/tests/DatabaseTestSupport.h"
#include "database/testing/InstalledTemplate.h"
#include "database/testing/ScratchDatabase.h"

namespace Brix::Testing
{

/// The real creator, with a switch that makes it fail.
class CSwitchableCreator : public Brix::Database::Common::IConnectionCreator
{
public:
    explicit CSwitchableCreator(const std::string& connectionString) : m_creator(connectionString, 1, 10)
    {
        m_creator.SetConnectionPrototype(
            std::make_shared<Brix::Database::Common::DAL::OdbcOtl::COtlConnectionResource>());
    }
    std::shared_ptr<Brix::Database::Common::CConnectionResource> CreateConnection() override
    {
        if (failing)
            throw std::runtime_error("test creator switched off");
        auto connection = m_creator.CreateConnection();
        {
            std::lock_guard lock(m_mutex);
            ++m_created;
        }
        m_createdCondition.notify_all();
        return connection;
    }
    /// Waits until `count` connections have been created in all; false after `timeout`.
    bool WaitForCreated(int count, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        return m_createdCondition.wait_for(lock, timeout, [&] { return m_created >= count; });
    }
    int Created()
    {
        std::lock_guard lock(m_mutex);
        return m_created;
    }
    void SetConnectionPrototype(
        std::shared_ptr<Brix::Database::Common::CConnectionResource> prototype) override
    {
        m_creator.SetConnectionPrototype(std::move(prototype));
    }
    void CheckDriverManager() override { m_creator.CheckDriverManager(); }

    std::atomic<bool> failing{false};

private:
    Brix::Database::Common::DAL::OdbcOtl::COtlConnectionCreator m_creator;
    std::mutex m_mutex;
    std::condition_variable m_createdCondition;
    int m_created = 0;
};

/// The MySQL pool mapper with the server's connection limit replaced.
class CLimitedMapper : public Brix::Database::DALOdbcOtlMySQL::Common::COtlMySQLConnectionPoolMapper
{
public:
    explicit CLimitedMapper(int limit) : m_limit(limit) {}
    std::int32_t GetMaxConnections(
        const std::shared_ptr<Brix::Common::Database::IConnection>& connection) override
    {
        COtlMySQLConnectionPoolMapper::GetMaxConnections(connection);
        return m_limit;
    }

private:
    int m_limit;
};

/// Records what the pool reports; the first `failingReports` QoS reports
/// raise what the bus raises when no module takes the event log.
class CRecordingBridge : public Brix::Database::Database::IDatabaseModuleBridge
{
public:
    void ReportQos(Brix::Database::Common::QosStatistics statistics) override
    {
        {
            std::lock_guard lock(mutex);
            ++attempts;
            if (attempts <= failingReports)
            {
                condition.notify_all();
                throw std::runtime_error("No module is subscribed for message EventLogReceived (27)");
            }
            qos.push_back(statistics);
        }
        condition.notify_all();
    }
    /// Waits until `count` QoS reports were delivered; false after `timeout`.
    bool WaitForQos(std::size_t count, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(mutex);
        return condition.wait_for(lock, timeout, [&] { return qos.size() >= count; });
    }
    void ReportDatabaseStatus(bool isDbRunning) override
    {
        std::lock_guard lock(mutex);
        status.push_back(isDbRunning);
    }
    void InvalidateModule() override {}

    std::vector<bool> Status()
    {
        std::lock_guard lock(mutex);
        return status;
    }
    std::size_t QosCount()
    {
        std::lock_guard lock(mutex);
        return qos.size();
    }

    std::mutex mutex;
    std::condition_variable condition;
    int failingReports = 0;
    int attempts = 0;
    std::vector<Brix::Database::Common::QosStatistics> qos;
    std::vector<bool> status;
};

struct PoolOptions
{
    int minimum = 8;
    int maximum = 24;
    int step = 2;
    bool connectionCheck = false;
    int checkPeriod = 300;
    int evictionPeriod = 120;
    int maxIdleTime = 600;
    std::shared_ptr<Brix::Database::Common::IConnectionPoolMapper> mapper;
    /// The connections' prototype; the plain ODBC resource when empty.
    std::shared_ptr<Brix::Database::Common::CConnectionResource> prototype;
};

struct TestPool
{
    std::shared_ptr<CSwitchableCreator> creator;
    std::shared_ptr<Brix::Database::Common::IAcquisitionStrategy> strategy;
    std::shared_ptr<CRecordingBridge> bridge;
    std::shared_ptr<Brix::Database::Database::CConnectionPool> pool;
};

/// Options of a pool of exactly one connection, so that a test can read the
/// session of the code under test afterwards.
inline PoolOptions SingleConnection()
{
    PoolOptions options;
    options.minimum = 1;
    options.maximum = 1;
    options.step = 1;
    return options;
}

inline TestPool MakePool(const std::string& connectionString, PoolOptions options = {})
{
    TestPool result;
    result.creator = std::make_shared<CSwitchableCreator>(connectionString);
    if (options.prototype)
        result.creator->SetConnectionPrototype(options.prototype);
    result.strategy = std::make_shared<Brix::Database::Common::CAcquisitionStrategyFloatingPoolSize>(
        options.minimum, options.maximum, options.step);
    result.bridge = std::make_shared<CRecordingBridge>();
    auto mapper =
        options.mapper
            ? options.mapper
            : std::make_shared<Brix::Database::DALOdbcOtlMySQL::Common::COtlMySQLConnectionPoolMapper>();
    auto configuration = std::make_shared<Brix::Database::Database::CConnectionPoolConfiguration>(
        result.strategy, result.creator, options.connectionCheck, options.checkPeriod, options.evictionPeriod,
        options.maxIdleTime, mapper);
    result.pool = std::make_shared<Brix::Database::Database::CConnectionPool>(configuration, result.bridge);
    return result;
}

/// A scratch database (see CScratchDatabase) with a small pool of one to two
/// connections on it, shut down before the database is dropped.
struct CPooledScratchDatabase
{
    explicit CPooledScratchDatabase(const std::string& prefix) : CPooledScratchDatabase(prefix, SmallPool())
    {
    }
    CPooledScratchDatabase(const std::string& prefix, PoolOptions options)
        : database(prefix), test(MakePool(database.ConnectionString(), std::move(options)))
    {
        // Links the database tests' logging set-up, which the pooled code needs.
        DatabaseLog();
    }
    ~CPooledScratchDatabase() { test.pool->Shutdown(); }
    CPooledScratchDatabase(const CPooledScratchDatabase&) = delete;
    CPooledScratchDatabase& operator=(const CPooledScratchDatabase&) = delete;

    const std::string& Cs() const { return database.ConnectionString(); }
    const std::shared_ptr<Brix::Database::Database::CConnectionPool>& Pool() const { return test.pool; }
    /// Creates tbl_key_value_pairs as the installer does, for code that keeps
    /// its records there.
    void CreateKeyValueTable() const
    {
        ExecuteOn(Cs(),
                  "CREATE TABLE tbl_key_value_pairs (pair_key VARCHAR(128) NOT NULL PRIMARY KEY, pair_value "
                  "LONGBLOB NULL) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4");
    }

    static PoolOptions SmallPool()
    {
        PoolOptions options;
        options.minimum = 1;
        options.maximum = 2;
        options.step = 1;
        return options;
    }

    CScratchDatabase database;
    TestPool test;
};

/// A scratch database with a new installation's content (see
/// InstallFromTemplate) and a pool of the default options on it, shut down
/// before the database is dropped: what a test suite opens once and shares.
struct CInstalledPooledDatabase
{
    explicit CInstalledPooledDatabase(const std::string& prefix)
        : database(prefix), test(InstalledPool(database.ConnectionString()))
    {
    }
    ~CInstalledPooledDatabase() { test.pool->Shutdown(); }
    CInstalledPooledDatabase(const CInstalledPooledDatabase&) = delete;
    CInstalledPooledDatabase& operator=(const CInstalledPooledDatabase&) = delete;

    const std::string& Cs() const { return database.ConnectionString(); }
    const std::shared_ptr<Brix::Database::Database::CConnectionPool>& Pool() const { return test.pool; }

    CScratchDatabase database;
    TestPool test;

private:
    static TestPool InstalledPool(const std::string& connectionString)
    {
        InstallFromTemplate(connectionString);
        return MakePool(connectionString);
    }
};

inline otl_connect& Otl(const std::shared_ptr<Brix::Common::Database::IConnectionSmartPtr>& handle)
{
    return *std::dynamic_pointer_cast<Brix::Database::Common::DAL::OdbcOtl::COtlConnectionResource>(
                handle->GetConnection())
                ->GetOtlConnect();
}

}  // namespace Brix::Testing
