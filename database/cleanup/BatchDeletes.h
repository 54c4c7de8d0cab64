#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
{

/// Time and counts of one kind of cleanup step, added to and never reset here.
struct CleanupBatchStatistics
{
    std::int64_t milliseconds = 0;
    std::int32_t values = 0;
    std::int32_t calls = 0;
};

/// Deletes, in one transaction of its own, every row of table whose keyColumn
/// (INT) is one of keys. Fewer than batchSize keys go into one DELETE ... IN;
/// more are written into the session's temporary table "_tmp_tbl_delete_csn"
/// (MSSQL "#_tmp_tbl_delete_csn"), batchSize per statement, and deleted by a
/// join. The keys of one call are distinct. Up to six attempts on a database
/// error; the sixth error reaches the caller. table and keyColumn are the
/// caller's own fixed names. An empty list opens no transaction.
void DeleteValuesAccordingToKey(
    const std::shared_ptr<Brix::Database::Common::IConnectionPool>& connectionPool, int isMsSql,
    const std::vector<std::int64_t>& keys, const std::string& table, const std::string& keyColumn,
    std::int32_t batchSize, CleanupBatchStatistics& deleteStats, CleanupBatchStatistics& insertStats);

/// The same for the change sequence numbers of column csn (BIGINT).
void DeleteValuesAccordingToCsn(
    const std::shared_ptr<Brix::Database::Common::IConnectionPool>& connectionPool, int isMsSql,
    const std::vector<std::int64_t>& csns, const std::string& table, std::int32_t batchSize,
    CleanupBatchStatistics& deleteStats, CleanupBatchStatistics& insertStats);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
