#include "database/connection/MSSQLOtlConnectionResource.h"

#include "database/odbc/OtlStream.h"

namespace Brix::Database::DALOdbcOtlMSSQL::Common
{

std::string CMSSQLOtlConnectionResource::DriverConnectionString(const std::string& configured) const
{
    return configured;
}

void CMSSQLOtlConnectionResource::OnAfterConnect()
{
    // From now on the engine rolls back the whole open transaction when a
    // statement fails at run time.
    otl_cursor::direct_exec(*m_connect, kXactAbortStatement);
}

std::int64_t CMSSQLOtlConnectionResource::GetTransactionId()
{
    otl_nocommit_stream stream(1, kTransactionIdStatement, *m_connect);
    long long id = -1;
    stream >> id;
    stream.close();
    return id;
}

std::shared_ptr<Brix::Database::Common::CConnectionResource> CMSSQLOtlConnectionResource::CreateNew()
{
    return std::make_shared<CMSSQLOtlConnectionResource>();
}

}  // namespace Brix::Database::DALOdbcOtlMSSQL::Common
