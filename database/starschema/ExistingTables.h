#pragma once

// What the database already holds of a star schema's tables.

#include <string>
#include <vector>

#include "database/dialect/DatabaseType.h"

class otl_connect;

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

/// The names of the list that name no table of the database (schema "dbo" on
/// SQL Server), in list order.
std::vector<std::string> ListMissingTables(otl_connect& connection, DatabaseType type,
                                           const std::vector<std::string>& names);

/// Whether the existing table holds at least one row.
bool TableHoldsRows(otl_connect& connection, DatabaseType type, const std::string& name);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
