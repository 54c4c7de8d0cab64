/*
 * Turns the row lists of a seed into INSERT texts and runs them through OTL on a database
 * connection. Values go into the SQL as literals instead of bound variables, so texts pass a
 * character check and uuids are spelled as hex. The Add helpers append matching rows to several
 * lists at once; Write then goes through the lists table by table and commits after the last one.
 * The lists are not checked against each other: an id and its uuid have to agree wherever the
 * caller repeats them. Relation uuids follow from list positions, so reordering memberships or
 * assignments changes them.
 */
#include "database/hierarchy/testing/AccessSeed.h"

#include <cctype>
#include <cstdio>
#include <functional>
#include <stdexcept>

#include "database/odbc/OtlConnect.h"

namespace Brix::Testing
{

namespace
{

using Uuid = CAccessSeed::Uuid;

/// Rows per INSERT statement.
constexpr std::size_t kRowsPerStatement = 500;

// Spells the bytes in storage order, two upper-case digits each and no dashes. The zero padding
// matters: byte 0x05 must give "05", or the digits after it would shift and the value would be
// short.
std::string Hex(const Uuid& uuid)
{
    std::string text = "UNHEX('";
    // Two hex digits and the terminating zero.
    char digits[3];
    for (auto byte : uuid)
    {
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(byte));
        text += digits;
    }
    return text + "')";
}

/// NULL for the nil uuid.
std::string HexOrNull(const Uuid& uuid)
{
    return uuid.is_nil() ? "NULL" : Hex(uuid);
}

// Quotes a text without escaping it, which works because a quote or a backslash is refused with an
// exception. An empty text passes and gives ''.
std::string Text(const std::string& text)
{
    // The cast keeps a negative char away from isalnum, whose behaviour is undefined for it.
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.' && c != ' ')
            throw std::invalid_argument("CAccessSeed: unexpected character in \"" + text + "\"");
    return "'" + text + "'";
}

std::string Number(std::int64_t value)
{
    return std::to_string(value);
}

std::string Flag(bool value)
{
    return value ? "1" : "0";
}

/// The id and uuid columns of a row or of a row it refers to.
std::string IdAndUuid(std::int32_t id, const Uuid& uuid)
{
    // Hex and not HexOrNull: a nil uuid comes out here as sixteen zero bytes. Columns that may be
    // NULL have to call HexOrNull themselves.
    return Number(id) + ", " + Hex(uuid);
}

/// The values of a row known by its id, uuid and name.
std::string NamedRowValues(const CAccessSeed::NamedRow& row, std::size_t)
{
    // The unused index parameter gives this function the signature Insert calls, so it can be
    // passed there without a lambda.
    return IdAndUuid(row.id, row.uuid) + ", " + Text(row.name);
}

/// A uuid of a relation row: the table's tag byte and the row's number.
Uuid RelationUuid(std::uint8_t tag, std::size_t number)
{
    // Value initialisation zeroes the bytes between the tag and the number.
    Uuid uuid{};
    uuid.data[0] = tag;
    // The number fills bytes 8 to 15 with the highest byte first: 258 puts 1 into byte 14 and 2
    // into byte 15.
    for (int i = 0; i < 8; ++i)
        uuid.data[15 - i] = static_cast<std::uint8_t>((number >> (8 * i)) & 0xFF);
    return uuid;
}

/// Inserts the rows, `values(row, index)` giving the parenthesised values of
/// one row, in statements of kRowsPerStatement rows.
template <class Row>
void Insert(otl_connect& connection, const std::string& head, const std::vector<Row>& rows,
            const std::function<std::string(const Row&, std::size_t)>& values)
{
    // With 1200 rows the statements start at 0, 500 and 1000 and hold 500, 500 and 200 rows. An
    // empty list runs no statement, so a VALUES without rows is not sent.
    for (std::size_t start = 0; start < rows.size(); start += kRowsPerStatement)
    {
        std::string sql = head + " VALUES ";
        // `values` gets the index in the whole list, not in the statement. Otherwise row 500 would
        // get the relation uuid of row 0 again.
        for (std::size_t i = start; i < rows.size() && i < start + kRowsPerStatement; ++i)
            sql += (i == start ? "(" : ", (") + values(rows[i], i) + ")";
        connection.direct_exec(sql.c_str());
    }
}

}  // namespace

// The tag byte differs from the one in AssignmentUuid, so a membership and an assignment at the
// same index get different uuids.
CAccessSeed::Uuid CAccessSeed::MembershipUuid(std::size_t index)
{
    return RelationUuid(0xE1, index);
}

