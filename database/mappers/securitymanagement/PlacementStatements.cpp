/*
 * Builds the placement statements that change rows, each decorated for the database type. The
 * placeholder numbers set the order in which callers must bind: the two moves share one order, and
 * the deletes take a single uuid.
 */
#include "database/mappers/securitymanagement/PlacementStatements.h"

#include "database/dialect/SqlHelpers.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::PlacementSql
{

std::string MoveObjectsOfGroup(DatabaseType type)
{
    // The same column is tested and set. The condition sees the value from before the update, so
    // :p3 is the former group and :p2 the new one.
    return GetDecoratedStatement(type,
                                 "UPDATE tbl_objects_placement SET group_id = :p1<int>, group_uuid = "
                                 ":p2<raw[16]> WHERE group_uuid = :p3<raw[16]>");
}

std::string DeleteRightsOnObject(DatabaseType type)
{
    return GetDecoratedStatement(type,
                                 "DELETE FROM tbl_competence_access_rights WHERE object_uuid=:p1<raw[16]>");
}

std::string InsertPlacement(DatabaseType type)
{
    return GetDecoratedStatement(type,
                                 "INSERT INTO tbl_objects_placement (object_id, object_uuid, object_type, "
                                 "object_subtype, group_id, group_uuid) VALUES(:p1<int>, :p2<raw[16]>, "
                                 ":p3<int>, :p4<int>, :p5<int>, :p6<raw[16]>)");
}

std::string MoveObject(DatabaseType type)
{
    return GetDecoratedStatement(type,
                                 "UPDATE tbl_objects_placement SET group_id = :p1<int>, group_uuid = "
                                 ":p2<raw[16]> WHERE object_uuid = :p3<raw[16]>");
}

// Removes the placement only; rights on the object are in another table and need
// DeleteRightsOnObject.
std::string DeletePlacement(DatabaseType type)
{
    return GetDecoratedStatement(type, "DELETE FROM tbl_objects_placement WHERE object_uuid=:p1<raw[16]>");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::PlacementSql
