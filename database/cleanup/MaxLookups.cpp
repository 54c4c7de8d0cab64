/*
 * Finds the highest key or change number of a table and pages through its rows in ascending csn
 * order. The maximum lookups all end in ReadMaximum on the connection they are given; only
 * CallGetMaxCSNFromTable opens a transaction, inside a retry. Paging keeps its position in the
 * caller's lastCsn: LoadNextCsnBatch writes it into the statement and then advances it, so
 * repeated calls with the same variable walk on through the table.
 */
#include "database/cleanup/MaxLookups.h"

#include <boost/format.hpp>

#include <algorithm>

#include "database/cleanup/CleanupRetry.h"
#include "database/odbc/OtlStream.h"
#include "database/transactions/Transaction.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
{

namespace
{

// The last row's first column; -1 when there is no row, 0 for NULL.
template <class T>
T ReadMaximum(otl_connect& connection, const std::string& sql)
{
    otl_nocommit_stream stream(1, sql.c_str(), connection);
    T result = -1;
    while (!stream.eof())
    {
        T value = 0;
        stream >> value;
        // MAX over an empty table still yields one row, holding NULL, so that case ends here as 0
        // and not as -1.
        result = stream.is_null() ? 0 : value;
    }
    stream.close();
    return result;
}

}  // namespace

std::int32_t GetMaxSkey(otl_connect& connection, const std::string& table)
{
    return ReadMaximum<int>(connection, (boost::format("SELECT MAX(skey) FROM %1%") % table).str());
}

std::int64_t GetMaxColumnValue(otl_connect& connection, const std::string& table, const std::string& column)
{
    return ReadMaximum<long long>(connection,
                                  (boost::format("SELECT MAX(%2%) FROM %1%") % table % column).str());
}

std::int64_t GetMaxCSN(otl_connect& connection, const std::string& table)
{
    return GetMaxColumnValue(connection, table, "CSN");
}

std::int64_t CallGetMaxCSNFromTable(
    const std::shared_ptr<Brix::Database::Common::IConnectionPool>& connectionPool, const std::string& table)
{
    return RetryCleanupStep(
        [&]
        {
            // Opened inside the lambda, so that each attempt gets a new transaction instead of the
            // one that failed.
            CTransaction transaction(connectionPool, "GetMaxCSNFromTable");
            const std::int64_t value = GetMaxCSN(transaction.GetConnection(), table);
            transaction.Commit();
            return value;
        });
}

std::string CsnBatchStatement(std::int32_t limit, std::int64_t lastCsn, int isMsSql,
                              const std::string& keyColumn, const std::string& table)
{
    const char* text = isMsSql != 0 ? "SELECT TOP %1% %2%,csn FROM %3% WHERE csn > %4% ORDER BY csn"
                                    : "SELECT %2%,csn FROM %3% WHERE csn > %4% ORDER BY csn LIMIT %1%";
    // The arguments go by number, so one list fits both texts although the limit stands first in
    // one and last in the other.
    return (boost::format(text) % limit % keyColumn % table % lastCsn).str();
}

std::int32_t LoadNextCsnBatch(otl_connect& connection, std::int32_t limit, std::int64_t& lastCsn,
                              std::vector<CsnKeyPair>& pairs, int isMsSql, const std::string& keyColumn,
                              const std::string& table)
{
    const std::string sql = CsnBatchStatement(limit, lastCsn, isMsSql, keyColumn, table);
    otl_nocommit_stream stream(1000, sql.c_str(), connection);
    std::int32_t count = 0;
    while (!stream.eof())
    {
        int key = 0;
        long long csn = 0;
        stream >> key >> csn;
        // With no rows the bound stays as passed; rows 11, 12, 13 after a bound of 10 leave 13.
        lastCsn = std::max<std::int64_t>(lastCsn, csn);
        pairs.push_back({csn, key});
        ++count;
    }
    stream.close();
    return count;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
