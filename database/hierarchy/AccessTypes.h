#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/mappers/StaticObjectTypeIdentifierTable.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The access types that govern an object of the type and subtype.
std::vector<std::string> GetAccessTypesForObject(const CStaticObjectTypeIdentifierTable& catalogue,
                                                 std::int32_t objectType, std::int32_t objectSubtype);

/// The access type paired with the given one; empty when it has none.
std::string GetCounterpartAccessType(const std::string& accessType);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
