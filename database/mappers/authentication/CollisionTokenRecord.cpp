/*
 * Keeps one collision token per device by calling a stored routine for each operation. The device
 * uuid is converted to its 16 raw bytes before it is bound, while the token travels as raw bytes
 * without conversion.
 */
#include "database/mappers/authentication/CollisionTokenRecord.h"

#include "database/dialect/SqlHelpers.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

void CCollisionTokenRecord::Store(otl_connect& connection, DatabaseType type) const
{
    CRoutineCall call(connection, type, kStoreCall, false);
    call << UuidToBinary(deviceUuid) << collisionToken;
}

bool CCollisionTokenRecord::Load(otl_connect& connection, DatabaseType type, const std::string& device)
{
    CRoutineCall call(connection, type, kLoadCall, true);
    call << UuidToBinary(device);
    bool found = false;
    while (!call.eof())
    {
        call >> collisionToken;
        found = true;
    }
    // The load call returns the token without its device, so the key is taken from the argument.
    if (found)
        deviceUuid = device;
    return found;
}

void CCollisionTokenRecord::Remove(otl_connect& connection, DatabaseType type, const std::string& device)
{
    CRoutineCall call(connection, type, kRemoveCall, false);
    call << UuidToBinary(device);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
