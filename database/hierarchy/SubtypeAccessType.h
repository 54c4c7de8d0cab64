#pragma once

#include <cstdint>
#include <string>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The predefined access type of an object subtype: for server tasks (40),
/// client tasks (50) and server triggers (60) the family's base text
/// ("...-000000001000", "...-000000002000", "...-000000003000") with its last
/// digits replaced by the subtype's decimal digits; empty for a negative
/// subtype and for every other object type.
std::string GetSubtypeAccessType(std::int32_t objectType, std::int32_t objectSubtype);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
