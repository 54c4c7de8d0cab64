// The routines of CETLClientsMapper that recompute groups of columns of
// tbl_computers_aggr from tbl_computers, from the current rows of status-log
// tables, from the threat facts and from two views: each one set-based
// statement, for every computer or only for a list of computer identifiers.

#include <spdlog/spdlog.h>

#include <stdexcept>

#include "database/dialect/SqlHelpers.h"
#include "database/etl/mappers/ETLClientsMapper.h"
#include "database/etl/mappers/ETLSqlHelpers.h"
#include "database/odbc/OtlConnect.h"
#include "database/reportprefilter/IDsWriter.h"
#include "database/reportprefilter/PrefilterTimers.h"
#include "database/transactions/Transaction.h"
#include "database/transactions/TransactionWork.h"
#include "infrastructure/logging/Stopwatch.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using Brix::Common::TraceLog::CStopwatch;
using ComputerIds = CETLClientsMapper::ComputerIds;

// Lists up to these lengths are written into the statement; the routines
// with an identifier table take it for lists up to the second length, and
// longer lists update every row.
constexpr std::size_t kInlineIds = 49;
constexpr std::size_t kTableIds = 9999;
// Limit for the routines without an identifier table: 499 identifiers still become an IN list, 500
// drop the restriction, so the statement recomputes every row, the listed ones included.
constexpr std::size_t kInlineIdsWithoutTable = 499;

// The identifiers, joined by the separator and enclosed in parentheses,
// right behind the prefix: "WHERE F.computer_id IN(4,7)".
std::string IdListClause(const std::string& prefix, const ComputerIds& ids, const char* separator)
{
    // No check for an empty list is made here, and "IN()" is not valid SQL, so callers test for
    // emptiness first. The prefix has to end in IN, because nothing is put between it and the
    // parenthesis.
    return prefix + "(" + JoinNumbers(ids.begin(), ids.end(), separator) + ")";
}

// The template with "%1%" and "%2%" replaced.
std::string Fill(std::string sql, const std::string& first, const std::string& second = {})
{
    // The search resumes behind the inserted text, so a pass cannot find its own output again. An
    // empty text simply deletes the placeholder, which is how a statement becomes unrestricted.
    // Both placeholders are three characters long, hence the 3 in the replace call.
    for (const auto& [placeholder, text] :
         {std::pair<const char*, const std::string&>{"%1%", first}, {"%2%", second}})
        for (auto at = sql.find(placeholder); at != std::string::npos;
             at = sql.find(placeholder, at + text.size()))
            sql.replace(at, 3, text);
    return sql;
}

// A routine whose longer lists go through a session identifier table.
struct TableRestrictedUpdate
{
    // The alias in this prefix and in joinTail must be the one the statements give to the
    // restricted table: T in UpdateGroupAndMute, F in the two routines that read views.
    const char* listPrefix;
    const char* tableName;
    // Appended directly to the decorated table name, so it has to start with a space.
    const char* joinTail;
    // One text serves both restrictions on SQL Server: the placeholder stands behind the last join
    // of the FROM clause, where either a further JOIN or a WHERE may follow.
    const char* mssql;
    // In MySQL the SET clause stands between the joined tables and the WHERE, so this form has its
    // placeholder at the very end. It also serves the unrestricted update, with the placeholder
    // deleted.
    const char* mysqlWhere;
    /// The MySQL form with the identifier table's JOIN before the SET clause.
    const char* mysqlJoin;
};

