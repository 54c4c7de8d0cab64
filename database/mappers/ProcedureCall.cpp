/*
 * Turns a procedure name and its bind list into call text, leaving engine syntax to
 * GetProcedureCallSql.
 */
#include "database/mappers/ProcedureCall.h"

#include "database/dialect/SqlHelpers.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{

std::string ProcedureCall::Sql(DatabaseType databaseType) const
{
    return GetProcedureCallSql(databaseType, procedure, arguments);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl
