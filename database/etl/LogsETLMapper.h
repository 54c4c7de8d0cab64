#pragma once

#include <boost/container/flat_map.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/dialect/DatabaseType.h"
#include "database/etl/interfaces/ETLMappers.h"
#include "database/etl/plans/EtlPlanManager.h"
#include "database/etl/plugins/ETLPluginsSet.h"
#include "database/etl/processing/LogProcessingStatistics.h"
#include "database/etl/utils/DisabledLogsFilter.h"

namespace spdlog
{
class logger;
}

namespace Brix::Common::Kernel
{
class IPrometheusMetricsResource;
}

namespace Brix::Common::Database
{
class IUuidToIdMapper;
}

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{
class CMemoryTableImprintManager;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::TableChanges
{
class TableChangesStatus;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

class CModuleFeatureToggling;
class CLogsETLMapperETLInvoker;
class CLogDuplicityFilter;
class CETLMetrics;
class CKeyframeNumbers;

/// The logs ETL: one object per server, made by the database builder and
/// filed under mapper type 313. It resolves the received logs' sources and
/// uuid values to object ids and runs each log type's ETL plan through an
/// invoker of its own per use. It takes no lock: one ProcessETLData at a time.
class CLogsETLMapper : public Brix::Common::Database::IETLLogMapper
{
public:
    /// The object ids of a row's uuid symbols by column name; empty where
    /// the row has no value for the symbol.
    using IdLookups = std::map<std::string, std::optional<std::int32_t>>;

    /// One uuid symbol of a log type whose values are looked up as object ids.
    struct UuidSymbolEntry
    {
        std::int32_t symbolId = 0;
        std::string columnName;
        std::shared_ptr<Brix::Common::Database::IUuidToIdMapper> resolver;
    };
    using UuidSymbols = boost::container::flat_map<std::int32_t, std::vector<UuidSymbolEntry>>;

    static constexpr std::int32_t kMapperType = 313;
    /// The capacity of each identifier resolver's cache.
    static constexpr std::int32_t kResolverCapacity = 500000;

    CLogsETLMapper(std::int32_t databaseType,
                   const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool,
                   const std::shared_ptr<CModuleFeatureToggling>& featureToggling,
                   const std::string& serverUuid,
                   std::shared_ptr<Brix::Common::Kernel::IPrometheusMetricsResource> metrics);
    ~CLogsETLMapper() override;
    CLogsETLMapper(const CLogsETLMapper&) = delete;
    CLogsETLMapper& operator=(const CLogsETLMapper&) = delete;

    std::int32_t GetMapperType() override { return kMapperType; }
    std::vector<Brix::Common::Database::ProcessedLogSource> ProcessETLData(
        Brix::Common::Database::SerializedRowsByLogType& batch,
        const std::shared_ptr<Brix::Common::Kernel::ITranslator>& translator,
        const Brix::Common::Database::ETLProcessOptions& options) override;
    std::map<std::int32_t, std::int64_t> GetKeyframeNumbers(const std::string& sourceUuid) override;
    /// Trims the table-change status (once it holds 1010 entries, to the
    /// newest 1000).
    void TrimTableChanges() override;

    /// Fills every row's source id from its source uuid, with one bulk
    /// request for the distinct uuids. A uuid without an id throws
    /// std::out_of_range.
    void ResolveSourceIds(std::vector<Brix::Common::Database::CSerializedRow>& rows);
    /// The row's identifier map: an entry per uuid symbol of its log type.
    IdLookups LookupSymbolIds(const Brix::Common::Database::CSerializedRow& row);

    /// Where the "Disabled Logs" and "Log duration statistics" sections go and
    /// the clocks that hold them to one report per 15 seconds. Unset members
    /// mean the process's status logger and the system clocks.
    struct ReportSettings
    {
        std::shared_ptr<Products::Common::Brix::TraceLog::IStatusLogger> status;
        ETLUtils::CETLDisabledLogsFilter::Clock disabledLogsClock;
        CLogProcessingStatistics::Clock statisticsClock;
    };
    /// Takes effect for the statistics at once and for the disabled-log
    /// filter when the first batch creates it.
    void SetReportSettings(ReportSettings settings);

    /// Appends a plug-in to the mapper's own list, which every invoker shares.
    void AddPlugin(std::shared_ptr<ETLUtils::ETLPlugin> plugin);
    const ETLUtils::ETLPluginsSet& GetPlugins() const { return plugins; }

    /// Set by the database builder right after construction.
    void SetImprintManager(std::shared_ptr<ETL::CMemoryTableImprintManager> manager);
    const std::shared_ptr<ETL::CMemoryTableImprintManager>& GetImprintManager() const
    {
        return imprintManager;
    }
    void SetTableChangesStatus(std::shared_ptr<TableChanges::TableChangesStatus> status);

    /// Shared with the report accelerator's access mapper, cache and all.
    std::shared_ptr<Brix::Common::Database::IUuidToIdMapper> GetStaticObjectIdResolver() const
    {
        return staticObjectIdResolver;
    }
    const UuidSymbols& GetUuidSymbols() const { return uuidSymbols; }
    /// The disabled-log filter, made by the first ProcessETLData; empty before.
    const std::shared_ptr<ETLUtils::CETLDisabledLogsFilter>& GetDisabledLogsFilter() const
    {
        return disabledLogsFilter;
    }

    /// The uuid text of the row's source: the value of its log type's source
    /// symbol.
    static std::string SourceUuid(const Brix::Common::Database::CSerializedRow& row);

private:
    friend class CLogsETLMapperETLInvoker;

    void LoadUuidSymbols();

    ETL::EtlPlanManager planManager;
    std::int32_t databaseType;
    std::shared_ptr<Brix::Database::Common::IConnectionPool> connectionPool;
    std::shared_ptr<CModuleFeatureToggling> featureToggling;
    std::shared_ptr<ETL::CMemoryTableImprintManager> imprintManager;
    std::string serverUuid;
    std::int32_t serverId = 0;
    bool serverIdKnown = false;
    std::shared_ptr<spdlog::logger> logger;
    std::unique_ptr<CLogDuplicityFilter> duplicityFilter;
    std::unique_ptr<CLogProcessingStatistics> statistics;
    std::shared_ptr<spdlog::logger> etlLogger;
    std::unique_ptr<CETLMetrics> metrics;
    std::shared_ptr<ETLUtils::CETLDisabledLogsFilter> disabledLogsFilter;
    ETLUtils::ETLPluginsSet plugins;
    std::shared_ptr<TableChanges::TableChangesStatus> tableChangesStatus;
    std::shared_ptr<Brix::Common::Database::IUuidToIdMapper> triggerGroupIdResolver;
    UuidSymbols uuidSymbols;
    std::shared_ptr<Brix::Common::Database::IUuidToIdMapper> staticObjectIdResolver;
    std::unique_ptr<CKeyframeNumbers> keyframeNumbers;
    ReportSettings reportSettings;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
