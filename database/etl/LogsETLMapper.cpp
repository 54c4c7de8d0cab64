/*
 * Sets up the log processing mapper and turns the UUIDs inside log rows into database ids. On
 * construction it reads the symbol catalogue into a table, by log type, of the symbols that hold a
 * task, trigger or staff user UUID, each with its target column and resolver. For a batch,
 * ResolveSourceIds fills in the source ids; for a single row, LookupSymbolIds uses the table to
 * produce column values. The imprint manager, table changes status and report settings are
 * supplied later through setters.
 */
#include "database/etl/LogsETLMapper.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <set>
#include <stdexcept>

#include "database/dal/UuidToIdMapper.h"
#include "database/etl/plugins/ETLInvokerMailQuarantinePlugin.h"
#include "database/etl/plugins/LastOrvathLinkPlugin.h"
#include "database/etl/processing/DuplicityFilter.h"
#include "database/etl/processing/ETLMetrics.h"
#include "database/etl/processing/KeyframeNumbers.h"
#include "database/logs/LogTypeRegistry.h"
#include "database/tags/TableChangesStatus.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "symbols/catalogue/SymbolCatalogue.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using Brix::Common::DataDefinition::Symbol::SymbolDefinition;

// Each routine serves one resolver: the first for triggers, the second for tasks, users and log
// sources.
constexpr const char* kTriggerGroupRoutine = "usp_automation_client_trigger_group_get_id_for_trigger_uuid";
constexpr const char* kStaticObjectRoutine = "usp_static_object_ids_get";

}  // namespace

// Members are initialized in the order the class declares them, not the order written here. The
// declaration must therefore keep etlLogger before plugins, and staticObjectIdResolver before
// keyframeNumbers, because the later ones are built from the earlier.
CLogsETLMapper::CLogsETLMapper(
    std::int32_t type, const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool,
    const std::shared_ptr<CModuleFeatureToggling>& toggling, const std::string& uuid,
    std::shared_ptr<Brix::Common::Kernel::IPrometheusMetricsResource> metricsResource)
    : databaseType(type),
      connectionPool(pool),
      featureToggling(toggling),
      serverUuid(uuid),
      logger(Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
          Brix::Common::TraceLog::LoggerScope::Database)),
      duplicityFilter(std::make_unique<CLogDuplicityFilter>(static_cast<DatabaseType>(type), pool)),
      etlLogger(Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
          Brix::Common::TraceLog::LoggerScope::Etl)),
      metrics(std::make_unique<CETLMetrics>(std::move(metricsResource))),
      plugins(etlLogger),
      triggerGroupIdResolver(std::make_shared<CUuidToIdMapper>(static_cast<DatabaseType>(type), pool,
                                                               kResolverCapacity, kTriggerGroupRoutine)),
      staticObjectIdResolver(std::make_shared<CUuidToIdMapper>(static_cast<DatabaseType>(type), pool,
                                                               kResolverCapacity, kStaticObjectRoutine)),
      keyframeNumbers(
          std::make_unique<CKeyframeNumbers>(static_cast<DatabaseType>(type), pool, staticObjectIdResolver))
{
    // These statistics have neither clock nor status; SetReportSettings replaces them with ones
    // that do.
    statistics = std::make_unique<CLogProcessingStatistics>(etlLogger);
    // The plug-ins that keep state across batches live in the mapper's list.
    plugins.Add(std::make_shared<ETLUtils::CLastOrvathLinkPlugin>());
    plugins.Add(std::make_shared<ETLUtils::ETLInvokerMailQuarantinePlugin>());
    // Has to run after both resolvers exist, since the table entries copy their pointers.
    LoadUuidSymbols();
}

// Defined here because unique_ptr needs the complete types of its members to delete them.
CLogsETLMapper::~CLogsETLMapper() = default;

void CLogsETLMapper::SetImprintManager(std::shared_ptr<ETL::CMemoryTableImprintManager> manager)
{
    imprintManager = std::move(manager);
}

void CLogsETLMapper::SetTableChangesStatus(std::shared_ptr<TableChanges::TableChangesStatus> status)
{
    tableChangesStatus = std::move(status);
}

// Builds a new statistics object from the stored settings, so whatever the previous one had
// gathered is dropped.
void CLogsETLMapper::SetReportSettings(ReportSettings settings)
{
    reportSettings = std::move(settings);
    statistics = std::make_unique<CLogProcessingStatistics>(etlLogger, reportSettings.statisticsClock,
                                                            reportSettings.status);
}

void CLogsETLMapper::AddPlugin(std::shared_ptr<ETLUtils::ETLPlugin> plugin)
{
    plugins.Add(std::move(plugin));
}

std::map<std::int32_t, std::int64_t> CLogsETLMapper::GetKeyframeNumbers(const std::string& sourceUuid)
{
    return keyframeNumbers->GetKeyframeNumbers(sourceUuid);
}

void CLogsETLMapper::TrimTableChanges()
{
    // Without a status set through SetTableChangesStatus there is nothing to trim and the call
    // does nothing.
    if (tableChangesStatus)
        tableChangesStatus->Trim();
}

