#pragma once

#include <string>

#include <boost/uuid/uuid.hpp>

namespace Brix::Common::Policies
{

/// Parses a UUID text: empty gives the nil UUID; otherwise 32 hexadecimal
/// digits of either case, optionally in braces, either with dashes after
/// bytes 4, 6, 8 and 10 or with none. Throws std::runtime_error "Invalid UUID
/// string at position <n>: <reason>".
boost::uuids::uuid ParseUuidText(const std::string& text);

}  // namespace Brix::Common::Policies
