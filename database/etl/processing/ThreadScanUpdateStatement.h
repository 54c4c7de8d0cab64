#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace spdlog
{
class logger;
}

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
{

/// Links threat facts with their scan: sets csn_scan of the threat facts in
/// fact_fe_threat_event to the CSN of the scan row with the same scan id and
/// source. The ETL invoker makes one right after a plan run of the threat
/// (93) or scan (94) event logs has committed; construction does the whole
/// update in a transaction of its own and logs the count.
class CThreadScanUpdateStatement
{
public:
    /// The product code of facts that come from threat event logs.
    static constexpr std::int64_t kThreatProduct = 25769803781LL;

    /// `databaseType` 0 MySQL, 1 Microsoft SQL Server; `first` and `next` the
    /// CSN range of the plan run (rows from `first` on are matched);
    /// `sourceIds` are not used. Throws a runtime error for another database
    /// type before any database work, and the database errors of the update
    /// after its retries.
    CThreadScanUpdateStatement(std::int32_t databaseType,
                               const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool,
                               const std::shared_ptr<spdlog::logger>& logger,
                               const std::vector<std::int32_t>& sourceIds, std::int64_t first,
                               std::int64_t next, std::int32_t logType);

    /// The update of the database type, limited to rows from `first` on for
    /// the threat and scan log types.
    static std::string StatementText(std::int32_t databaseType, std::int64_t first, std::int32_t logType);
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
