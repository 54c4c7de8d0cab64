// The processing loop of the logs ETL mapper: one batch of received logs,
// log type by log type, through source resolution, duplicate filtering, the
// disabled-log filter and the log type's plan run.
#include <algorithm>
#include <stdexcept>

#include "database/etl/LogsETLMapper.h"
#include "database/etl/LogsETLMapperETLInvoker.h"
#include "database/etl/processing/DuplicityFilter.h"
#include "database/etl/processing/ETLMetrics.h"
#include "infrastructure/logging/Stopwatch.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using Brix::Common::Database::CSerializedRow;
using Brix::Common::Database::ProcessedLogSource;
using Brix::Common::Database::RowResult;

constexpr const char* kFailedToWrite = "Failed to write. Check Information level.";

// The (source uuid, source id) pairs of a log type's rows, once each, by
// uuid text (byte-wise) and then by id.
void AppendSources(std::vector<std::pair<std::string, std::int32_t>>& sources, std::int32_t logType,
                   std::vector<ProcessedLogSource>& result)
{
    std::sort(sources.begin(), sources.end());
    sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
    result.reserve(result.size() + sources.size());
    for (const auto& [uuid, id] : sources)
        result.push_back(ProcessedLogSource{id, uuid, logType});
}

}  // namespace

std::vector<ProcessedLogSource> CLogsETLMapper::ProcessETLData(
    Brix::Common::Database::SerializedRowsByLogType& batch,
    const std::shared_ptr<Brix::Common::Kernel::ITranslator>& translator,
    const Brix::Common::Database::ETLProcessOptions& options)
{
    if (!translator)
        throw std::runtime_error("CLogsETLMapper::ProcessETLData(): translator is not initialized!");

    std::vector<ProcessedLogSource> result;
    if (!disabledLogsFilter)
        disabledLogsFilter = std::make_shared<ETLUtils::CETLDisabledLogsFilter>(
            reportSettings.status, reportSettings.disabledLogsClock);
    CLogsETLMapperETLInvoker(*this, translator, options).OnBeginETLLoop();

    for (auto& [logType, rows] : batch)
    {
        Brix::Common::TraceLog::CStopwatch stopwatch;
        stopwatch.Start();
        ResolveSourceIds(rows);

        bool filtered = false;
        if (options.filterDuplicities)
        {
            try
            {
                filtered = duplicityFilter->FilterDuplicities(rows, logType);
            }
            catch (const std::exception& error)
            {
                const RowResult failed{false, false, false,
                                       std::string("Failed to filter duplicities: ") + error.what()};
                for (auto& row : rows)
                    row.result = failed;
                continue;
            }
            // A filter that filtered leaves the new rows ascending by
            // (sequence number, source) and the rows without a sequence
            // number after them; that order is kept, so those rows take the
            // last change sequence numbers of the batch.
        }

        std::vector<std::shared_ptr<Brix::Common::Logs::IMetadata>> metadatas;
        std::vector<std::shared_ptr<Brix::Common::Logs::ISymbolContainer>> datas;
        std::vector<IdLookups> lookups;
        std::vector<std::int32_t> sourceIds;
        std::vector<std::pair<std::string, std::int32_t>> sources;
        metadatas.reserve(rows.size());
        datas.reserve(rows.size());
        lookups.reserve(rows.size());
        sourceIds.reserve(rows.size());
        sources.reserve(rows.size());
        for (const auto& row : rows)
        {
            metadatas.push_back(row.metadata);
            datas.push_back(row.data);
            sourceIds.push_back(row.sourceId);
            sources.emplace_back(SourceUuid(row), row.sourceId);
            lookups.push_back(LookupSymbolIds(row));
        }

        RowResult outcome;
        try
        {
            bool written = false;
            if (disabledLogsFilter->IsDisabled(logType))
            {
                disabledLogsFilter->AddDisabledLogs(logType, rows.size());
                outcome.filteredOut = true;
                outcome.message = "FilteredOut";
                written = true;
            }
            else
            {
                // A run that fails or throws after the filter ran leaves the
                // detector counting logs that were never written: drop it,
                // so that a resent log is checked against the table again.
                bool ran = false;
                try
                {
                    ran = CLogsETLMapperETLInvoker(*this, translator, options)
                              .Run(metadatas, datas, lookups, sourceIds);
                }
                catch (...)
                {
                    if (filtered)
                        duplicityFilter->DropDetector();
                    throw;
                }
                if (!ran)
                {
                    if (filtered)
                        duplicityFilter->DropDetector();
                    outcome.message = kFailedToWrite;
                }
                written = ran;
            }
            // From here on the rows are handled, whatever befalls the list of
            // sources.
            outcome.succeeded = written;
            if (written)
                AppendSources(sources, logType, result);
        }
        catch (const std::exception& error)
        {
            outcome.message = error.what();
        }
        for (auto& row : rows)
        {
            row.result.succeeded = outcome.succeeded;
            row.result.filteredOut = outcome.filteredOut;
            row.result.duplicate = false;
            row.result.message = outcome.message;
        }

        const auto milliseconds = static_cast<std::uint64_t>(stopwatch.ElapsedMilliseconds());
        statistics->AddRecord(logType, milliseconds, rows.size());
        metrics->Record(logType, milliseconds, rows.size());
    }

    statistics->Flush();
    // The counts of filtered-out rows reach the status page through the
    // filter's own report, held to one per 15 seconds.
    disabledLogsFilter->ReportDisabledLogs();
    CLogsETLMapperETLInvoker(*this, translator, options).OnFinishedETLLoop();
    return result;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
