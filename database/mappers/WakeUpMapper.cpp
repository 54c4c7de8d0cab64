/*
 * Reads and writes one counter per uuid by stored procedure. Both calls parse the uuid first, then
 * open a transaction from the pool and run a stream on its connection; only the write commits.
 */
#include "database/mappers/WakeUpMapper.h"

#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid.hpp>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/dialect/SqlHelpers.h"
#include "database/transactions/Transaction.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{

CWakeUpMapper::CWakeUpMapper(std::shared_ptr<Brix::Database::Common::IConnectionPool> pool, DatabaseType type)
    : m_type(type), m_pool(std::move(pool))
{
}

std::int32_t CWakeUpMapper::GetMapperType()
{
    return static_cast<std::int32_t>(Brix::Common::Database::MapperType::WakeUpMapper);
}

std::int64_t CWakeUpMapper::GetCounter(const std::string& uuid)
{
    // Parsing comes before the transaction, so a malformed text throws without one being opened.
    const boost::uuids::uuid id = boost::uuids::string_generator()(uuid);
    CTransaction transaction(m_pool, "CWakeUpMapper::GetCounter");
    const std::string call = GetProcedureCallSql(m_type, "usp_wakeup_get", ":uuid<raw[16]>");
    // The routine answers with a result set: implicit-select mode reads it.
    COtlNocommitLobStream stream(1, call.c_str(), transaction.GetConnection(), true, 32768);
    stream << id;
    // No row means no stored counter, which is reported as -1, so a stored -1 could not be told
    // apart from it.
    if (stream.eof())
        return -1;
    long long counter = -1;
    stream >> counter;
    return counter;
}

void CWakeUpMapper::SetCounter(const std::string& uuid, std::int64_t counter)
{
    const boost::uuids::uuid id = boost::uuids::string_generator()(uuid);
    CTransaction transaction(m_pool, "CWakeUpMapper::SetCounter");
    {
        // The inner block destroys the stream before the commit. An exception thrown in it skips
        // the commit.
        const std::string call =
            GetProcedureCallSql(m_type, "usp_wakeup_set", ":uuid<raw[16]>,:count<bigint>");
        COtlNocommitLobStream stream(1, call.c_str(), transaction.GetConnection(), false, 32768);
        // Values are bound by position, so the uuid must precede the counter, as in the
        // placeholder list.
        stream << id << static_cast<long long>(counter);
        stream.flush();
    }
    transaction.Commit();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl
