// The count of unmuted threats of CETLClientsMapper: the sum of unresolved
// threat facts per computer, for every computer or for a list passed through
// a session table.

#include <spdlog/spdlog.h>

#include <stdexcept>

#include "database/cleanup/CleanupTableDescriptor.h"
#include "database/cleanup/ConditionFromText.h"
#include "database/cleanup/UpdateStatementDescriptor.h"
#include "database/etl/mappers/ETLClientsMapper.h"
#include "database/etl/mappers/ETLTemporaryTable.h"
#include "database/odbc/OtlConnect.h"
#include "database/odbc/OtlStream.h"
#include "database/transactions/Transaction.h"
#include "infrastructure/logging/Stopwatch.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

// Rows per array the identifier stream sends.
constexpr int kThreatIdsBufferRows = 100;

// The unresolved threats per computer, as a derived table.
std::string ThreatCountsTable(DatabaseType databaseType)
{
    Cleanup::CCleanupTableDescriptor counts;
    counts.fromTable = "fact_fe_threat_event";
    counts.fromAlias = "threats";
    // updatedFT refers to these columns as counts.num and counts.computer_id, so a rename here
    // must be made there too. Facts of one computer with 2, 0 and 3 unresolved threats become one
    // row with num 5.
    counts.aliasedSelectItems = {{"num", "SUM(threats.count_of_unresolved)"},
                                 {"computer_id", "threats.sourceuuid_id"}};
    counts.groupBy = "threats.sourceuuid_id";
    return "(" + counts.GetSelectStatement(databaseType) + ")";
}

}  // namespace

// Runs inside the caller's transaction and does not commit it. One update descriptor serves both
// cases: for a list, a second join is added to it before the statement is built.
void CETLClientsMapper::updatedFT(CTransaction& transaction, const ComputerIds& computerIds,
                                  bool allComputers)
{
    const Brix::Common::TraceLog::CStopwatch stopwatch;
    const std::string countsTable = ThreatCountsTable(m_databaseType);
    std::string value;
    // SUM gives NULL when every summed value is NULL; the fallback writes 0 instead. An unknown
    // database type throws here, before any statement has run.
    if (m_databaseType == DatabaseType::MSSQL)
        value = "ISNULL(counts.num, 0)";
    else if (m_databaseType == DatabaseType::MySQL)
        value = "IFNULL(counts.num, 0)";
    else
        throw std::runtime_error("Unknown db");

    const std::string table = "tbl_computers_aggr";
    const std::string alias = "F";
    const std::string countsAlias = "counts";
    Cleanup::CUpdateStatementDescriptor update;
    // The descriptor takes addresses, so the strings it points to must live until the statement
    // text is built.
    update.table = &table;
    update.alias = &alias;
    update.assignments.push_back({value, "F.count_of_unmuted_threats"});
    update.joins.push_back({false, Cleanup::MakeConditionFromText("counts.computer_id=F.computer_id"),
                            &countsAlias, &countsTable});

    auto& connection = transaction.GetConnection();
    if (allComputers)
        connection.direct_exec(Cleanup::BuildUpdateFromJoinStatement(update, m_databaseType).c_str());
    else
    {
        // Making the object already creates the table. The inserts, the update and the drop must
        // share this transaction's connection, since a temporary table belongs to one session.
        const CETLTemporaryTable wanted("threatUuids", {{CETLTemporaryTable::FieldType::Integer, 0, "id"}},
                                        MakeExecuteOperation(transaction),
                                        MakeStreamOperation(transaction, kThreatIdsBufferRows),
                                        m_databaseType);
        {
            const auto stream = wanted.GetStreamOperation()(wanted.GetInsertStatement());
            for (const auto id : computerIds)
                *stream << id;
            // Closing sends the rows still buffered, so the update below sees the whole list: 250
            // identifiers go as 100, 100 and, at the close, 50.
            stream->close();
        }
        const std::string wantedTable = wanted.GetName();
        const std::string wantedAlias = "wantedIds";
        update.joins.push_back(
            {true, Cleanup::MakeConditionFromText("wantedIds.id=F.computer_id"), &wantedAlias, &wantedTable});
        connection.direct_exec(Cleanup::BuildUpdateFromJoinStatement(update, m_databaseType).c_str());
        // Without this the table would stay behind in the session.
        connection.direct_exec(wanted.GetDropStatement().c_str());
    }
    m_logger->info("ETL Clients: Updating of 'count_of_unmuted_threats' takes {:w}.", stopwatch);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
