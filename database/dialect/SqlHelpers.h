#pragma once

// The statement fragments that differ between the two engines in the same
// way everywhere, and the conversions between UUID text and the 16 bytes in
// which UUIDs are stored. Pure functions: any thread may call them. Each
// throws std::runtime_error naming itself for a selector other than 0 or 1.
// Names and argument lists are the callers' fixed identifiers and
// bind-variable declarations, inserted unchanged.

#include <string>

#include "database/dialect/DatabaseType.h"

namespace boost::uuids
{
struct uuid;
}

namespace Brix::Database::Common::DAL::OdbcOtl
{

std::string GetDecoratedTableName(DatabaseType type, const std::string& name);
/// A statement of the program's own text with every table name (a word that
/// begins with "tbl_") in the engine's form: as written on MySQL, with "dbo."
/// in front on SQL Server.
std::string GetDecoratedStatement(DatabaseType type, const std::string& statement);
std::string GetDecoratedTempTableName(DatabaseType type, const std::string& name);
std::string GetCreateTableStatementForTableIds(DatabaseType type, const std::string& name);
/// On MySQL the temporary table is dropped with DROP TEMPORARY TABLE, which
/// leaves the open transaction open.
std::string GetDropTableStatementForTableIDs(DatabaseType type, const std::string& name);
std::string GetTableNameForInsertStatementOfIDs(DatabaseType type, const std::string& name);
std::string GetTableNameForInsertStatement(DatabaseType type, const std::string& name,
                                           const std::string& columns);
std::string GetProcedureCallSql(DatabaseType type, const std::string& routine, const std::string& arguments);

std::string GetTableComputersIdsName(DatabaseType type);
std::string GetTableGroupsIdsName(DatabaseType type);
std::string GetTableAllGroupIdsName(DatabaseType type);
/// Empty for MySQL: no statement is run there.
std::string GetCreateTableServerTriggersTemptable(DatabaseType type);

/// The engine's error number for a deadlock victim: 1213 MySQL, 1205 SQL Server.
int GetDeadlockedTransactionCode(DatabaseType type);
/// 0 and 1 pass unchanged; any other value throws.
DatabaseType TranslateDatabaseType(int type);

/// The lower-case UUID text of 16 stored bytes; throws
/// "BinaryToUuid: input binary uuid is not valid" for another length.
std::string BinaryToUuid(const std::string& bytes);
/// The 16 bytes to bind for a UUID text; 16 bytes 0xFF (matching no stored
/// UUID) for a text that is not a UUID, the empty text included.
std::string UuidToBinary(const std::string& text);
/// The UUID of a text; the nil UUID for the empty text; throws
/// "Invalid UUID string at position N: reason" for a malformed one.
boost::uuids::uuid ParseUuid(const std::string& text);

}  // namespace Brix::Database::Common::DAL::OdbcOtl
