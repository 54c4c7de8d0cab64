#pragma once

#include <string>
#include <vector>

#include "database/dialect/DatabaseType.h"
#include "database/hierarchy/AclComputation.h"

class otl_nocommit_stream;
class otl_connect;

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

// The access list's side in the database: reading the placements of the
// objects and writing "tbl_objects_acl", on the caller's connection inside
// its transaction. Database errors pass out unchanged.

/// The statements that write the access list on one engine.
struct CAclStatements
{
    std::string deleteAll;
    /// Deletes one user's row of one object: user and object as 16 bytes.
    std::string deletePair;
    /// Followed by the row list of a multi-row insert.
    std::string insertPrefix;
    bool operator==(const CAclStatements&) const = default;
};

/// Throws for a type other than MySQL and SQL Server.
CAclStatements GetAclStatements(DatabaseType type);

/// The placement query, the same on both engines.
extern const char* const kObjectPlacementQuery;
/// Rows per statement of the insert, and rows per execution of the delete.
inline constexpr int kAclInsertBatchRows = 100;
inline constexpr int kAclDeleteBufferRows = 10;
/// The tag of each column of "tbl_objects_acl", in column order.
const std::vector<std::string>& AclRowTags();

/// Every placement of "tbl_objects_placement".
std::vector<std::shared_ptr<CObjectPlacement>> ReadObjectPlacements(otl_connect& connection);

/// Writes one row's eleven values in column order: the uuids as 16 bytes,
/// the rights as 0 or 1.
void WriteAclRow(otl_nocommit_stream& stream, const CObjectAcl& row);

/// Deletes every row of the table.
void DeleteWholeAcl(otl_connect& connection, DatabaseType type);
/// Deletes the row of each (user, object) pair.
void DeleteAclPairs(otl_connect& connection, DatabaseType type, const std::vector<AclPair>& pairs);
/// Inserts the rows, 100 per statement and the rest in one more.
void InsertAclRows(otl_connect& connection, DatabaseType type, const AclRows& rows);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
