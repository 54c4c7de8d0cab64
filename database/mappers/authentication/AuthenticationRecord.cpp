#include "database/mappers/authentication/AuthenticationRecord.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <mutex>

#include "database/dialect/SqlHelpers.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

CRoutineCall::CRoutineCall(otl_connect& connection, DatabaseType type, const ProcedureCall& routine,
                           bool readsRows, int maxLongSize)
    : COtlNocommitLobStream(1, routine.Sql(type).c_str(), connection, readsRows, maxLongSize)
{
}

std::string NewUuidText()
{
    static std::mutex mutex;
    static boost::uuids::random_generator generate;
    std::lock_guard lock(mutex);
    return boost::uuids::to_string(generate());
}

void CAuthenticationRecord::Insert(otl_connect& connection, DatabaseType type, std::string& insertedUuid)
{
    if (uuid.empty())
        uuid = NewUuidText();
    insertedUuid = uuid;
    Store(connection, type);
}

std::string ReadUuidColumn(COtlNocommitLobStream& stream)
{
    std::string bytes;
    stream >> bytes;
    if (stream.is_null())
        return {};
    return BinaryToUuid(bytes);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
