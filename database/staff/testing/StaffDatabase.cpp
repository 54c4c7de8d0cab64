/*
 * Fills a scratch database with staff groups, staff users and console users through INSERT
 * statements, and gives a hierarchy two callbacks that read those rows back through stored
 * routines. Uuids and binary data go in as hexadecimal inside UNHEX and come back as hexadecimal
 * text, which is decoded into uuids and serialized user data. Ids of console users and their
 * rights come from a counter starting at 900000, and the cleanup recognises such rows by the same
 * limit. Seeding touches the database alone, so a hierarchy sees new rows at its next load.
 */
#include "database/staff/testing/StaffDatabase.h"

#include <boost/uuid/string_generator.hpp>
#include <cstdio>
#include <map>

#include "database/testing/InstalledTemplate.h"
#include "database/testing/ResultRows.h"
#include "database/testing/Statements.h"
#include "database/transactions/Transaction.h"

namespace Brix::Testing
{

namespace
{

using namespace Brix::Database::Common::DAL::OdbcOtl::Server;
using Brix::Database::Common::DAL::OdbcOtl::CTransaction;

// Reads two digits at a time, so "4A6F" becomes the bytes 4A and 6F. An unpaired last digit is
// ignored and empty text gives empty bytes. Text that is not hexadecimal, such as "NULL", makes
// std::stoi throw, so callers test for "NULL" first.
std::string Unhex(const std::string& hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

/// A uuid column as read: upper-case hexadecimal, or "NULL".
boost::uuids::uuid UuidColumn(const std::string& hex)
{
    // Starts as the nil uuid, which is what a NULL column yields: a root group stored without a
    // parent reads back with a nil parentUuid.
    boost::uuids::uuid uuid{};
    if (hex == "NULL")
        return uuid;
    const std::string bytes = Unhex(hex);
    std::copy(bytes.begin(), bytes.end(), uuid.begin());
    return uuid;
}

// Empty text becomes the bare SQL word NULL. Other text is parsed first, so a malformed uuid
// throws here before its statement is sent. The bytes are written in the uuid's own order, which
// lets UuidColumn copy them straight back.
std::string UuidLiteral(const std::string& text)
{
    if (text.empty())
        return "NULL";
    const auto uuid = boost::uuids::string_generator()(text);
    return "UNHEX('" + HexText(std::string(uuid.begin(), uuid.end())) + "')";
}

// Puts a backslash before quotes and backslashes, so O'Brien becomes 'O\'Brien'. This relies on
// the server reading backslash escapes, as MySQL does by default.
std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text)
    {
        if (c == '\'' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}

// The rows are collected before the commit, so the caller works on them with no transaction open.
// If the routine throws, the commit is skipped.
std::vector<ResultRow> Rows(const std::shared_ptr<Brix::Database::Database::CConnectionPool>& pool,
                            const std::string& call)
{
    CTransaction transaction(pool, "StaffTestLoader");
    auto rows = ResultRows(transaction.GetConnection(), call);
    transaction.Commit();
    return rows;
}

// Console users added by a test carry this comment, so Clear finds them.
constexpr const char* kTestComment = "staff hierarchy test";

}  // namespace

// StaffUuid("0a02", 99) gives 00000000-0000-0000-0a02-000000000063, since 99 is 63 in hexadecimal.
std::string StaffUuid(const char* family, int number)
{
    char tail[13];
    std::snprintf(tail, sizeof tail, "%012X", static_cast<unsigned>(number));
    std::string text = std::string("00000000-0000-0000-") + family + "-" + tail;
    // Lower case matches the text boost prints for a uuid, so these strings can be compared with
    // uuids turned into text and used as keys beside them.
    for (auto& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The template is installed over a connection of its own, which is closed again before the pool is
// used for loading.
CStaffDatabase::CStaffDatabase(const std::string& prefix) : m_database(prefix)
{
    otl_connect connection;
    connection.rlogon(Cs().c_str(), 0);
    InstallFromTemplate(connection);
    connection.logoff();
}

// The two staff tables and their relations are emptied whole, while the security tables lose just
// the rows with ids from 900000 up or with the test comment. The id counter is not reset, so ids
// keep rising from one test to the next.
void CStaffDatabase::Clear()
{
    ExecuteStatements(
        Cs(), {"DELETE FROM tbl_staff_user", "DELETE FROM tbl_staff_group", "DELETE FROM tbl_staff_relations",
               "DELETE FROM tbl_competence_access_rights WHERE competence_id >= 900000",
               "DELETE FROM tbl_competences WHERE competence_id >= 900000",
               "DELETE FROM tbl_competences_to_security_groups WHERE competence_id >= 900000",
               "DELETE FROM tbl_security_groups_to_users WHERE group_id >= 900000",
               "DELETE FROM tbl_security_groups WHERE group_id >= 900000",
               "DELETE FROM tbl_security_users WHERE user_comment = '" + std::string(kTestComment) + "'"});
}

// The numeric parent id is stored as 0 whatever the parent; the link between the rows is the
// parent uuid.
void CStaffDatabase::AddGroup(const std::string& uuid, const std::string& parent, std::int32_t id,
                              const std::string& name)
{
    ExecuteOn(Cs(),
              "INSERT INTO tbl_staff_group (staff_group_id, staff_group_uuid, parent_staff_group_id, "
              "parent_staff_group_uuid, removed, name, description) VALUES (" +
                  std::to_string(id) + ", " + UuidLiteral(uuid) + ", 0, " + UuidLiteral(parent) + ", 0, " +
                  Quoted(name) + ", '')");
}

void CStaffDatabase::AddUser(const std::string& uuid, const std::string& parent, std::int32_t id,
                             const std::string& name, const std::string& sid, UserData data)
{
    // Replaces any SID the caller's data held, also when sid is empty. The loader takes the SID
    // from this data and not from the sid column, so both are written from the same argument.
    data.set_sid(sid);
    ExecuteOn(Cs(),
              "INSERT INTO tbl_staff_user (staff_user_id, staff_user_uuid, parent_staff_group_id, "
              "parent_staff_group_uuid, removed, name, description, sid, data) VALUES (" +
                  std::to_string(id) + ", " + UuidLiteral(uuid) + ", 0, " + UuidLiteral(parent) + ", 0, " +
                  Quoted(name) + ", '', " + Quoted(sid) + ", UNHEX('" + HexText(data.SerializeAsString()) +
                  "'))");
}

// Builds the chain user, security group, relation, and then three rows per right. On a new object,
// a user with two rights takes 900000 for the user, 900001 for the group and 900002 and 900003 for
// the competences.
void CStaffDatabase::AddConsoleUser(const std::string& uuid, const std::vector<CStaffRight>& rights)
{
    const std::string user = std::to_string(m_nextId++);
    const std::string group = std::to_string(m_nextId++);
    // This is SQL text, not a value: the server evaluates UUID() in each statement that contains
    // it, so the rows get different uuids.
    const std::string random = "UNHEX(REPLACE(UUID(), '-', ''))";
    std::vector<std::string> statements{
        "INSERT INTO tbl_security_users (user_id, user_uuid, user_login, user_comment) VALUES (" + user +
            ", " + UuidLiteral(uuid) + ", 'staff-test-" + user + "', '" + kTestComment + "')",
        "INSERT INTO tbl_security_groups (group_id, group_uuid) VALUES (" + group + ", " + random + ")",
        "INSERT INTO tbl_security_groups_to_users (relation_uuid, group_id, user_id) VALUES (" + random +
            ", " + group + ", " + user + ")"};
    // A competence per right keeps two rights on the same object as separate entries instead of
    // merging their flags.
    for (const auto& right : rights)
    {
        const std::string competence = std::to_string(m_nextId++);
        statements.push_back("INSERT INTO tbl_competences (competence_id, competence_uuid) VALUES (" +
                             competence + ", " + random + ")");
        statements.push_back(
            "INSERT INTO tbl_competences_to_security_groups (relation_uuid, competence_id, group_id) VALUES "
            "(" +
            random + ", " + competence + ", " + group + ")");
        statements.push_back(
            "INSERT INTO tbl_competence_access_rights (competence_id, object_uuid, read_access, "
            "use_access, write_access) VALUES (" +
            competence + ", " + UuidLiteral(right.object) + ", " + (right.read ? "1" : "0") + ", " +
            (right.use ? "1" : "0") + ", " + (right.write ? "1" : "0") + ")");
    }
    ExecuteStatements(Cs(), statements);
}

// The callbacks keep a pointer to this object for the counters, so it must outlive their use; the
// pool is held by a shared pointer of their own.
void CStaffDatabase::InstallLoaders(Hierarchy& hierarchy)
{
    m_hierarchyLoads = 0;
    m_usersLoads = 0;
    const auto pool = Pool();
    hierarchy.hierarchyLoader = [this, pool](std::vector<std::shared_ptr<CStaffUserGroup>>& groups,
                                             std::vector<std::shared_ptr<CStaffUser>>& users)
    {
        // Counted before the query runs, so a load that fails later is counted too.
        ++m_hierarchyLoads;
        // id, uuid, parent id, parent uuid, removed, name, description, data
        for (const auto& row : Rows(pool, "CALL usp_staff_group_load_all()"))
        {
            auto group = std::make_shared<CStaffUserGroup>();
            group->id = std::stoi(row[0]);
            group->uuid = UuidColumn(row[1]);
            group->parentId = row[2] == "NULL" ? 0 : std::stoi(row[2]);
            group->parentUuid = UuidColumn(row[3]);
            group->name = row[5];
            group->description = row[6] == "NULL" ? "" : row[6];
            group->guard = 0;
            groups.push_back(group);
        }
        for (const auto& row : Rows(pool, "CALL usp_staff_user_load_all()"))
        {
            auto user = std::make_shared<CStaffUser>();
            user->id = std::stoi(row[0]);
            user->uuid = UuidColumn(row[1]);
            user->parentId = row[2] == "NULL" ? 0 : std::stoi(row[2]);
            user->parentUuid = UuidColumn(row[3]);
            user->name = row[5];
            user->description = row[6] == "NULL" ? "" : row[6];
            // A NULL data column leaves the default message, whose SID is empty.
            if (row[7] != "NULL")
                user->data.ParseFromString(Unhex(row[7]));
            user->SID = user->data.sid();
            user->guard = 0;
            users.push_back(user);
        }
    };
    hierarchy.usersLoader = [this, pool](std::vector<std::shared_ptr<CUserSecurity::CUser>>& loaded)
    {
        ++m_usersLoads;
        // user, home group, permission set, object, read, use, write
        std::map<std::string, std::shared_ptr<CUserSecurity::CUser>> byUser;
        for (const auto& row : Rows(pool, "CALL usp_security_users_load_access_rights()"))
        {
            // The routine returns a row per right. The first row of a user creates the object and
            // adds it to the result; later rows find it in the map and append to the same object,
            // so two rights give one user with two access rows.
            auto& user = byUser[row[0]];
            if (!user)
            {
                user = std::make_shared<CUserSecurity::CUser>();
                user->userUuid = UuidColumn(row[0]);
                user->homeGroup = UuidColumn(row[1]);
                loaded.push_back(user);
            }
            user->accessRows.push_back(
                {UuidColumn(row[2]), UuidColumn(row[3]), row[4] != "0", row[5] != "0", row[6] != "0"});
        }
    };
}

}  // namespace Brix::Testing
