/*
 * Adds the root rows of the static group tree and the staff tree where they are absent. The
 * statements are built for the engine, decorated and run in one transaction; as each insert
 * carries its own existence test, a repeated run adds nothing and a partly filled database gets
 * just the missing rows.
 */
#include "database/module/RootGroups.h"

#include "database/module/FirstStartSql.h"

namespace Brix::Database::Database
{

namespace
{

using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using FirstStart::Binary;

// The 32 digits are the identifier without its dashes, the form Binary expects.
constexpr const char* kRootStaticGroupHex = "00000000000000007001000000000001";
constexpr const char* kStaffRootHex = "00000000000000007021000000000000";
// The change-log object type of a staff group.
constexpr const char* kStaffGroupObjectType = "111";

}  // namespace

std::vector<std::string> RootGroupStatements(DatabaseType type)
{
    const std::string root = Binary(type, kRootStaticGroupHex);
    const std::string staff = Binary(type, kStaffRootHex);
    const std::string constantRow = FirstStart::ConstantRow(type);
    const auto& missing = FirstStart::Missing;
    // The order matters: the staff group's insert selects its id from tbl_static_object_ids, so
    // the identifier row must be there first. The static root has the fixed id 1, while the staff
    // row names no id and leaves it to the database; if that gives 2, staff_group_id becomes 2 as
    // well.
    const std::vector<std::string> statements = {
        "INSERT INTO tbl_static_object_ids (object_id, object_uuid) SELECT 1, " + root + constantRow +
            missing("tbl_static_object_ids", "object_uuid", root),
        "INSERT INTO tbl_static_groups (group_id, group_uuid, parent_id, parent_uuid, group_name, "
        "group_comment, "
        "removed) SELECT 1, " +
            root + ", NULL, NULL, 'All', '', 0" + constantRow +
            missing("tbl_static_groups", "group_uuid", root),
        "INSERT INTO tbl_static_object_ids (object_uuid) SELECT " + staff + constantRow +
            missing("tbl_static_object_ids", "object_uuid", staff),
        "INSERT INTO tbl_staff_group (staff_group_id, staff_group_uuid, parent_staff_group_id, "
        "parent_staff_group_uuid, removed, name, description) SELECT object_id, object_uuid, 0, NULL, 0, "
        "'Staff', '' FROM tbl_static_object_ids WHERE object_uuid = " +
            staff + " AND NOT EXISTS (SELECT 1 FROM tbl_staff_group WHERE staff_group_uuid = " + staff + ")",
        "INSERT INTO tbl_static_object_changes (object_uuid, transaction_id, object_version, object_type) "
        "SELECT " +
            staff + ", 1, 1, " + kStaffGroupObjectType + constantRow +
            missing("tbl_static_object_changes", "object_uuid", staff)};
    return FirstStart::Decorated(type, statements);
}

void EnsureRootGroups(const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool, DatabaseType type)
{
    FirstStart::Run(pool, type, "Root groups", RootGroupStatements(type));
}

}  // namespace Brix::Database::Database
