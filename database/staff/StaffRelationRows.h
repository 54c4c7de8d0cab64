#pragma once

#include <boost/uuid/uuid.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/dialect/DatabaseType.h"
#include "database/queryobjects/SelectStatement.h"

// The rows that the relation statements read, and the statements with which
// relations are looked up for a list of computer or staff user ids: the ids
// go to a temporary table of the work's session, which is joined with
// "tbl_staff_relations".

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

class CStaffUserToDeviceRelation;

/// A relation's columns in the order every relation statement returns them.
struct StaffRelationRow
{
    std::int32_t id = 0;
    boost::uuids::uuid uuid{};
    std::int32_t removed = 0;
    boost::uuids::uuid userUuid{};
    std::int32_t userId = 0;
    boost::uuids::uuid computerUuid{};
    std::int32_t computerId = 0;
};

/// Reads the next row of the stream; NULL columns read as 0 or the nil uuid.
StaffRelationRow ReadStaffRelationRow(COtlNocommitLobStream& stream);
/// Puts the row's columns into the relation; its guard stays as it is.
void AssignStaffRelationRow(const StaffRelationRow& row, CStaffUserToDeviceRelation& relation);

/// Base name of the temporary table of ids (see CTemporaryTable) and its
/// one column.
inline constexpr const char* kRelationIdsTableBaseName = "idsTemporary";
inline constexpr const char* kRelationIdsTableColumns = "(uuidId INT)";

/// Inserts one id into the temporary table of that name.
std::string RelationIdsInsertSql(const std::string& idsTable);
using RelationsByIdsSelect = QueryObjects::CSelectStatement<COtlNocommitLobStream, StaffRelationRow>;

/// The select of every relation whose "<keyColumn>_id" equals an id of the
/// temporary table, once per matching id, in the engine's form; fetching appends the rows to
/// `rows`. `keyColumn` is "computer" or "staff_user"; any other raises a
/// runtime error.
std::unique_ptr<RelationsByIdsSelect> MakeRelationsByIdsSelect(std::vector<StaffRelationRow>& rows,
                                                               DatabaseType type, const std::string& idsTable,
                                                               const std::string& keyColumn);
/// Its text.
std::string RelationsByIdsSql(DatabaseType type, const std::string& idsTable, const std::string& keyColumn);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
