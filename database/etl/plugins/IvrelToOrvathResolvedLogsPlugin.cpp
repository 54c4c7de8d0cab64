/*
 * Turns handled detections into resolved ones and reports each with a log of its own.
 * OnTransactionStarted walks the batch: MarkResolvedIfHandled changes the detection's own symbols,
 * and when it returns true AddResolvedLog puts a new log into pendingLogs.
 * OnFinishedProcessETLDataOne later hands that queue to WriteLogs. The queue is the only state the
 * two events share, so they have to run in this order on the same object.
 */
#include "database/etl/plugins/IvrelToOrvathResolvedLogsPlugin.h"

#include <spdlog/spdlog.h>

#include <stdexcept>
#include <utility>

#include "database/etl/plugins/LogRecordHelpers.h"
#include "database/logs/LogTypeRegistry.h"
#include "database/logs/Metadata.h"
#include "database/logs/SymbolContainer.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
{

namespace
{

// The symbols of the threat-mute log that a resolved detection gives.
constexpr std::int32_t kSourceUuid = 4105;
constexpr std::int32_t kSeverity = 4107;
constexpr std::int32_t kOccurred = 4108;
constexpr std::int32_t kLogIdProduct = 4112;
constexpr std::int32_t kMuted = 4113;
constexpr std::int32_t kDetectionEventId = 4114;
constexpr std::int32_t kThreatCsn = 4115;
constexpr std::int32_t kUserUuid = 4720;

// Must name the same types as the switch in GetAutoResolveSymbols. A type listed only here would
// make that switch throw for each log, and a type listed only there would never get past
// OnTransactionStarted.
bool IsDetectionLogType(std::int32_t logType)
{
    return logType == 88 || logType == 93 || logType == 102 || logType == 222;
}

}  // namespace

CIvrelToOrvathResolvedLogsPlugin::CIvrelToOrvathResolvedLogsPlugin()
    : ETLPlugin("CIvrelToOrvathResolvedLogsPlugin")
{
}

CIvrelToOrvathResolvedLogsPlugin::AutoResolveSymbols CIvrelToOrvathResolvedLogsPlugin::GetAutoResolveSymbols(
    LogType logType)
{
    // The values stand in the order detectionEventId, handled, resolved: for type 93 the handled
    // flag is read from 4127's neighbour 1684 and the result is written to 3439.
    switch (static_cast<std::int32_t>(logType))
    {
        case 93:  // THREAT_EVENT
            return {4127, 1684, 3439};
        case 88:  // FIREWALLAGREGATED_EVENT
            return {4131, 4722, 3426};
        case 222:  // FILTEREDWEBSITES_EVENT
            return {4665, 4721, 4497};
        case 102:  // HIPSAGREGATED_EVENT
            return {4134, 4723, 3427};
        default:
            throw std::runtime_error("LogType " +
                                     Brix::Common::Logs::GetLogTypeName(static_cast<std::int32_t>(logType)) +
                                     " is not suitable for autoresolving.");
    }
}

bool CIvrelToOrvathResolvedLogsPlugin::MarkResolvedIfHandled(ITransactionCallbacks& callbacks,
                                                             LogType logType,
                                                             Brix::Common::Logs::ISymbolContainer& data)
{
    try
    {
        const AutoResolveSymbols symbols = GetAutoResolveSymbols(logType);
        // A detection without the handled symbol counts as not handled and stays unchanged.
        if (!data.Contains(symbols.handled) || !data.GetBool(symbols.handled))
            return false;
        if (data.Contains(symbols.resolved))
            data.SetBool(symbols.resolved, true);
        else
            data.AddBool(symbols.resolved, true);
        return true;
    }
    catch (const std::exception& e)
    {
        // The exception ends here, so one unreadable detection does not keep the rest of the batch
        // from being marked; returning false also means that no log is queued for it.
        callbacks.GetLogger()->warn(
            "Failed to append resolved symbol if detection is handled. LogType is {}: {}",
            Brix::Common::Logs::GetLogTypeName(static_cast<std::int32_t>(logType)), e.what());
        return false;
    }
}

void CIvrelToOrvathResolvedLogsPlugin::AddResolvedLog(ITransactionCallbacks& callbacks, LogType logType,
                                                      const CETLInternalLogItem& detection)
{
    const auto& server = callbacks.GetServerUuid();
    auto data = MakeSymbolContainer();
    data->AddUuid(kSourceUuid, server.uuid);
    data->AddInt64(kSeverity, 3);
    data->AddCurrentTime(kOccurred);
    data->AddResourceId(kLogIdProduct, 1);
    data->AddBool(kMuted, true);
    // The detection already has its change sequence number, because this event comes after the
    // numbering.
    data->AddInt64(kThreatCsn, detection.csn);
    data->AddUuid(kUserUuid, std::string(kSystemUserUuid));
    const std::int32_t detectionEventId = GetAutoResolveSymbols(logType).detectionEventId;
    // The event id is optional: without it the log is still queued, just lacking this symbol.
    if (detection.data->Contains(detectionEventId))
        data->AddUuid(kDetectionEventId, detection.data->GetUuid(detectionEventId));
    pendingLogs.emplace_back(MakeLogMetadata(kResolvedLogType), std::move(data), IdLookups{}, server.id);
}

void CIvrelToOrvathResolvedLogsPlugin::OnTransactionStarted(ITransactionCallbacks& callbacks,
                                                            std::vector<CETLInternalLogItem>& items,
                                                            LogType logType)
{
    // A repeated attempt of the plan transaction starts over: what an earlier
    // attempt queued belongs to a transaction that was rolled back.
    pendingLogs.clear();
    // The clearing above comes before both early returns, so a batch that resolves nothing also
    // starts with an empty queue.
    if (!IsDetectionLogType(static_cast<std::int32_t>(logType)))
        return;
    if (callbacks.IsRecoveringFromBackup())
        return;
    for (const CETLInternalLogItem& item : items)
        if (MarkResolvedIfHandled(callbacks, logType, *item.data))
            AddResolvedLog(callbacks, logType, item);
}

void CIvrelToOrvathResolvedLogsPlugin::OnFinishedProcessETLDataOne(IProcessCallbacks& callbacks,
                                                                   std::vector<CETLInternalLogItem>&, LogType)
{
    if (pendingLogs.empty())
        return;
    // The queue is emptied before the write, so if WriteLogs throws, a later call does not send
    // the same logs again. The explicit clear is needed because a moved-from vector has no
    // guaranteed content.
    std::vector<CETLInternalLogItem> logs = std::move(pendingLogs);
    pendingLogs.clear();
    callbacks.WriteLogs(static_cast<LogType>(kResolvedLogType), logs);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
