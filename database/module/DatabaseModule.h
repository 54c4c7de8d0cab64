#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "database/module/DatabaseModuleBridge.h"
#include "kernel/module/CommonModule.h"

namespace Brix::Common::Kernel
{
class IStartupConfigurationResource;
class IInstallConfigurationResource;
}  // namespace Brix::Common::Kernel

namespace Brix::Common::Database
{
class ITransactionManager;
}

namespace Brix::Common::Message::Monitor
{
class CDatabaseStatusUpdate;
}

namespace Brix::Common::Module
{
class CFunctionCallMessageProcessor;
}

namespace Brix::Database::Common
{
class IAcquisitionStrategy;
class IConnectionCreator;
class IDBBuilder;
struct BuildInfo;
}  // namespace Brix::Database::Common

namespace Brix::Database::Database
{

class CConnectionPool;
class CConnectionPoolConfiguration;
class CDatabaseResource;

/// The server module that owns the data layer: chooses the engine's builder,
/// opens the connection pool, has the builder create the transaction
/// manager and the mappers, and publishes them as the database resource
/// (ResourceType::Database). Turns the pool's reports into trace-log lines, QoS event logs
/// and DatabaseStatusUpdate messages. Dismantles the data layer when destroyed.
class CDatabaseModule : public Brix::Common::Module::CCommonModule, public IDatabaseModuleReports
{
public:
    /// Waits between two probes of the database, in seconds.
    using ProbeWait = std::function<void(int seconds)>;

    CDatabaseModule();
    ~CDatabaseModule() override;

    std::string GetName() const override { return "CDatabaseModule"; }

    void SendQosReport(const Brix::Database::Common::QosStatistics& statistics) override;
    void SendDatabaseStatusUpdate(bool isDbRunning) override;

    /// Proves that the creator can open a connection: at most 12 attempts,
    /// 10 seconds apart, each failure but the last logged; the last
    /// failure's error leaves.
    static void ProbeDatabaseConnection(const std::shared_ptr<Common::IConnectionCreator>& creator,
                                        const ProbeWait& wait);

    const std::shared_ptr<CConnectionPool>& GetConnectionPool() const { return m_connectionPool; }
    const std::shared_ptr<Brix::Common::Database::ITransactionManager>& GetTransactionManager() const
    {
        return m_transactionManager;
    }
    /// Replaces the 10-second wait of the start-up probe (tests).
    void SetProbeWait(ProbeWait wait) { m_probeWait = std::move(wait); }

    static constexpr int kProbeAttempts = 12;
    static constexpr int kProbeWaitSeconds = 10;

protected:
    void OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr& resources) override;
    void OnStart() override;
    bool OnStop(bool force) override;

private:
    void OnDatabaseStatusUpdate(
        const std::shared_ptr<Brix::Common::Message::Monitor::CDatabaseStatusUpdate>& message);
    void CreateDBBuilder();
    void CreateStartupConnectionPool();
    /// Fills the dynamic-group storage through its mapper (type 335).
    void LoadDynamicGroupStorage();

    std::shared_ptr<CConnectionPool> m_connectionPool;
    std::shared_ptr<Brix::Common::Database::ITransactionManager> m_transactionManager;
    std::shared_ptr<Common::IDBBuilder> m_dbBuilder;
    std::shared_ptr<CDatabaseResource> m_dbResource;
    std::shared_ptr<Brix::Common::Kernel::IStartupConfigurationResource> m_startupConfigurationResource;
    std::shared_ptr<Brix::Common::Kernel::IInstallConfigurationResource> m_installConfigurationResource;
    std::shared_ptr<Common::BuildInfo> m_buildInfo;
    std::shared_ptr<Common::IAcquisitionStrategy> m_acquisitionStrategy;
    std::shared_ptr<CConnectionPoolConfiguration> m_connectionPoolConfiguration;
    std::shared_ptr<Brix::Common::Kernel::IResource> m_configEngine;
    std::shared_ptr<CDatabaseModuleBridge> m_moduleBridge;
    std::shared_ptr<Brix::Common::Module::CFunctionCallMessageProcessor> m_messageProcessor;
    Brix::Common::Kernel::CResourceCollectionPtr m_resourceCollection;
    ProbeWait m_probeWait;
    /// A dropped QoS report was logged; cleared by the next one sent.
    std::atomic<bool> m_qosDropLogged{false};
};

}  // namespace Brix::Database::Database
