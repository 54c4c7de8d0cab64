/*
 * Opens streams on the row procedures of records and reads single columns from them. A load stream
 * comes back with its uuid already written, ready for reading; a store stream comes back without
 * values, for the caller to write. The caller owns either stream, and each reader takes the next
 * column, so reads must follow the column order of the result.
 */
#include "database/mappers/RecordRows.h"

#include "database/connection/OtlNocommitLobStream.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{
constexpr int kMaxLongSize = 32768;
}  // namespace

std::unique_ptr<COtlNocommitLobStream> OpenRowLoad(CTransactionWork& work, const ProcedureCall& call,
                                                   const boost::uuids::uuid& uuid)
{
    const std::string sql = call.Sql(work.GetDatabaseType());
    auto stream =
        std::make_unique<COtlNocommitLobStream>(1, sql.c_str(), work.GetConnection(), true, kMaxLongSize);
    *stream << uuid;
    return stream;
}

std::unique_ptr<COtlNocommitLobStream> OpenRowStore(CTransactionWork& work, const ProcedureCall& call,
                                                    int rowsPerRoundTrip)
{
    const std::string sql = call.Sql(work.GetDatabaseType());
    return std::make_unique<COtlNocommitLobStream>(rowsPerRoundTrip, sql.c_str(), work.GetConnection(), false,
                                                   kMaxLongSize);
}

std::int32_t ReadInt32(COtlNocommitLobStream& stream)
{
    long long value = 0;
    stream >> value;
    // Keeps the low 32 bits: 7 stays 7, while 4294967297 would become 1.
    return static_cast<std::int32_t>(value);
}

boost::uuids::uuid ReadUuid(COtlNocommitLobStream& stream)
{
    boost::uuids::uuid uuid{};
    stream >> uuid;
    return uuid;
}

std::string ReadText(COtlNocommitLobStream& stream)
{
    std::string text;
    stream >> text;
    return text;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
