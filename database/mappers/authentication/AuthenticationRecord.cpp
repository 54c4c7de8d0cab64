#include "database/mappers/authentication/AuthenticationRecord.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <mutex>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

void CAuthenticationRecord::Insert(otl_connect& connection, DatabaseType type, std::string& uuidOut)
{
    if (uuid.empty())
        uuid = NewUuidText();
    uuidOut = uuid;
    Store(connection, type);
}

std::string NewUuidText()
{
    static std::mutex mutex;
    static boost::uuids::random_generator generator;
    std::lock_guard lock(mutex);
    return boost::uuids::to_string(generator());
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
