#pragma once

#include <string>

#include <boost/uuid/uuid.hpp>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// Parses 32 hexadecimal digits, with dashes after the 4th, 6th, 8th and 10th
/// byte or none, optionally in braces; a bad text throws "Invalid UUID string
/// at position N: reason".
boost::uuids::uuid ParseUuidText(const std::string& text);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
