#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/dialect/DatabaseType.h"

class otl_connect;

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::DataStorage
{

class DGMemStorage;

/// Fills the in-memory dynamic-group storage from the current, added rows of
/// tblf_groupeval_content_status. Each load reads in one transaction that is
/// never committed, under the transaction retry rule (a retry request or a
/// deadlock: up to eleven attempts, one second apart); other database errors
/// leave as the module layer's exceptions.
class CDGLoader
{
public:
    /// Hands every computer with rows to the storage, then merges once.
    static void LoadAllDevices(DGMemStorage& storage,
                               const std::shared_ptr<Brix::Database::Common::IConnectionPool>& connectionPool,
                               DatabaseType databaseType);
    /// Hands the given computers (sorted, distinct) to the storage; one
    /// without rows gets an empty list. No id: every computer with rows. Up to
    /// 50 ids go into the statement, more into the session's temporary table
    /// "tbl_dgt_computers". Does not merge at its end.
    static void LoadSomeDevices(
        DGMemStorage& storage, const std::vector<std::int32_t>& computerIds,
        const std::shared_ptr<Brix::Database::Common::IConnectionPool>& connectionPool,
        DatabaseType databaseType);

    /// The SELECT of a load: joined with temporaryTableName when it is not
    /// empty, else filtered by computerIds (none: no filter).
    static std::string BuildMatchQuery(DatabaseType databaseType, const std::string& temporaryTableName,
                                       const std::vector<std::int32_t>& computerIds);
    /// Reads the rows of queryText (ordered by computer) and hands each
    /// computer's list to the storage, merging whenever 10,000 are pending;
    /// requested computers without rows then get empty lists.
    static void LoadMatches(DGMemStorage& storage, const std::string& queryText, otl_connect& connection,
                            const std::vector<std::int32_t>& computerIds);

    /// Runs at the start of every attempt with the attempt's connection, so
    /// that tests can make attempts fail; none by default.
    static void SetAttemptHook(std::function<void(otl_connect&)> hook);

    static constexpr std::size_t kInListLimit = 50;
    static constexpr std::uint64_t kInsertBatchRows = 250;
    static constexpr std::size_t kMergeThreshold = 9999;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::DataStorage
