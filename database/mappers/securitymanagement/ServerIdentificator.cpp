/*
 * Looks up a server's identificator by uuid through a stored procedure. The lambda runs inside
 * RunFrame and fills a string of the enclosing method, which is returned once the frame has ended.
 * When the procedure yields no row, the result is an empty string and not an error.
 */
#include "database/connection/OtlNocommitLobStream.h"
#include "database/dialect/SqlHelpers.h"
#include "database/mappers/ProcedureCall.h"
#include "database/mappers/RecordRows.h"
#include "database/mappers/securitymanagement/SecurityManagementMapper.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{
constexpr int kMaxLongSize = 32768;
const ProcedureCall kServerByUuid{"usp_servers_get_by_uuid", ":p1<raw[16]>"};
}  // namespace

std::string CSecurityManagementMapper::GetServerIdentificator(const std::string& serverUuid)
{
    std::string identificator;
    RunFrame({},
             [&](FrameContext& frame)
             {
                 // Ties the answer to the present run of the lambda: should the frame run it
                 // again, nothing from an earlier run remains.
                 identificator.clear();
                 const std::string sql = kServerByUuid.Sql(m_databaseType);
                 COtlNocommitLobStream stream(1, sql.c_str(), frame.work.GetConnection(), true, kMaxLongSize);
                 // The parameter is declared as 16 raw bytes, so the uuid text is converted before
                 // it is bound.
                 stream << UuidToBinary(serverUuid);
                 // Every column is read so the rows stay aligned (the mask
                 // as the text its column holds); the last row's
                 // identificator is the answer.
                 while (!stream.eof())
                 {
                     ReadInt32(stream);
                     ReadText(stream);
                     identificator = ReadText(stream);
                     ReadText(stream);
                     ReadText(stream);
                 }
             });
    return identificator;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
