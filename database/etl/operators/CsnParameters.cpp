/*
 * Loads and stores one csn number per plan and table name through two stored procedures, and turns
 * the loaded number into a filter for a select.
 */
#include "database/etl/operators/CsnParameters.h"

#include <stdexcept>

#include "database/dialect/SqlHelpers.h"
#include "database/etl/operators/ScanSupport.h"
#include "database/etl/plan/ExecutorEngine.h"
#include "database/odbc/OtlStream.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

std::pair<std::string, std::string> ParseCsnParameters(const Json::Value& parameters)
{
    const auto texts = StringParameters(parameters, 2, "CCSNOperator:", "CCSNOperator: object[");
    return {texts[0], texts[1]};
}

std::string BuildCsnFragment(IExecutorEngine& engine, const std::string& planName,
                             const std::string& tableName)
{
    const std::string sql = GetProcedureCallSql(engine.GetDatabaseType(), "usp_etl_csn_parameter_load",
                                                ":p1<char[256]>,:p2<char[256]>");
    // The procedure returns its number as a result set; otl_implicit_select makes it readable from
    // the same stream that takes the two names.
    otl_nocommit_stream stream(1, sql.c_str(), *engine.GetConnection(), otl_implicit_select);
    stream << planName << tableName;
    long long last = 0;
    while (!stream.eof())
    {
        long long value = 0;
        stream >> value;
        // Only the last row counts: rows 40 and 75 give " where csn > 75". A final null, a number
        // of 0 or less, or no row at all gives an empty text and so no filter.
        last = stream.is_null() ? 0 : value;
    }
    stream.close();
    return last > 0 ? " where csn > " + std::to_string(last) : std::string();
}

void StoreCsn(IExecutorEngine& engine, const std::string& planName, const std::string& tableName,
              std::int64_t value)
{
    const std::string sql = GetProcedureCallSql(engine.GetDatabaseType(), "usp_etl_csn_parameter_store",
                                                ":p1<char[256]>,:p2<char[256]>,:p3<bigint>");
    // This kind of stream does not commit by itself, so that is left to the connection's
    // transaction.
    otl_nocommit_stream stream(1, sql.c_str(), *engine.GetConnection());
    stream << planName << tableName << static_cast<long long>(value);
    stream.close();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
