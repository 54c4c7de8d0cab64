#pragma once
// Reads a UUID text as the refresh-token records need it.
#include <boost/uuid/uuid.hpp>

#include <string>

namespace Brix::Security::Server
{

/// The nil UUID for an empty text; otherwise 32 hexadecimal digits in either
/// case, optionally in braces, with dashes after the 4th, 6th, 8th and 10th
/// byte when the first of those places has one. Throws std::runtime_error
/// "Invalid UUID string at position {n}: {reason}".
boost::uuids::uuid ParseUuidText(const std::string& text);

}  // namespace Brix::Security::Server