void CLogsETLMapper::LoadUuidSymbols()
{
    Brix::Symbols::Server::SymbolDefinitions definitions;
    Brix::Symbols::Server::CSymbolDefinitionCatalogue::Fill(definitions);

    // Points into definitions, which must therefore stay unchanged until the end of this method.
    std::vector<const SymbolDefinition*> kept;
    for (const auto& definition : definitions)
    {
        const auto kind = definition.symbol_data_type();
        // Aggregated symbols and those without a log id are left out, as are all other data types.
        if (definition.has_log_id() &&
            (kind == SymbolDefinition::ST_SO_CLIENT_TASK || kind == SymbolDefinition::ST_SO_CLIENT_TRIGGER ||
             kind == SymbolDefinition::ST_SO_STAFF_USER) &&
            definition.symbol_aggregation() == SymbolDefinition::SA_NONE)
            kept.push_back(&definition);
    }
    // Sorting brings the symbols of one log type together, so the registry is asked once per type.
    // Being stable, it keeps repeated definitions in catalogue order.
    std::stable_sort(
        kept.begin(), kept.end(),
        [](const SymbolDefinition* a, const SymbolDefinition* b)
        { return a->log_id() != b->log_id() ? a->log_id() < b->log_id() : a->data_id() < b->data_id(); });

    const auto& registry = Brix::Common::Logs::GetLogTypeRegistry();
    std::int32_t checkedLogType = 0;
    // Separate flag, so that a first log id equal to the initial 0 is still checked.
    bool checked = false;
    for (const auto* definition : kept)
    {
        // Every log type of the catalogue must be one the registry knows.
        if (!checked || definition->log_id() != checkedLogType)
        {
            registry.GetLogDescriptor(definition->log_id());
            checkedLogType = definition->log_id();
            checked = true;
        }
        auto& entries = uuidSymbols[definition->log_id()];
        // Keeps the entries ascending and unique by symbol id. For data ids 5, 9, 9 the list ends
        // with two entries, and the second definition of 9 overwrites the column and resolver of
        // the first.
        auto entry =
            std::lower_bound(entries.begin(), entries.end(), definition->data_id(),
                             [](const UuidSymbolEntry& e, std::int32_t id) { return e.symbolId < id; });
        if (entry == entries.end() || entry->symbolId != definition->data_id())
            entry = entries.insert(entry, UuidSymbolEntry{definition->data_id(), {}, nullptr});
        switch (definition->symbol_data_type())
        {
            case SymbolDefinition::ST_SO_CLIENT_TASK:
                entry->columnName = "TaskId_id";
                entry->resolver = staticObjectIdResolver;
                break;
            case SymbolDefinition::ST_SO_CLIENT_TRIGGER:
                entry->columnName = "TriggerGroupId_id";
                entry->resolver = triggerGroupIdResolver;
                break;
            case SymbolDefinition::ST_SO_STAFF_USER:
                entry->columnName = "UserId_id";
                entry->resolver = staticObjectIdResolver;
                break;
            // The filter above lets only the three handled kinds through; this catches a kind
            // added there but not here.
            default:
                throw std::runtime_error("Unexpected symbol.");
        }
    }
}

// Which symbol carries the source UUID depends on the log type, so the registry is asked for it.
std::string CLogsETLMapper::SourceUuid(const Brix::Common::Database::CSerializedRow& row)
{
    const auto logType = row.metadata->GetLogType();
    const auto& descriptor = Brix::Common::Logs::GetLogTypeRegistry().GetLogDescriptor(logType);
    return row.data->GetUuid(descriptor->GetSourceUuidSymbol(logType)).uuid();
}

// Collects the distinct sources first and resolves them in one GetIds call: 1000 rows from 3
// sources ask for 3 UUIDs. The second pass reads each UUID again, so the row data must not change
// in between.
void CLogsETLMapper::ResolveSourceIds(std::vector<Brix::Common::Database::CSerializedRow>& rows)
{
    std::set<std::string> uuids;
    for (const auto& row : rows)
        uuids.insert(SourceUuid(row));
    const auto ids = staticObjectIdResolver->GetIds(uuids);
    for (auto& row : rows)
        row.sourceId = ids.at(SourceUuid(row));
}

// Returns one value per column known for the row's log type. An empty result means the type has no
// such symbols, whereas a column holding nullopt means this row lacks the symbol.
CLogsETLMapper::IdLookups CLogsETLMapper::LookupSymbolIds(const Brix::Common::Database::CSerializedRow& row)
{
    IdLookups lookups;
    // Uses find because operator[] would add an empty list for each unlisted log type.
    const auto found = uuidSymbols.find(row.metadata->GetLogType());
    if (found == uuidSymbols.end())
        return lookups;
    for (const auto& entry : found->second)
    {
        if (row.data->Contains(entry.symbolId))
            lookups[entry.columnName] = entry.resolver->GetId(row.data->GetUuid(entry.symbolId).uuid());
        else
            lookups[entry.columnName] = std::nullopt;
    }
    return lookups;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