CAccessSeed::Uuid CAccessSeed::AssignmentUuid(std::size_t index)
{
    return RelationUuid(0xE2, index);
}

// The membership and the assignment land at the ends of their lists; a caller who needs their
// relation uuids takes the list sizes before this call as indexes. The login is checked for odd
// characters when it is written, not here.
void CAccessSeed::AddConsoleUser(const User& user, std::int32_t securityGroupId, const Uuid& securityGroup,
                                 std::int32_t permissionSetId, const Uuid& permissionSet)
{
    users.push_back(user);
    securityGroups.push_back({securityGroupId, securityGroup, user.login + "s"});
    memberships.push_back({securityGroupId, securityGroup, user.id, user.uuid});
    permissionSets.push_back({permissionSetId, permissionSet, user.login});
    assignments.push_back({permissionSetId, permissionSet, securityGroupId, securityGroup});
}

void CAccessSeed::AddPermissionSetAccess(std::int32_t permissionSetId, const Uuid& group,
                                         const std::vector<Uuid>& accessTypes, bool read, bool use,
                                         bool write)
{
    // The row of the group carries no flags. Two access types therefore give three rows, and an
    // empty list leaves just this one.
    permissionSetRows.push_back({permissionSetId, group, false, false, false});
    for (const Uuid& accessType : accessTypes)
        permissionSetRows.push_back({permissionSetId, accessType, read, use, write});
}

// The placement copies the ids and the parent at this moment, so a later change to the entry in
// `computers` does not reach it. A computer marked removed is placed as well.
void CAccessSeed::AddPlacedComputer(const Computer& computer)
{
    computers.push_back(computer);
    placements.push_back({computer.id, computer.uuid, 11, 0, computer.parentId, computer.parentUuid});
}

// The same id and uuid of the staff root recur in the first three statements and have to stay
// equal. The caller commits, or calls Write on the same connection, whose commit then covers these
// rows too.
void CAccessSeed::WriteFirstStartRows(otl_connect& connection)
{
    for (const char* statement :
         {"INSERT INTO tbl_staff_group (staff_group_id, staff_group_uuid, parent_staff_group_id, "
          "parent_staff_group_uuid, removed, name, description) VALUES (201, "
          "UNHEX('00000000000000007021000000000000'), 0, NULL, 0, 'Staff', '')",
          "INSERT INTO tbl_static_object_ids (object_id, object_uuid) VALUES (201, "
          "UNHEX('00000000000000007021000000000000'))",
          "INSERT INTO tbl_static_object_changes (object_uuid, transaction_id, object_version, object_type) "
          "VALUES (UNHEX('00000000000000007021000000000000'), 1, 1, 111)",
          "INSERT INTO tbl_static_object_ids (object_id, object_uuid) VALUES (1, "
          "UNHEX('00000000000000007001000000000001'))"})
        connection.direct_exec(statement);
}

void CAccessSeed::Write(const std::string& connectionString) const
{
    otl_connect connection;
    // The 0 turns auto-commit off, so the rows become permanent together at the commit in the
    // other overload.
    connection.rlogon(connectionString.c_str(), 0);
    Write(connection);
    connection.logoff();
}

