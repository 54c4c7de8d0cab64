#pragma once

#include <string>

#include "database/dialect/DatabaseType.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// Writes a console user's state: (serialized state, user uuid).
std::string UserStateUpdateStatement(DatabaseType type);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
