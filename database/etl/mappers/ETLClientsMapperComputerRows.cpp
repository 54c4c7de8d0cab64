// The routines of CETLClientsMapper that keep the rows of tbl_computers_aggr
// in step with tbl_computers and fill the columns that come from outside the
// status logs: group and mute, remote host, hardware detection and the
// applied policy count.

#include <spdlog/spdlog.h>

#include <stdexcept>

#include "database/etl/mappers/ETLClientsMapper.h"
#include "database/odbc/OtlConnect.h"
#include "database/odbc/OtlStream.h"
#include "database/transactions/Transaction.h"
#include "database/transactions/TransactionWork.h"
#include "infrastructure/logging/Stopwatch.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

using Brix::Common::TraceLog::CStopwatch;

// The two row counts serve as a cheap test; when they are equal, nothing is written, and group and
// mute are not refreshed either. Rows are added but not deleted here.
void CETLClientsMapper::UpdateComputers(CTransactionWork& work)
{
    auto& connection = work.GetConnection();
    long long aggregateCount = 0;
    long long computerCount = 0;
    {
        // Each subquery yields one row, so their cross join yields exactly one and no end-of-data
        // check is needed. The enclosing block closes the stream before the connection is used for
        // the next statements.
        otl_nocommit_stream counts(1,
                                   m_databaseType == DatabaseType::MySQL
                                       ? "SELECT AC.cnt, C.cnt FROM (SELECT COUNT(*) AS cnt FROM     "
                                         "tbl_computers_aggr) AS AC, (SELECT COUNT(*) AS cnt FROM     "
                                         "tbl_computers) AS C"
                                       : "SELECT AC.cnt, C.cnt FROM (SELECT COUNT(*) AS cnt FROM "
                                         "dbo.tbl_computers_aggr) AS AC, (SELECT COUNT(*) AS cnt FROM "
                                         "dbo.tbl_computers) AS C",
                                   connection);
        // The values arrive in the order of the SELECT list, the aggregate table's count first.
        counts >> aggregateCount >> computerCount;
    }
    if (aggregateCount == computerCount)
        return;

    m_logger->warn(
        "ETL Clients: It is necessary to update the tbl_computers_aggr table because it contains a "
        "different number of computers than the table tbl_computers [{}/{}].",
        aggregateCount, computerCount);
    const CStopwatch stopwatch;
    // Rows already present are left alone: MERGE acts only on unmatched identifiers, and INSERT
    // IGNORE skips rows that would violate a unique key. Computers marked as removed are not
    // added. SQL Server requires the semicolon that ends the MERGE.
    const char* insert = ByDatabaseType(
        "MERGE INTO dbo.tbl_computers_aggr WITH (TABLOCK) as T USING (SELECT computer_id, computer_uuid FROM "
        "tbl_computers WHERE tbl_computers.removed=0) as S ON (T.computer_id=S.computer_id) WHEN NOT MATCHED "
        "THEN "
        "INSERT (computer_id, computer_uuid) values (computer_id, computer_uuid);",
        "INSERT IGNORE INTO tbl_computers_aggr (computer_id, computer_uuid) SELECT computer_id, "
        "computer_uuid FROM "
        "tbl_computers WHERE tbl_computers.removed=0;");
    const char* update = ByDatabaseType(
        "UPDATE T SET T.group_parent_id=F.parent_id,T.computer_muted=F.muted FROM tbl_computers_aggr AS T "
        "JOIN "
        "tbl_computers AS F ON F.computer_id=T.computer_id;",
        "UPDATE tbl_computers_aggr AS T JOIN tbl_computers AS F ON F.computer_id = T.computer_id SET "
        "T.group_parent_id = F.parent_id, T.computer_muted = F.muted;");
    // The insert has to run first: it fills just the identifier and uuid, and the update then
    // gives the new rows their group and mute values. Both run on the caller's connection and are
    // committed with its work.
    connection.direct_exec(insert);
    connection.direct_exec(update);
    m_logger->info("ETL Clients: Updating computers takes {:w}", stopwatch);
}

// The single-row counterpart of UpdateGroupAndMute. An identifier missing from either table
// matches nothing, and the statement changes no row.
void CETLClientsMapper::UpdateComputer(std::int32_t computerId, CTransactionWork& work)
{
    const CStopwatch stopwatch;
    // Both texts end in "T.computer_id=", so the number can be appended directly: 7 gives "WHERE
    // T.computer_id=7". Anything added to the statements must go before that condition.
    const std::string sql =
        ByDatabaseType(
            "UPDATE T SET T.group_parent_id=F.parent_id,T.computer_muted=F.muted FROM tbl_computers_aggr "
            "AS T JOIN tbl_computers AS F ON F.computer_id=T.computer_id WHERE T.computer_id=",
            "UPDATE tbl_computers_aggr AS T JOIN tbl_computers AS F ON F.computer_id=T.computer_id SET "
            "T.group_parent_id=F.parent_id,T.computer_muted=F.muted WHERE T.computer_id=") +
        std::to_string(computerId);
    work.GetConnection().direct_exec(sql.c_str());
    m_logger->info("ETL Clients: Updating of 'computer' takes {:w}", stopwatch);
}