// Builds the restriction (filling the identifier table for medium lists),
// then executes the statement; answers the stopwatch started after the
// table was filled.
CStopwatch ExecuteTableRestricted(DatabaseType type, otl_connect& connection, const ComputerIds& ids,
                                  const TableRestrictedUpdate& update)
{
    // Stays empty for an empty list and for one above kTableIds. So 0 identifiers update every
    // row, 1 to 49 go into a WHERE, 50 to 9999 go through the table, and 10000 update every row
    // again.
    std::string restriction;
    bool viaTable = false;
    if (!ids.empty() && ids.size() <= kInlineIds)
        restriction = IdListClause(update.listPrefix, ids, ",");
    else if (ids.size() > kInlineIds && ids.size() <= kTableIds)
    {
        // Both names derive from the same undecorated one: this one is for the insert, the
        // decorated one below for the JOIN. Filling the table and running the update must use the
        // same connection, since the table belongs to the session.
        const auto target = GetTableNameForInsertStatementOfIDs(type, update.tableName);
        restriction = "JOIN " + GetDecoratedTempTableName(type, update.tableName) + update.joinTail;
        CPrefilterTimers timers;
        CIDsWriter::WriteIdsToTempTable(update.tableName, type, timers, connection);
        InsertIdsIntoTable(connection, ids, target);
        viaTable = true;
    }
    CStopwatch stopwatch;
    const char* sql = nullptr;
    // The type selects the dialect, and viaTable matters for MySQL alone, where a JOIN has to come
    // before SET. ThrowUnknownDatabaseType does not return, so sql is set when Fill reads it.
    if (type == DatabaseType::MSSQL)
        sql = update.mssql;
    else if (type == DatabaseType::MySQL)
        sql = viaTable ? update.mysqlJoin : update.mysqlWhere;
    else
        ThrowUnknownDatabaseType(type);
    // For the identifiers 4 and 7, updatedWFPD ends its statement with "WHERE F.computer_id
    // IN(4,7)" here. Committing is left to the owner of the transaction.
    connection.direct_exec(Fill(sql, restriction).c_str());
    return stopwatch;
}

// The two restrictions of the routines that restrict a derived table (%1%)
// and the updated rows (%2%) by the same short list.
std::pair<std::string, std::string> DerivedAndRowRestrictions(const ComputerIds& ids)
{
    // Both restrictions are dropped together. If just the derived table were restricted, computers
    // outside the list would find no match in the LEFT JOIN and have their values overwritten with
    // the defaults.
    if (ids.empty() || ids.size() > kInlineIdsWithoutTable)
        return {};
    // For 4 and 7 this gives " AND sourceuuid_id IN(4, 7)", which continues the derived table's
    // WHERE, and "WHERE computer_id IN(4, 7)" for the outer statement. The unqualified computer_id
    // is unambiguous because the derived tables do not expose a column of that name.
    return {IdListClause(" AND sourceuuid_id IN", ids, ", "),
            IdListClause("WHERE computer_id IN", ids, ", ")};
}

// Used for log lines only; it reports the length of the list passed in, not the number of rows
// changed.
std::string UpdatedComputersText(const ComputerIds& ids)
{
    return ids.empty() ? "All" : std::to_string(ids.size());
}

}  // namespace

// Copies parent and mute flag from tbl_computers through an inner join, so an aggregate row
// without a computer keeps its values. It takes the work object, which lets it run within a
// transaction that is already changing computers.
void CETLClientsMapper::UpdateGroupAndMute(CTransactionWork& work, const ComputerIds& computerIds)
{
    static const TableRestrictedUpdate update{
        "WHERE T.computer_id IN",
        "tbl_update_computer_ids",
        " tmp ON T.computer_id = tmp.id",
        "UPDATE T SET T.group_parent_id=F.parent_id,T.computer_muted=F.muted FROM tbl_computers_aggr AS T "
        "JOIN "
        "tbl_computers AS F ON F.computer_id=T.computer_id %1%",
        "UPDATE tbl_computers_aggr AS T JOIN tbl_computers AS F ON F.computer_id=T.computer_id SET "
        "T.group_parent_id=F.parent_id,T.computer_muted=F.muted %1%",
        "UPDATE tbl_computers_aggr AS T JOIN tbl_computers AS F ON F.computer_id=T.computer_id %1% SET "
        "T.group_parent_id=F.parent_id,T.computer_muted=F.muted"};
    const auto stopwatch = ExecuteTableRestricted(m_databaseType, work.GetConnection(), computerIds, update);
    // A logged count of 0 stands for an unrestricted update, not for one that did nothing.
    m_logger->info("ETL Clients: Updating of {} computer(s) in 'tbl_computers_aggr' took {:w}",
                   computerIds.size(), stopwatch);
}

