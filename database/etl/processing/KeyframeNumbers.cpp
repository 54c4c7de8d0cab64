/*
 * Looks up the stored key frame numbers of one source with a single query. The source's uuid is
 * first turned into its object id, which is bound to the statement, and the result rows are
 * gathered into a map by log type.
 */
#include "database/etl/processing/KeyframeNumbers.h"

#include "database/dialect/SqlHelpers.h"
#include "database/interfaces/UuidToIdMapper.h"
#include "database/odbc/OtlConnect.h"
#include "database/odbc/OtlStream.h"
#include "database/transactions/Transaction.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

CKeyframeNumbers::CKeyframeNumbers(DatabaseType type,
                                   std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
                                   std::shared_ptr<Brix::Common::Database::IUuidToIdMapper> resolver)
    : m_type(type), m_pool(std::move(pool)), m_resolver(std::move(resolver))
{
}

std::string CKeyframeNumbers::StatementText(DatabaseType type)
{
    return "SELECT logtype, keyframe_no FROM " + GetDecoratedTableName(type, "tbl_log_kf_per_source") +
           " WHERE SourceUuid_id=:p2<int>";
}

std::map<std::int32_t, std::int64_t> CKeyframeNumbers::GetKeyframeNumbers(const std::string& sourceUuid)
{
    const std::int32_t sourceId = m_resolver->GetId(sourceUuid);
    // Only reads: the transaction is rolled back when it goes.
    CTransaction transaction(m_pool, "CLogMapper::GetKeyframeNumbers");
    const std::string sql = StatementText(m_type);
    // The nocommit stream leaves the end of the transaction to CTransaction.
    otl_nocommit_stream stream(1, sql.c_str(), transaction.GetConnection());
    stream << sourceId;
    std::map<std::int32_t, std::int64_t> numbers;
    while (!stream.eof())
    {
        int logType = 0;
        long long keyframe = 0;
        // Values are read in the column order of the SELECT in StatementText, so the two must
        // change together.
        stream >> logType >> keyframe;
        // A later row of the same log type would replace the earlier one.
        numbers[logType] = keyframe;
    }
    stream.close();
    return numbers;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
