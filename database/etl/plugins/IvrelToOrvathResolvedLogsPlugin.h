#pragma once

#include <cstdint>
#include <vector>

#include "database/etl/plugins/ETLPlugin.h"

namespace Brix::Common::Logs
{
class ISymbolContainer;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
{

/// Resolves handled detections (firewall, threat, HIPS and filtered-website
/// logs): inside the plan's transaction, before the rows are stored, it sets
/// a handled detection's resolved flag and queues a threat-mute log for the
/// detection-and-response product (205); after the plan it stores the queued
/// logs through their own plan. Nothing is resolved while a backup is
/// replayed. Each invoker makes its own, so the queue never outlives one log
/// type's run.
class CIvrelToOrvathResolvedLogsPlugin : public ETLPlugin
{
public:
    /// The symbols of one detection log type.
    struct AutoResolveSymbols
    {
        std::int32_t detectionEventId;
        std::int32_t handled;
        std::int32_t resolved;
    };

    CIvrelToOrvathResolvedLogsPlugin();

    /// Empties the queue first, so that only the attempt of the plan
    /// transaction that commits leaves its logs; then marks and queues.
    void OnTransactionStarted(ITransactionCallbacks& callbacks, std::vector<CETLInternalLogItem>& items,
                              LogType logType) override;
    /// Stores the queued logs (any log type's run), then forgets them.
    void OnFinishedProcessETLDataOne(IProcessCallbacks& callbacks, std::vector<CETLInternalLogItem>& items,
                                     LogType logType) override;

    /// Throws "LogType <name> is not suitable for autoresolving." for a log
    /// type other than the four detection types.
    static AutoResolveSymbols GetAutoResolveSymbols(LogType logType);
    /// True when the detection is handled; its resolved flag is then set.
    /// A failure is logged as a warning and gives false.
    static bool MarkResolvedIfHandled(ITransactionCallbacks& callbacks, LogType logType,
                                      Brix::Common::Logs::ISymbolContainer& data);
    /// Queues the threat-mute log of the detection, from the server.
    void AddResolvedLog(ITransactionCallbacks& callbacks, LogType logType,
                        const CETLInternalLogItem& detection);

    const std::vector<CETLInternalLogItem>& GetPendingLogs() const { return pendingLogs; }

    static constexpr std::int32_t kResolvedLogType = 205;
    static constexpr const char* kSystemUserUuid = "00000000-0000-0000-7002-000000000001";

private:
    std::vector<CETLInternalLogItem> pendingLogs;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