// The view is keyed by uuid, so the path leads from computer_id through tbl_computers to
// computer_uuid. The LEFT JOIN sets the three columns to NULL for a computer the view does not
// list, which clears values from an earlier run.
void CETLClientsMapper::updatedWFPD(CTransaction& transaction, const ComputerIds& computerIds)
{
    static const TableRestrictedUpdate update{
        "WHERE F.computer_id IN",
        "tbl_WFPD_computer_ids",
        " tmp ON F.computer_id = tmp.id",
        "update F set worst_fn_severity=U.severity, worst_fn_status=U.status, worst_fn_problem=U.problem "
        "from "
        "dbo.tbl_computers_aggr F join dbo.tbl_computers C on F.computer_id=C.computer_id LEFT JOIN "
        "dbo.vw_functionality_problemsdetails_worst_severity U on C.computer_uuid=U.sourceuuid %1%",
        "update tbl_computers_aggr F join tbl_computers C on F.computer_id=C.computer_id LEFT JOIN "
        "vw_functionality_problemsdetails_worst_severity U on C.computer_uuid=U.sourceuuid set "
        "worst_fn_severity=U.severity, worst_fn_status=U.status, worst_fn_problem=U.problem %1%",
        "update tbl_computers_aggr F join tbl_computers C on F.computer_id=C.computer_id LEFT JOIN "
        "vw_functionality_problemsdetails_worst_severity U on C.computer_uuid=U.sourceuuid %1% set "
        "worst_fn_severity=U.severity, worst_fn_status=U.status, worst_fn_problem=U.problem"};
    const auto stopwatch =
        ExecuteTableRestricted(m_databaseType, transaction.GetConnection(), computerIds, update);
    m_logger->info("ETL Clients: Updating of 'functionality_problemsdetails_worst' takes {:w}", stopwatch);
}

// Takes the same uuid path as updatedWFPD, with a NULL status where the view has no row. Its
// identifier table has a name of its own, so the list is kept apart from those of the other
// routines.
void CETLClientsMapper::updatedPOMRELU(CTransaction& transaction, const ComputerIds& computerIds)
{
    static const TableRestrictedUpdate update{
        "WHERE F.computer_id IN",
        "tbl_POMRELU_computer_ids",
        " tmp ON F.computer_id = tmp.id",
        "update F set pomrel_update=U.status from dbo.tbl_computers_aggr F join dbo.tbl_computers C on "
        "F.computer_id=C.computer_id LEFT JOIN dbo.vw_pomrel_updated U on C.computer_uuid=U.sourceuuid %1%",
        "update tbl_computers_aggr F join tbl_computers C on F.computer_id=C.computer_id LEFT JOIN "
        "vw_pomrel_updated U on C.computer_uuid=U.sourceuuid set pomrel_update=U.status %1%",
        "update tbl_computers_aggr F join tbl_computers C on F.computer_id=C.computer_id LEFT JOIN "
        "vw_pomrel_updated U on C.computer_uuid=U.sourceuuid %1% set pomrel_update=U.status"};
    const auto stopwatch =
        ExecuteTableRestricted(m_databaseType, transaction.GetConnection(), computerIds, update);
    m_logger->info("ETL Clients: Updating of 'pomrel_updated' takes {:w}", stopwatch);
}

// The status table carries the computer identifier itself, so no detour through tbl_computers is
// needed.
void CETLClientsMapper::updatedFCS(CTransaction& transaction, const ComputerIds& computerIds)
{
    const std::string restriction = computerIds.empty() || computerIds.size() > kInlineIdsWithoutTable
                                        ? std::string()
                                        : IdListClause("WHERE F.computer_id IN", computerIds, ",");
    const CStopwatch stopwatch;
    // The DeltaAction and is_history conditions belong to the join, not to a WHERE: there they
    // would remove computers without a current status row, whose columns must become NULL.
    // UpdateCountOfFunctionalityProblemsDetails also writes functionality_computer_severity, so
    // the later of the two calls decides it for computers without problems. ByDatabaseType takes
    // the SQL Server text first; swapped texts would still compile.
    const char* sql = ByDatabaseType(
        "update F set functionality_computer_severity=U.severity, "
        "functionality_computer_status=U.status, "
        "functionality_computer_occurred=U.Occurred FROM dbo.tbl_computers_aggr F left join "
        "dbo.tblf_functionality_computer_status U on F.computer_id=U.sourceUuid_id and U.DeltaAction=1 "
        "AND "
        "U.is_history=0 %1%",
        "update tbl_computers_aggr F left join tblf_functionality_computer_status U on "
        "F.computer_id=U.sourceUuid_id and U.DeltaAction=1 AND U.is_history=0 set "
        "functionality_computer_severity=U.severity, functionality_computer_status=U.status, "
        "functionality_computer_occurred=U.Occurred %1%");
    transaction.GetConnection().direct_exec(Fill(sql, restriction).c_str());
    m_logger->info("ETL Clients: Updating of 'functionality_computer' takes {:w}", stopwatch);
}