// In each block the values are matched to the columns by position: a column added to the head
// needs its value at the same place in the lambda. A second call would insert the same rows with
// the same relation uuids again.
void CAccessSeed::Write(otl_connect& connection) const
{
    // The row type is spelled out because it cannot be deduced through the std::function parameter
    // from a lambda.
    Insert<StaticGroup>(
        connection,
        "INSERT INTO tbl_static_groups (group_id, group_uuid, parent_id, parent_uuid, group_name, "
        "group_comment, removed)",
        staticGroups,
        [](const StaticGroup& g, std::size_t)
        {
            // The parent uuid decides about both parent columns: with a nil uuid the parent id is
            // written as NULL whatever number it holds.
            return IdAndUuid(g.id, g.uuid) + ", " +
                   (g.parentUuid.is_nil() ? std::string("NULL") : Number(g.parentId)) + ", " +
                   HexOrNull(g.parentUuid) + ", " + Text(g.name) + ", '', 0";
        });
    Insert<DynamicGroup>(
        connection,
        "INSERT INTO tbl_dynamic_groups (group_id, group_uuid, parent_id, parent_uuid, group_order, "
        "group_name, group_comment, template_id, template_uuid, removed)",
        dynamicGroups,
        [](const DynamicGroup& g, std::size_t)
        {
            return IdAndUuid(g.id, g.uuid) + ", " + IdAndUuid(g.parentId, g.parentUuid) + ", " +
                   Number(g.order) + ", " + Text(g.name) + ", '', " +
                   IdAndUuid(g.templateId, g.templateUuid) + ", 0";
        });
    Insert<Template>(connection,
                     "INSERT INTO tbl_dynamic_group_templates (template_id, template_uuid, template_name, "
                     "template_comment, removed, template_definition, template_time_filter, "
                     "computer_uuid_name_references)",
                     templates,
                     [](const Template& t, std::size_t i)
                     { return NamedRowValues(t, i) + ", '', 0, '', '', ''"; });
    Insert<Computer>(
        connection,
        "INSERT INTO tbl_computers (computer_id, computer_uuid, parent_id, parent_uuid, computer_name, "
        "computer_comment, muted, removed, computer_type)",
        computers,
        [](const Computer& c, std::size_t)
        {
            // The fixed zeros are the muted flag and the computer type; the removed flag stands
            // between them.
            return IdAndUuid(c.id, c.uuid) + ", " + IdAndUuid(c.parentId, c.parentUuid) + ", " +
                   Text(c.name) + ", '', 0, " + Flag(c.removed) + ", 0";
        });
    Insert<User>(connection,
                 "INSERT INTO tbl_security_users (user_id, user_uuid, user_login, home_group_uuid)", users,
                 [](const User& u, std::size_t)
                 { return IdAndUuid(u.id, u.uuid) + ", " + Text(u.login) + ", " + HexOrNull(u.homeGroup); });
    Insert<SecurityGroup>(connection, "INSERT INTO tbl_security_groups (group_id, group_uuid, group_name)",
                          securityGroups, NamedRowValues);
    Insert<Membership>(
        connection,
        "INSERT INTO tbl_security_groups_to_users (relation_uuid, group_id, group_uuid, user_id, "
        "user_uuid)",
        memberships,
        [](const Membership& m, std::size_t i)
        {
            return Hex(MembershipUuid(i)) + ", " + IdAndUuid(m.groupId, m.groupUuid) + ", " +
                   IdAndUuid(m.userId, m.userUuid);
        });
    Insert<PermissionSet>(connection,
                          "INSERT INTO tbl_competences (competence_id, competence_uuid, competence_name)",
                          permissionSets, NamedRowValues);
    Insert<PermissionSetRow>(
        connection,
        "INSERT INTO tbl_competence_access_rights (competence_id, object_uuid, read_access, "
        "use_access, write_access)",
        permissionSetRows,
        [](const PermissionSetRow& r, std::size_t)
        {
            return Number(r.permissionSetId) + ", " + Hex(r.object) + ", " + Flag(r.read) + ", " +
                   Flag(r.use) + ", " + Flag(r.write);
        });
    Insert<Assignment>(connection,
                       "INSERT INTO tbl_competences_to_security_groups (relation_uuid, competence_id, "
                       "competence_uuid, group_id, group_uuid)",
                       assignments,
                       [](const Assignment& a, std::size_t i)
                       {
                           return Hex(AssignmentUuid(i)) + ", " +
                                  IdAndUuid(a.permissionSetId, a.permissionSetUuid) + ", " +
                                  IdAndUuid(a.groupId, a.groupUuid);
                       });
    Insert<Placement>(
        connection,
        "INSERT INTO tbl_objects_placement (object_id, object_uuid, object_type, object_subtype, "
        "group_id, group_uuid)",
        placements,
        [](const Placement& p, std::size_t)
        {
            return IdAndUuid(p.objectId, p.objectUuid) + ", " + Number(p.objectType) + ", " +
                   Number(p.objectSubtype) + ", " + IdAndUuid(p.groupId, p.groupUuid);
        });
    // The one commit for the whole seed. If a statement throws before it, the rows inserted so far
    // stay uncommitted; on success it also commits earlier work pending on this connection.
    connection.commit();
}

// Builds the texts and leaves running them to the caller. The list includes the access list table,
// which Write does not fill, and omits the tables of WriteFirstStartRows, so those rows outlast
// the deletes.
void AddAccessTableDeletes(std::vector<std::string>& statements)
{
    for (const char* table :
         {"tbl_static_groups", "tbl_dynamic_groups", "tbl_dynamic_group_templates", "tbl_computers",
          "tbl_security_users", "tbl_security_groups", "tbl_security_groups_to_users", "tbl_competences",
          "tbl_competence_access_rights", "tbl_competences_to_security_groups", "tbl_objects_placement",
          "tbl_objects_acl"})
        statements.push_back(std::string("DELETE FROM ") + table);
}

}  // namespace Brix::Testing
