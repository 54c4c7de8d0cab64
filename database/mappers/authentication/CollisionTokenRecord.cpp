#include "database/mappers/authentication/CollisionTokenRecord.h"

#include "database/dialect/SqlHelpers.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

void CCollisionTokenRecord::Store(otl_connect& connection, DatabaseType type) const
{
    CRoutineCall call(connection, type, "usp_authentication_collision_token_store", ":p1<raw[16]>, :p2<raw>",
                      false);
    call << UuidToBinary(deviceUuid) << collisionToken;
}

bool CCollisionTokenRecord::Load(otl_connect& connection, DatabaseType type, const std::string& device)
{
    CRoutineCall call(connection, type, "usp_authentication_collision_token_get_by_device_uuid",
                      ":p1<raw[16]>", true);
    call << UuidToBinary(device);
    bool found = false;
    while (!call.eof())
    {
        call >> collisionToken;
        found = true;
    }
    if (found)
        deviceUuid = device;
    return found;
}

void CCollisionTokenRecord::Remove(otl_connect& connection, DatabaseType type, const std::string& device)
{
    CRoutineCall call(connection, type, "usp_authentication_collision_token_remove_by_device_uuid",
                      ":p1<raw[16]>", false);
    call << UuidToBinary(device);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