void CETLClientsMapper::UpdateDeviceOrigin(CTransaction& transaction, const ComputerIds& computerIds)
{
    const CStopwatch stopwatch;
    // A computer without a current origin row, or with a NULL origin in it, receives the constant,
    // so the column does not keep an outdated origin. The row conditions sit inside the derived
    // table so that the LEFT JOIN still yields such computers.
    const char* sql = ByDatabaseType(
        "UPDATE C SET C.device_origin = ISNULL(U.origin, 508906757892868453) FROM dbo.tbl_computers_aggr "
        "C "
        "LEFT JOIN(SELECT sourceuuid_id, origin FROM dbo.tblf_deviceinformation_origin_status WHERE "
        "DeltaAction=1 AND is_history=0 %1%) AS U ON C.computer_id = U.sourceuuid_id %2%",
        "UPDATE tbl_computers_aggr C LEFT JOIN(SELECT sourceuuid_id, origin FROM "
        "tblf_deviceinformation_origin_status WHERE DeltaAction=1 AND is_history=0 %1%) AS U ON "
        "C.computer_id = U.sourceuuid_id SET C.device_origin = IFNULL(U.origin, 508906757892868453) %2%");
    // The order matters: the first text goes inside the derived table (%1%), the second to the end
    // of the statement (%2%).
    const auto [derived, rows] = DerivedAndRowRestrictions(computerIds);
    transaction.GetConnection().direct_exec(Fill(sql, derived, rows).c_str());
    m_logger->info("ETL Clients: Updating of 'device_origin' takes {:w}. Number of updated computerIDs: {}",
                   stopwatch, UpdatedComputersText(computerIds));
}

void CETLClientsMapper::UpdateCountOfFunctionalityProblemsDetails(CTransaction& transaction,
                                                                  const ComputerIds& computerIds)
{
    const CStopwatch stopwatch;
    // Grouping leaves one row per computer, so the join cannot multiply rows. With three current
    // problems the count becomes 3 and the severity stays; with no current row the count becomes 0
    // and the severity 1. COUNT(problem) skips NULLs, so a computer whose rows all have a NULL
    // problem gets 0 but keeps its severity, because its group exists.
    const char* sql = ByDatabaseType(
        "UPDATE C SET C.count_of_functionality_problems = ISNULL(U.count_problems,0),"
        "C.functionality_computer_severity = CASE WHEN U.count_problems IS NULL THEN 1 ELSE "
        "C.functionality_computer_severity END FROM dbo.tbl_computers_aggr C LEFT JOIN(SELECT "
        "sourceuuid_id, "
        "COUNT(problem) AS count_problems FROM dbo.tblf_functionality_problemsdetails_status WHERE "
        "DeltaAction=1 AND is_history=0 %1% GROUP BY sourceuuid_id) AS U ON C.computer_id = "
        "U.sourceuuid_id "
        "%2%",
        "UPDATE tbl_computers_aggr C LEFT JOIN(SELECT sourceuuid_id, COUNT(problem) AS count_problems "
        "FROM "
        "tblf_functionality_problemsdetails_status WHERE DeltaAction=1 AND is_history=0 %1% GROUP BY "
        "sourceuuid_id) AS U ON C.computer_id = U.sourceuuid_id SET C.count_of_functionality_problems = "
        "IFNULL(U.count_problems,0),C.functionality_computer_severity = IF(U.count_problems IS NULL, 1, "
        "C.functionality_computer_severity) %2%");
    const auto [derived, rows] = DerivedAndRowRestrictions(computerIds);
    transaction.GetConnection().direct_exec(Fill(sql, derived, rows).c_str());
    m_logger->info(
        "ETL Clients: Updating of 'count of functionality_problemsdetails' takes {:w}. Number of updated "
        "computerIDs: {}",
        stopwatch, UpdatedComputersText(computerIds));
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
