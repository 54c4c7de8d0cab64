#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/dialect/DatabaseType.h"
#include "database/etl/invoker/ETLInternalLogItem.h"
#include "database/etl/invoker/LogSequenceRange.h"
#include "database/etl/invoker/ServerIdentity.h"
#include "database/etl/plans/EtlPlanManager.h"
#include "database/etl/plugins/ETLPlugin.h"
#include "database/etl/plugins/ETLPluginsSet.h"

namespace spdlog
{
class logger;
}

namespace Json
{
class Value;
}

namespace Brix::Common::Kernel
{
class ITranslator;
}

namespace Brix::Common::Logs
{
class IMetadata;
class ISymbolContainer;
}  // namespace Brix::Common::Logs

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
class CModuleFeatureToggling;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::TableChanges
{
class TableChangesStatus;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{
class CMemoryTableImprintManager;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
{

/// Turns one batch of received logs into rows of the reporting tables: groups
/// the logs by log type and runs each type's built-in plan on the ETL engine
/// in one transaction that also hands out the logs' change sequence numbers,
/// with the plug-in events around it. One invoker serves one use on one
/// thread; the concrete class resolves the server's identity and fills the
/// plug-in set.
class CETLInvoker
{
public:
    using LogType = ETLPlugin::LogType;
    using Items = ETLPlugin::Items;

    /// The IBaseCallbacks operations over the invoker, once for both kinds.
    template <typename Interface>
    class BaseCallbacksImpl : public Interface
    {
    public:
        explicit BaseCallbacksImpl(CETLInvoker* owner) : invoker(owner) {}

        DatabaseType GetDatabaseType() const override;
        std::shared_ptr<Brix::Database::Common::IConnectionPool> GetConnectionPool() const override;
        const ServerIdentity& GetServerUuid() override;
        std::shared_ptr<spdlog::logger> GetLogger() const override;
        bool IsRecoveringFromBackup() const override;

    protected:
        CETLInvoker* invoker;
    };

    /// Bound to an open transaction: the plan run's or RunInTransaction's.
    class TransactionCallbacksImpl final : public BaseCallbacksImpl<ETLPlugin::ITransactionCallbacks>
    {
    public:
        TransactionCallbacksImpl(CETLInvoker* owner, CTransaction* open)
            : BaseCallbacksImpl(owner), transaction(open)
        {
        }

        CTransaction& GetTransaction() override { return *transaction; }

    private:
        CTransaction* transaction;
    };

    /// Handed to the events outside any transaction.
    class ProcessCallbacksImpl final : public BaseCallbacksImpl<ETLPlugin::IProcessCallbacks>
    {
    public:
        explicit ProcessCallbacksImpl(CETLInvoker* owner) : BaseCallbacksImpl(owner) {}

        void WriteLogs(LogType logType, Items& items) override;
        void RunInTransaction(const std::string& name, const Work& work) override;
    };

    /// The log writer of the plug-ins: runs logs that a plug-in made through
    /// their log type's plan.
    class CPlugin
    {
    public:
        explicit CPlugin(CETLInvoker& owner) : invoker(owner) {}

        void WriteLogs(LogType logType, Items& items);

    private:
        CETLInvoker& invoker;
    };

    /// Throws "CETLInvoker::CETLInvoker: Null translator." without a translator.
    CETLInvoker(std::shared_ptr<Brix::Database::Common::IConnectionPool> pool, DatabaseType databaseType,
                std::shared_ptr<Brix::Common::Kernel::ITranslator> translator,
                std::shared_ptr<ETL::CMemoryTableImprintManager> imprintManager,
                std::shared_ptr<CModuleFeatureToggling> featureToggles, bool recoveringFromBackup,
                std::shared_ptr<TableChanges::TableChangesStatus> tableChangesStatus);
    virtual ~CETLInvoker();
    CETLInvoker(const CETLInvoker&) = delete;
    CETLInvoker& operator=(const CETLInvoker&) = delete;

    /// Resolves the server's object id and uuid text into `identity`.
    virtual void GetServerUuid(ServerIdentity& identity) = 0;

    /// Runs the logs, given as four parallel lists in batch order, log type
    /// by log type in ascending order. The id lookups are moved out. True when
    /// every log type went through.
    bool Run(const std::vector<std::shared_ptr<Brix::Common::Logs::IMetadata>>& metadatas,
             const std::vector<std::shared_ptr<Brix::Common::Logs::ISymbolContainer>>& datas,
             std::vector<IdLookups>& idLookups, const std::vector<std::int32_t>& sourceIds);

    /// Runs one plan on the logs of one log type in one transaction that
    /// numbers them; throws on failure.
    void ProcessETLDataOne(const std::string& planText, Items& items, LogType logType,
                           LogSequenceRange& range);

    /// The next unused change sequence number of received logs, 1 when the
    /// counter was never written; the counter row stays locked until the
    /// transaction ends.
    std::int64_t ReadLogSequenceCsn(CTransaction& transaction);
    /// The counter's locking read in the database type's dialect.
    static const char* ReadLogSequenceStatement(DatabaseType databaseType);

    void OnBeginETLLoop();
    void OnFinishedETLLoop();

    DatabaseType GetDatabaseType() const { return m_databaseType; }
    const std::shared_ptr<Brix::Database::Common::IConnectionPool>& GetConnectionPool() const
    {
        return m_pool;
    }
    const std::shared_ptr<spdlog::logger>& GetLogger() const { return m_logger; }
    bool IsRecoveringFromBackup() const { return m_recoveringFromBackup; }
    /// The server identity, resolved through GetServerUuid while its uuid is empty.
    const ServerIdentity& GetServerIdentity();
    const std::vector<std::string>& GetLanguages() const { return m_languages; }
    const ETL::EtlPlanManager& GetPlanManager() const { return m_planManager; }
    ETLPluginsSet& GetPluginsSet() { return m_plugins; }

private:
    /// Links the run's threat and scan logs to each other.
    void UpdateThreatScanRelationship(const std::vector<std::int32_t>& sourceIds,
                                      const LogSequenceRange& range, LogType logType);
    void WriteLogSequenceCsn(CTransaction& transaction, std::int64_t value);
    void RunAttempt(const Json::Value& plan, Items& items, LogType logType, LogSequenceRange& range,
                    bool dimensionImprints);

    DatabaseType m_databaseType;
    std::shared_ptr<Brix::Database::Common::IConnectionPool> m_pool;
    std::shared_ptr<CModuleFeatureToggling> m_featureToggles;
    std::shared_ptr<spdlog::logger> m_logger;
    std::shared_ptr<ETL::CMemoryTableImprintManager> m_imprintManager;
    ETL::EtlPlanManager m_planManager;
    std::vector<std::string> m_languages;
    std::shared_ptr<Brix::Common::Kernel::ITranslator> m_translator;
    ServerIdentity m_serverIdentity;
    bool m_recoveringFromBackup;
    std::shared_ptr<TableChanges::TableChangesStatus> m_tableChangesStatus;
    ETLPluginsSet m_plugins;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
