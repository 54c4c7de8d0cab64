#pragma once

#include <cstring>
#include <string>

#include <boost/uuid/uuid.hpp>

#include "database/odbc/OtlStream.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// Reads a 16-byte identifier column; nil when NULL or not 16 bytes long.
inline boost::uuids::uuid ReadUuidColumn(otl_nocommit_stream& stream)
{
    std::string bytes;
    stream >> bytes;
    boost::uuids::uuid uuid{};
    if (!stream.is_null() && bytes.size() == uuid.size())
        std::memcpy(uuid.data, bytes.data(), uuid.size());
    return uuid;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