// Intended to do its work once: a single row with a remote host counts as proof that the copy has
// run. As long as no row holds a text, each call repeats the full update. It takes its connection
// from the pool, so it does not see uncommitted changes of a caller's transaction.
void CETLClientsMapper::UpdateRemoteHostFromDimension()
{
    const CStopwatch stopwatch;
    const bool mysql = m_databaseType == DatabaseType::MySQL;
    // Types other than MySQL get the SQL Server text here, without the exception that
    // ByDatabaseType would throw. One row is enough for the answer, hence LIMIT 1 and TOP(1).
    const char* check =
        mysql ? "SELECT computer_id FROM tbl_computers_aggr WHERE remote_host IS NOT NULL LIMIT 1"
              : "SELECT TOP(1) computer_id FROM tbl_computers_aggr WHERE remote_host IS NOT NULL";
    // The inner join leaves rows alone whose remote_host_skey has no entry in the dimension table.
    const char* update = mysql
                             ? "UPDATE tbl_computers_aggr AS C JOIN tbld_remote_host AS Dim ON "
                               "C.remote_host_skey=Dim.skey SET C.remote_host=Dim.remote_host"
                             : "UPDATE C SET C.remote_host=Dim.remote_host FROM tbl_computers_aggr AS C JOIN "
                               "tbld_remote_host AS Dim ON C.remote_host_skey=Dim.skey";

    CTransaction transaction(m_pool, "CETLClientsMapper::UpdateRemoteHostFromDimension");
    auto& connection = transaction.GetConnection();
    bool done = false;
    {
        // End of data right after opening means that no row has a remote host yet. The block
        // closes the probe before the update runs on the same connection.
        otl_nocommit_stream probe(1, check, connection);
        done = !probe.eof();
    }
    if (!done)
        connection.direct_exec(update);
    // Reached on both paths, so the transaction is also ended properly when only the check ran.
    transaction.Commit();
    if (done)
        m_logger->info(
            "CETLClientsMapper::UpdateRemoteHostFromDimension: Update seem to be done. Check only takes {:w}",
            stopwatch);
    else
        m_logger->info("CETLClientsMapper::UpdateRemoteHostFromDimension: Full update done. Takes {:w}",
                       stopwatch);
}

// Both joins are inner, so a computer without a device row or without a matching hardware row
// keeps its previous values.
void CETLClientsMapper::UpdatedHwDetectionDetails(CTransaction& transaction)
{
    const CStopwatch stopwatch;
    // Remains null for a type other than MySQL and SQL Server; the statement is then skipped,
    // whereas ByDatabaseType would throw.
    const char* sql = nullptr;
    // The status is the reliability shifted by a fixed offset: a reliability of 2 is stored as
    // 508906757892867982. The ticket column is a flag, not a count: no ticket rows give 0, five
    // give 1.
    if (m_databaseType == DatabaseType::MySQL)
        sql =
            "update tbl_computers_aggr ca join tbl_authentication_device ad on ca.computer_uuid = "
            "ad.device_uuid "
            "join tbl_authentication_hardware ah on ad.hardware_uuid = ah.hardware_uuid set "
            "ca.computer_is_master = ad.is_master, ca.hardware_uuid = ad.hardware_uuid, ca.hardware_status = "
            "ah.reliability + 508906757892867980, ca.computer_has_cloning_tickets = case (select count(*) "
            "from "
            "tblf_computercloningtickets_status ct where ct.ComputerUuid = ca.computer_uuid) when 0 then 0 "
            "else "
            "1 end ";
    else if (m_databaseType == DatabaseType::MSSQL)
        sql =
            "update ca set ca.computer_is_master = ad.is_master, ca.hardware_uuid = ad.hardware_uuid, "
            "ca.hardware_status = ah.reliability + 508906757892867980, ca.computer_has_cloning_tickets = "
            "case "
            "(select count(*) from dbo.tblf_computercloningtickets_status ct where ct.ComputerUuid = "
            "ca.computer_uuid) when 0 then 0 else 1 end from dbo.tbl_computers_aggr ca join "
            "dbo.tbl_authentication_device ad on ca.computer_uuid = ad.device_uuid join "
            "dbo.tbl_authentication_hardware ah on ad.hardware_uuid = ah.hardware_uuid ";
    if (sql)
    {
        // A failed statement is logged and not passed on, so the caller cannot tell it from a
        // success and goes on to its next action.
        try
        {
            transaction.GetConnection().direct_exec(sql);
        }
        catch (const std::exception& error)
        {
            m_logger->info("ETL Clients: Updating hardware detection failed, details: {}", error.what());
        }
    }
    // Written after a failure or a skipped statement as well, so this line alone does not show
    // that rows were updated.
    m_logger->info("ETL Clients: Updating hardware detection details takes {:w}", stopwatch);
}

// Takes no identifier list, so each call recomputes the column for the whole table.
void CETLClientsMapper::updatedPOCNT(CTransaction& transaction)
{
    const CStopwatch stopwatch;
    // With the row conditions in the join, a computer without a current count row stays in the
    // result and is set to 0 instead of keeping an old count.
    transaction.GetConnection().direct_exec(ByDatabaseType(
        "update F set applied_policies_count=ISNULL(U.Count,0) from dbo.tbl_computers_aggr F left join "
        "dbo.tblf_appliedpoliciescount_status U on F.computer_id=U.sourceUuid_id AND U.DeltaAction=1 AND "
        "U.is_history=0",
        "update tbl_computers_aggr F left join tblf_appliedpoliciescount_status U on "
        "F.computer_id=U.sourceUuid_id "
        "and U.DeltaAction=1 AND U.is_history=0 set applied_policies_count=IFNULL(U.Count,0);"));
    m_logger->info("ETL Clients: Updating of 'appliedpoliciescount' takes {:w}", stopwatch);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
