/*
 * Reads stored analysis records for a list of file hashes with one parameterised IN query. The
 * query text is built once, and the read then runs as a unit that can be repeated, each attempt
 * with its own transaction and stream. The result columns are read by position, so the select list
 * in BuildStatement and the reads in ReadAnalyses must change together.
 */
#include "database/etl/mappers/LogProcessingMapper.h"

#include "database/interfaces/ConnectionPool.h"
#include "database/odbc/OtlStream.h"
#include "database/reportprefilter/OtlDateTimeToUtcTime.h"
#include "database/transactions/Transaction.h"
#include "database/transactions/TransactionRetry.h"
#include "infrastructure/logging/LoggersModuleState.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

using Brix::Common::Database::AnalysisRecord;

// Reads the next column as a 64-bit number and narrows it to the type of the field. The value must
// be read even when it is NULL, since the read moves the stream to the next column; the field then
// keeps what it had.
template <class T>
void ReadNumber(otl_nocommit_stream& stream, T& field)
{
    long long value = 0;
    stream >> value;
    if (!stream.is_null())
        field = static_cast<T>(value);
}

}  // namespace

CLogProcessingMapper::CLogProcessingMapper(DatabaseType databaseType,
                                           std::shared_ptr<Brix::Database::Common::IConnectionPool> pool)
    : m_databaseType(databaseType),
      m_pool(std::move(pool)),
      m_logger(Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
          Brix::Common::TraceLog::LoggerScope::Database))
{
}

CLogProcessingMapper::~CLogProcessingMapper() = default;

std::int32_t CLogProcessingMapper::GetMapperType()
{
    return static_cast<std::int32_t>(Brix::Common::Database::MapperType::LogProcessingMapper);
}

std::string CLogProcessingMapper::BuildStatement(std::size_t hashes) const
{
    std::string sql =
        "SELECT AnalysedHash, AnalysisTimestamp, AnalysisState, AnalysisKey, AnalysisProgressSerialNumber, "
        "AnalysisPermissions, Score, AnalysisResultSerialNumber ";
    sql += m_databaseType == DatabaseType::MySQL
               ? "FROM tblf_durrowanalyses_status WHERE (AnalysedHash IN ("
               : "FROM dbo.tblf_durrowanalyses_status WHERE (AnalysedHash IN (";
    // For 3 hashes the list becomes :p1<char[255]>,:p2<char[255]>,:p3<char[255]>. The names must
    // differ because each one is bound to its own hash.
    for (std::size_t k = 1; k <= hashes; ++k)
    {
        if (k > 1)
            sql += ",";
        sql += ":p" + std::to_string(k) + "<char[255]>";
    }
    sql += "))";
    return sql;
}

void CLogProcessingMapper::ReadAnalyses(const std::vector<std::string>& hashes,
                                        std::vector<AnalysisRecord>& analyses)
{
    // Done before the early return too, so that an empty hash list yields an empty result and not
    // the caller's old rows.
    analyses.clear();
    // An IN list needs at least one value: no hash, no statement.
    if (hashes.empty())
        return;
    const std::string sql = BuildStatement(hashes.size());
    ExecuteWithTransactionRetry(
        m_databaseType,
        [&]
        {
            analyses.clear();
            CTransaction transaction(m_pool, "CLogProcessingMapper::CLogProcessingMapper");
            {
                // The inner scope ends the stream before the commit. The query executes once the
                // last placeholder has its value, so as many hashes must be written as the
                // statement was built for.
                otl_nocommit_stream stream(1, sql.c_str(), transaction.GetConnection());
                for (const std::string& hash : hashes)
                    stream << hash;
                while (!stream.eof())
                {
                    // A fresh record for each row keeps a NULL column from inheriting the value of
                    // the row before.
                    AnalysisRecord record;
                    std::string hash;
                    stream >> hash;
                    if (!stream.is_null())
                        record.AnalysedHash = hash;
                    otl_datetime time;
                    stream >> time;
                    if (!stream.is_null())
                    {
                        // The timestamp is copied down to whole seconds; a fraction in the column
                        // is not carried over.
                        record.AnalysisTimestamp.set_year(time.year);
                        record.AnalysisTimestamp.set_month(time.month);
                        record.AnalysisTimestamp.set_day(time.day);
                        record.AnalysisTimestamp.set_hour(time.hour);
                        record.AnalysisTimestamp.set_minute(time.minute);
                        record.AnalysisTimestamp.set_second(time.second);
                    }
                    ReadNumber(stream, record.AnalysisState);
                    ReadNumber(stream, record.AnalysisKey);
                    ReadNumber(stream, record.AnalysisProgressSerialNumber);
                    ReadNumber(stream, record.AnalysisPermissions);
                    ReadNumber(stream, record.Score);
                    ReadNumber(stream, record.AnalysisResultSerialNumber);
                    analyses.push_back(std::move(record));
                }
            }
            transaction.Commit();
        });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
