#pragma once

#include <string>

#include "database/dialect/DatabaseType.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

/// The form of a plain statement for the engine: `mySql` for MySQL, `msSql`
/// for SQL Server; any other type throws "<operation>: Unknown database type".
std::string EngineStatement(DatabaseType type, const std::string& mySql, const std::string& msSql,
                            const char* operation);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
