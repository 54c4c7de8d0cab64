#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "database/etl/plugins/ETLPlugin.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
{

/// Takes every batch of computer-connected logs away from its plan and
/// writes, per computer, the time of its latest connection and the remote
/// host it came from into tbl_computers_aggr (rows that exist only). Each
/// invoker makes its own; it keeps no state between events.
class CETLInvokerComputerConnectedPlugin : public ETLPlugin
{
public:
    /// What one computer's logs of a batch leave: the latest connection.
    struct ComputerConnectedRow
    {
        /// A time point of log values (microseconds, Julian-day based).
        std::int64_t occurred = 0;
        std::string remoteHost;
        bool hasRemoteHost = false;
    };
    /// Keyed by the computer's uuid text.
    using ComputerConnectedRows = std::unordered_map<std::string, ComputerConnectedRow>;

    struct ComputerConnectedStatistics
    {
        std::uint64_t missingOccurred = 0;
        std::uint64_t missingRemoteHost = 0;
        std::uint64_t duplicates = 0;
    };

    CETLInvokerComputerConnectedPlugin();

    /// For computer-connected batches that no earlier plug-in took: sets
    /// skipPlan first, then aggregates and writes. Every failure leaves the
    /// event; the batch is then not stored and the rows keep their values.
    void OnProcessETLDataOne(bool& skipPlan, IProcessCallbacks& callbacks,
                             std::vector<CETLInternalLogItem>& items, LogType logType) override;

    /// One row per computer uuid: the latest connection wins, on equal times
    /// the first log. A log without a connection time takes `now` (a time
    /// point to the second); logs without a computer uuid are skipped.
    static void AggregateByUuid(const std::vector<CETLInternalLogItem>& items, ComputerConnectedRows& rows,
                                ComputerConnectedStatistics& statistics, std::int64_t now);
    /// The same with the current UTC time, to the second.
    static void AggregateByUuid(const std::vector<CETLInternalLogItem>& items, ComputerConnectedRows& rows,
                                ComputerConnectedStatistics& statistics);

    /// Writes the rows in one transaction of its own (through a temporary
    /// table, 64 rows per insert, and one joined UPDATE), under the
    /// transaction retry rule.
    static void WriteAggregatedData(IProcessCallbacks& callbacks, const ComputerConnectedRows& rows);

    /// The joined UPDATE of tbl_computers_aggr from the temporary table.
    static std::string UpdateStatement(DatabaseType databaseType, const std::string& temporaryTable);

    static constexpr std::int32_t kComputerConnectedLogType = 6;
    static constexpr std::int32_t kRemoteHostSymbol = 3162;
    static constexpr std::int32_t kOccurredSymbol = 114;
    static constexpr std::int32_t kComputerUuidSymbol = 115;
    static constexpr std::uint64_t kRowsPerInsert = 64;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
