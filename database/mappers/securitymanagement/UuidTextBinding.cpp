/*
 * Parses a uuid text and writes its 16 bytes to a statement stream as binary, in the order the
 * parsed uuid holds them.
 */
#include "database/mappers/securitymanagement/UuidTextBinding.h"

#include <boost/uuid/uuid.hpp>

#include "database/dal/UuidText.h"
#include "database/odbc/OtlStream.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

void BindUuidText(otl_nocommit_stream& stream, const std::string& text)
{
    const boost::uuids::uuid parsed = ParseUuidText(text);
    stream.write_bytes(parsed.data, static_cast<long long>(parsed.size()));
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
