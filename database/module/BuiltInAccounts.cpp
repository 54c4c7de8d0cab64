/*
 * Builds an ordered list of conditional inserts for the built-in account and hands it to
 * FirstStart::Run. Each object first gets its row in tbl_static_object_ids, because the later
 * inserts read their integer id from there. The row of the user, group or set comes last in its
 * block, since its absence is the condition that lets the rest of the block insert. The blocks run
 * user, group, set, as each later one joins to a row made before it.
 */
#include "database/module/BuiltInAccounts.h"

#include "database/module/FirstStartSql.h"

namespace Brix::Database::Database
{

namespace
{

using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using FirstStart::Binary;
using FirstStart::NotExists;

// Written as 32 hex digits without dashes, the form passed to Binary to make the literal for the
// SQL text.
constexpr const char* kSystemUserHex = "00000000000000007002000000000001";
constexpr const char* kSystemGroupHex = "00000000000000007010000000000001";
constexpr const char* kSystemPermissionSetHex = "00000000000000007009000000000001";
// The relation rows' own uuids. The stores make relation uuids at random,
// and no random uuid has these version bits.
constexpr const char* kMembershipHex = "00000000000000007012000000000001";
constexpr const char* kAssignmentHex = "00000000000000007013000000000001";
// What the permission set grants read, use and write on: the root static
// group and the certificates access type.
constexpr const char* kRootStaticGroupHex = "00000000000000007001000000000001";
constexpr const char* kCertificatesAccessTypeHex = "00000000000000007004000000000014";
// The change-log object types of the security objects.
constexpr const char* kSecurityUserType = "20";
// These are strings because they are spliced unquoted into the SELECT list, which for a group
// reads ", 1, 1, 21".
constexpr const char* kSecurityGroupType = "21";
constexpr const char* kMembershipType = "22";
constexpr const char* kPermissionSetType = "23";
constexpr const char* kAssignmentType = "24";

}  // namespace

// Only text is built here; whether something is missing is decided by the database when each
// statement executes.
std::vector<std::string> BuiltInAccountStatements(DatabaseType type)
{
    const std::string user = Binary(type, kSystemUserHex);
    const std::string group = Binary(type, kSystemGroupHex);
    const std::string set = Binary(type, kSystemPermissionSetHex);
    const std::string membership = Binary(type, kMembershipHex);
    const std::string assignment = Binary(type, kAssignmentHex);
    // These three are SQL conditions, not results. userMissing, for example, holds for every
    // statement of the user's block until the insert into tbl_security_users has run.
    const std::string userMissing = NotExists("tbl_security_users", "user_uuid", user);
    const std::string groupMissing = NotExists("tbl_security_groups", "group_uuid", group);
    const std::string setMissing = NotExists("tbl_competences", "competence_uuid", set);
    // The object id and change-log row of a new object, while its owner's
    // row is missing: every stored security object has both.
    const auto registered =
        [&](const std::string& uuid, const char* objectType, const std::string& ownerMissing)
    {
        // Goes between a SELECT of constants and its WHERE, in the form the given database type
        // needs.
        const std::string constantRow = FirstStart::ConstantRow(type);
        return std::vector<std::string>{
            "INSERT INTO tbl_static_object_ids (object_uuid) SELECT " + uuid + constantRow + " WHERE " +
                NotExists("tbl_static_object_ids", "object_uuid", uuid) + " AND " + ownerMissing,
            "INSERT INTO tbl_static_object_changes (object_uuid, transaction_id, object_version, "
            "object_type) SELECT " +
                uuid + ", 1, 1, " + objectType + constantRow + " WHERE " +
                NotExists("tbl_static_object_changes", "object_uuid", uuid) + " AND " + ownerMissing};
    };
    // The permission set's access row on the object, written with the set.
    const auto access = [&](const char* objectHex)
    {
        // The set's id is taken from tbl_static_object_ids because its tbl_competences row does
        // not exist yet. setMissing is the only guard, so this has to run before the set itself is
        // inserted.
        return "INSERT INTO tbl_competence_access_rights (competence_id, object_uuid, read_access, "
               "use_access, write_access) SELECT object_id, " +
               Binary(type, objectHex) + ", 1, 1, 1 FROM tbl_static_object_ids WHERE object_uuid = " + set +
               " AND " + setMissing;
    };
    // Relation rows come before the group or set they belong to, which is
    // missing only on the run that makes it.
    std::vector<std::string> statements;
    const auto add = [&statements](const std::vector<std::string>& more)
    { statements.insert(statements.end(), more.begin(), more.end()); };
    // The user comes first because the membership insert joins tbl_security_users. Without that
    // row the join would select nothing, the group would still be made, and later runs would skip
    // the membership because the group exists.
    add(registered(user, kSecurityUserType, userMissing));
    add(
        {"INSERT INTO tbl_security_users (user_id, user_uuid, user_login, user_full_name, native) SELECT "
         "object_id, object_uuid, 'system', 'System user', 1 FROM tbl_static_object_ids WHERE "
         "object_uuid = " +
         user + " AND " + userMissing});
    // Both registrations depend on the group being absent. If someone has removed the membership
    // from an existing group, neither its id nor its change-log row comes back.
    add(registered(group, kSecurityGroupType, groupMissing));
    add(registered(membership, kMembershipType, groupMissing));
    // The group's id comes from tbl_static_object_ids, the user's from its finished row. Swapping
    // the two statements would make groupMissing false too early and lose the membership.
    add(
        {"INSERT INTO tbl_security_groups_to_users (relation_uuid, group_id, group_uuid, user_id, user_uuid) "
         "SELECT " +
             membership +
             ", i.object_id, i.object_uuid, u.user_id, u.user_uuid FROM tbl_static_object_ids i JOIN "
             "tbl_security_users u ON u.user_uuid = " +
             user + " WHERE i.object_uuid = " + group + " AND " + groupMissing + " AND " +
             NotExists("tbl_security_groups_to_users", "relation_uuid", membership),
         "INSERT INTO tbl_security_groups (group_id, group_uuid, group_name, native) SELECT object_id, "
         "object_uuid, 'System user group', 1 FROM tbl_static_object_ids WHERE object_uuid = " +
             group + " AND " + groupMissing});
    // The set follows the same pattern, but its assignment joins tbl_security_groups, so the group
    // block has to precede it. If the group already exists and only the set is missing, the new
    // set is assigned to that existing group.
    add(registered(set, kPermissionSetType, setMissing));
    add(registered(assignment, kAssignmentType, setMissing));
    // Access rows and assignment go in while setMissing still holds; the closing insert into
    // tbl_competences ends that.
    add({access(kRootStaticGroupHex), access(kCertificatesAccessTypeHex),
         "INSERT INTO tbl_competences_to_security_groups (relation_uuid, competence_id, competence_uuid, "
         "group_id, group_uuid) SELECT " +
             assignment +
             ", i.object_id, i.object_uuid, g.group_id, g.group_uuid FROM tbl_static_object_ids i JOIN "
             "tbl_security_groups g ON g.group_uuid = " +
             group + " WHERE i.object_uuid = " + set + " AND " + setMissing + " AND " +
             NotExists("tbl_competences_to_security_groups", "relation_uuid", assignment),
         "INSERT INTO tbl_competences (competence_id, competence_uuid, competence_name) SELECT object_id, "
         "object_uuid, 'System user competence' FROM tbl_static_object_ids WHERE object_uuid = " +
             set + " AND " + setMissing});
    return FirstStart::Decorated(type, statements);
}

// Can run at every start: once user, group and set exist, each of the inserts built above selects
// no row.
void EnsureBuiltInAccounts(const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool,
                           DatabaseType type)
{
    FirstStart::Run(pool, type, "Built-in accounts", BuiltInAccountStatements(type));
}

}  // namespace Brix::Database::Database
