// The count of unmuted threats of CETLClientsMapper: the sum of unresolved
// threat facts per computer, for every computer or for a list passed through
// a session table.

#include <spdlog/spdlog.h>

#include <stdexcept>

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

const char* const kThreatCounts =
    "(SELECT SUM(threats.count_of_unresolved) AS num, threats.sourceuuid_id AS computer_id FROM "
    "fact_fe_threat_event AS threats GROUP BY threats.sourceuuid_id )";

// The update of the count, with the identifier table's join when one is named.
std::string ThreatCountUpdate(DatabaseType type, const std::string& wantedIds)
{
    const std::string wanted =
        wantedIds.empty() ? "" : " JOIN " + wantedIds + " AS wantedIds ON wantedIds.id=F.computer_id";
    switch (type)
    {
        case DatabaseType::MSSQL:
            return std::string(
                       "UPDATE F SET F.count_of_unmuted_threats=ISNULL(counts.num, 0) FROM "
                       "tbl_computers_aggr AS F LEFT JOIN ") +
                   kThreatCounts + " AS counts ON counts.computer_id=F.computer_id" + wanted + ";";
        case DatabaseType::MySQL:
            return std::string("UPDATE tbl_computers_aggr AS F LEFT JOIN ") + kThreatCounts +
                   " AS counts ON counts.computer_id=F.computer_id" + wanted +
                   " SET F.count_of_unmuted_threats=IFNULL(counts.num, 0);";
        default:
            throw std::runtime_error("Unknown db");
    }
}

}  // namespace

void CETLClientsMapper::updatedFT(CTransaction& transaction, const ComputerIds& computerIds,
                                  bool allComputers)
{
    const Brix::Common::TraceLog::CStopwatch stopwatch;
    // An unknown database type fails before the session table is made.
    ThreatCountUpdate(m_databaseType, {});
    auto& connection = transaction.GetConnection();
    if (allComputers)
        connection.direct_exec(ThreatCountUpdate(m_databaseType, {}).c_str());
    else
    {
        CETLTemporaryTable wanted("threatUuids", {{CETLTemporaryTable::FieldType::Integer, 0, "id"}},
                                  MakeExecuteOperation(transaction),
                                  MakeStreamOperation(transaction, kThreatIdsBufferRows), m_databaseType);
        {
            const auto stream = wanted.GetStreamOperation()(wanted.GetInsertStatement());
            for (const auto id : computerIds)
                *stream << id;
            stream->close();
        }
        connection.direct_exec(ThreatCountUpdate(m_databaseType, wanted.GetName()).c_str());
        connection.direct_exec(wanted.GetDropStatement().c_str());
    }
    m_logger->info("ETL Clients: Updating of 'count_of_unmuted_threats' takes {:w}.", stopwatch);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
