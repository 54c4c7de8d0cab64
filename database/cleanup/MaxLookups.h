#pragma once

// The limits of a table and paging through it in change-sequence order. The
// functions that take a connection run inside the caller's transaction and
// neither commit nor roll back; table and column names are the caller's
// own fixed names, inserted unchanged.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class otl_connect;

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
{

struct CsnKeyPair
{
    std::int64_t csn;
    std::int32_t key;
    bool operator==(const CsnKeyPair&) const = default;
};

/// The largest skey; an empty table's NULL maximum reads as 0, as the
/// callers expect of a table without rows.
std::int32_t GetMaxSkey(otl_connect& connection, const std::string& table);
/// The largest value of the column; NULL (empty table) reads as 0.
std::int64_t GetMaxColumnValue(otl_connect& connection, const std::string& table, const std::string& column);
std::int64_t GetMaxCSN(otl_connect& connection, const std::string& table);
/// GetMaxCSN in a transaction of its own ("GetMaxCSNFromTable"), up to six
/// attempts on a database error.
std::int64_t CallGetMaxCSNFromTable(
    const std::shared_ptr<Brix::Database::Common::IConnectionPool>& connectionPool, const std::string& table);

/// Appends up to limit (key, CSN) rows with a CSN above lastCsn, ascending,
/// and moves lastCsn to the last CSN read; returns the rows read. A count
/// below limit means that no further rows lie above the bound.
std::int32_t LoadNextCsnBatch(otl_connect& connection, std::int32_t limit, std::int64_t& lastCsn,
                              std::vector<CsnKeyPair>& pairs, int isMsSql, const std::string& keyColumn,
                              const std::string& table);

/// The statement text of LoadNextCsnBatch.
std::string CsnBatchStatement(std::int32_t limit, std::int64_t lastCsn, int isMsSql,
                              const std::string& keyColumn, const std::string& table);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
