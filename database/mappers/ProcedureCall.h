#pragma once

#include <string>

#include "database/dialect/DatabaseType.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{

/// A stored procedure with the bind list of its call.
struct ProcedureCall
{
    const char* procedure;
    const char* arguments;

    /// The call for the engine ("CALL name(binds);" or "EXEC dbo.name binds;").
    std::string Sql(DatabaseType databaseType) const;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl
