#pragma once

#include <string>

#include "database/dialect/DatabaseType.h"

// The statements of object placement and change registration. The selects are one text for both engines; the
// statements that change rows name their tables with "dbo." on SQL Server.

namespace Brix::Database::Common::DAL::OdbcOtl::Server::PlacementSql
{

inline constexpr const char* kObjectIdByUuid =
    "select object_id from tbl_static_object_ids where object_uuid = :p<raw[16]>";
inline constexpr const char* kUsersWithHomeGroup =
    "select count(*) from tbl_security_users where home_group_uuid = :p<raw[16]> and removed = 0";
inline constexpr const char* kDomainGroupsWithHomeGroup =
    "select count(*) from tbl_security_groups where home_group_uuid = :p<raw[16]> and native = 0 and removed "
    "= 0";
inline constexpr const char* kTemplateCategory =
    "select category_uuid from tbl_report_templates where template_uuid = :p<raw[16]>";
inline constexpr const char* kGroupOfObject =
    "select group_uuid from tbl_objects_placement where object_uuid = :p<raw[16]>";
inline constexpr const char* kCategoryPlacementOfTemplate =
    "select op.group_id, op.group_uuid from tbl_objects_placement as op join tbl_report_templates as rt on "
    "op.object_uuid = rt.category_uuid where rt.template_uuid = :p<raw[16]>";
inline constexpr const char* kGroupIdOfObject =
    "select op.group_id from tbl_objects_placement as op where op.object_uuid = :p<raw[16]>";
inline constexpr const char* kTypeOfPlacedObject =
    "select object_type from tbl_objects_placement where object_uuid = :p<raw[16]>";
inline constexpr const char* kLiveTemplatesOfCategory =
    "select template_uuid from tbl_report_templates where category_uuid = :p<raw[16]> and removed = 0";
inline constexpr const char* kTriggersOfServerTask =
    "select trigger_uuid from tbl_automation_server_task_trigger_relations where task_uuid = :p<raw[16]>";
inline constexpr const char* kGroupsOfNativeUser =
    "select G.group_uuid from tbl_security_users as U join tbl_security_groups_to_users as GU on U.user_id = "
    "GU.user_id join tbl_security_groups as G on GU.group_id = G.group_id where U.user_uuid = :p<raw[16]> "
    "and "
    "U.native = 1 and U.removed = 0 and GU.removed = 0 and G.removed = 0";
inline constexpr const char* kUsersOfDomainGroup =
    "select U.user_uuid from tbl_security_users as U join tbl_security_groups_to_users as GU on U.user_id = "
    "GU.user_id join tbl_security_groups as G on GU.group_id = G.group_id where G.group_uuid = :p<raw[16]> "
    "and "
    "G.native = 0 and U.removed = 0 and GU.removed = 0 and G.removed = 0";

/// Moves every object of a group: (group id, group uuid, former group uuid).
std::string MoveObjectsOfGroup(DatabaseType type);
/// Deletes the permission-set rights on an object: (object uuid).
std::string DeleteRightsOnObject(DatabaseType type);
/// (object id, object uuid, type, subtype, group id, group uuid).
std::string InsertPlacement(DatabaseType type);
/// Moves one object: (group id, group uuid, object uuid).
std::string MoveObject(DatabaseType type);
/// (object uuid).
std::string DeletePlacement(DatabaseType type);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::PlacementSql
