/*
 * Runs a stored routine through an OTL stream and offers the small steps that the table bindings
 * share: making uuids, writing a uuid key and reading uuid columns. Callers bind the input values
 * first and read rows afterwards. All of it works on the connection passed in, so the effects
 * belong to the caller's transaction.
 */
#include "database/mappers/authentication/AuthenticationRecord.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <mutex>

#include "database/dialect/SqlHelpers.h"
#include "database/mappers/authentication/RecordStream.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

CRoutineCall::CRoutineCall(otl_connect& connection, DatabaseType type, const ProcedureCall& routine,
                           bool readsRows, int maxLongSize)
    : COtlNocommitLobStream(1, routine.Sql(type).c_str(), connection, readsRows, maxLongSize)
{
}

std::string NewUuidText()
{
    // Both statics are built on the first call and then shared by all threads; the lock covers the
    // draw because the generator changes its state with it.
    static std::mutex mutex;
    static boost::uuids::random_generator generate;
    std::lock_guard lock(mutex);
    return boost::uuids::to_string(generate());
}

void CAuthenticationRecord::Insert(otl_connect& connection, DatabaseType type, std::string& insertedUuid)
{
    // A uuid that is already set is kept, so inserting such a record can overwrite its existing
    // row.
    if (uuid.empty())
        uuid = NewUuidText();
    insertedUuid = uuid;
    Store(connection, type);
}

std::string ReadUuidColumn(COtlNocommitLobStream& stream)
{
    std::string bytes;
    stream >> bytes;
    // OTL's is_null speaks of the column read last, so it must follow the read directly.
    if (stream.is_null())
        return {};
    return BinaryToUuid(bytes);
}

void CallWithUuid(otl_connect& connection, DatabaseType type, const ProcedureCall& routine,
                  const std::string& key)
{
    CRoutineCall call(connection, type, routine, false);
    WriteUuid(call, key);
    call.close();
}

void ReadAllUuids(otl_connect& connection, DatabaseType type, const ProcedureCall& routine,
                  std::vector<std::string>& uuids, int maxLongSize)
{
    uuids.clear();
    CRoutineCall call(connection, type, routine, true, maxLongSize);
    while (!call.eof())
        uuids.push_back(ReadUuidColumn(call));
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
