#pragma once

#include <cstdint>
#include <string>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
{

/// The server's own static object: its object id and its uuid text. An
/// empty uuid means not resolved.
struct ServerIdentity
{
    std::int32_t id = -1;
    std::string uuid;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
