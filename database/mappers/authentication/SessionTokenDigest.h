#pragma once

#include <string>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

/// The 32-byte SHA-256 digest of a session token's value: what the register
/// stores, caches and looks up in place of the value itself.
std::string SessionTokenDigest(const std::string& value);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
