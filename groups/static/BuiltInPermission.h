#pragma once
// Identifiers of the built-in permission objects, by object kind and type
// number.
#include <cstdint>
#include <string>

namespace Brix::StaticGroups::Server
{

/// The identifier of the built-in permission object of `kind` (40, 50 or
/// 60) and `number`: the kind's base identifier with its last digits
/// replaced by the number's decimal digits. Empty for another kind or a
/// negative number.
std::string MakeBuiltInPermissionUuid(std::uint32_t kind, std::int32_t number);

}  // namespace Brix::StaticGroups::Server
