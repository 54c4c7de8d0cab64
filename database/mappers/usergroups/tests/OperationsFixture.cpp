/*
 * Builds a complete small world for tests of the mapper's changing operations: staff groups and
 * users, computers, and two console users with different permissions. SetUp empties the tables,
 * writes the rows, loads the access map and only then creates the staff tree, the change log and
 * the mapper that joins them. The helpers add relations by SQL or turn tables into short texts
 * that a test can compare. Ids and uuids are tied together by number, so a uuid's last digits can
 * stand for the object. The audit log is replaced by a recorder that keeps each entry as one line.
 */
#include "database/mappers/usergroups/tests/OperationsFixture.h"

#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <cstdio>

#include "database/hierarchy/testing/AccessSeed.h"
#include "database/hierarchy/testing/HierarchyLoaders.h"
#include "database/odbc/OtlConnect.h"
#include "database/staff/UniqueModifier.h"
#include "database/testing/InstalledTemplate.h"
#include "database/testing/ResultRows.h"
#include "database/testing/ScratchDatabase.h"
#include "database/testing/Statements.h"
#include "database/transactions/Transaction.h"
#include "schemas/testing/StaticObjects.h"

namespace Brix::Testing
{

namespace
{

using namespace Brix::Database::Common::DAL::OdbcOtl::Server;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;

// Throws when the text is not a valid uuid, so a mistyped constant shows up during set-up.
boost::uuids::uuid U(const std::string& text)
{
    return boost::uuids::string_generator()(text);
}

const std::string kAccessRoot = "00000000-0000-0000-7001-000000000001";
const std::string kOffice = OpsUuid(2);
const std::string kLab = OpsUuid(3);
const std::string kGroupAccessType = "00000000-0000-0000-7004-000000000000";
constexpr std::int32_t kAdminSet = 20;
constexpr std::int32_t kReaderSet = 21;
/// Every object seeded with a change-log row carries this guard.
constexpr int kSeedGuard = 5;

/// The uuid as the literal of its 16 bytes.
std::string Literal(const std::string& uuid)
{
    std::string hex;
    for (const auto byte : U(uuid))
    {
        char digits[3];
        // The padding keeps a byte below 16 at two digits, 0x0a as "0A"; otherwise the literal
        // would be shorter than 16 bytes.
        std::snprintf(digits, sizeof digits, "%02X", byte);
        hex += digits;
    }
    return "UNHEX('" + hex + "')";
}

/// The number in the last digits of an OpsUuid text.
int NumberOf(const std::string& text)
{
    // The last 12 characters are read as a decimal number: "000000000101" gives 101. This works
    // with and without hyphens, so it also takes the plain HEX() text that Relations reads.
    // Hexadecimal letters in that part would cut the number short or make stoi throw.
    return std::stoi(text.substr(text.size() - 12));
}

// Rights run from user to security group to permission set: the admin through group 10 to set 20,
// the reader through group 11 to set 21. The ids and uuids of each link have to agree with the
// rows they point to, so a change to one entry must be carried through the lists below.
CAccessSeed AccessSeed()
{
    CAccessSeed seed;
    seed.staticGroups = {{1, U(kAccessRoot), {}, 0, "All"},
                         {2, U(kOffice), U(kAccessRoot), 1, "Office"},
                         {3, U(kLab), U(kAccessRoot), 1, "Lab"}};
    // The number beside each group is that group's id in staticGroups, 2 for Office and 3 for Lab.
    // Two computers stand in Office and one in Lab.
    const std::vector<std::tuple<std::string, int, std::string, int>> computers{
        {kPc1, 101, kOffice, 2}, {kPc2, 102, kOffice, 2}, {kPc3, 103, kLab, 3}};
    for (const auto& [uuid, id, group, groupId] : computers)
    {
        seed.computers.push_back({id, U(uuid), U(group), groupId, "pc" + std::to_string(id)});
        seed.placements.push_back({id, U(uuid), 11, 0, groupId, U(group)});
    }
    seed.users = {{1, U(kAdmin), "admin", {}}, {2, U(kReader), "reader", {}}};
    seed.securityGroups = {{10, U(OpsUuid(9010)), "admins"}, {11, U(OpsUuid(9011)), "readers"}};
    seed.memberships = {{10, U(OpsUuid(9010)), 1, U(kAdmin)}, {11, U(OpsUuid(9011)), 2, U(kReader)}};
    seed.permissionSets = {{kAdminSet, U(OpsUuid(9020)), "admin"}, {kReaderSet, U(OpsUuid(9021)), "reader"}};
    // Both sets name Office but neither names Lab, which makes kPc3 the computer outside the
    // groups they list. The admin set differs from the reader set by one more flag on the group
    // access type and one more on the staff root.
    seed.permissionSetRows = {{kAdminSet, U(kOffice), false, false, false},
                              {kAdminSet, U(kGroupAccessType), true, true, false},
                              {kAdminSet, U(kStaffRootGroup), true, false, true},
                              {kReaderSet, U(kOffice), false, false, false},
                              {kReaderSet, U(kGroupAccessType), true, false, false},
                              {kReaderSet, U(kStaffRootGroup), true, false, false}};
    seed.assignments = {{kAdminSet, U(OpsUuid(9020)), 10, U(OpsUuid(9010))},
                        {kReaderSet, U(OpsUuid(9021)), 11, U(OpsUuid(9011))}};
    return seed;
}

}  // namespace

std::string OpsUuid(int number)
{
    char text[40];
    // The zero padding makes 202 end in "000000000202", which NumberOf turns back into 202. An int
    // that is not negative fits the 12 places; a negative one would put a minus sign into the
    // uuid.
    std::snprintf(text, sizeof text, "00000000-0000-0000-0a0a-%012d", number);
    return text;
}

void CRecordingAuditLog::AddLog(TextId domain, const std::string& target, TextId action,
                                const std::string& detail)
{
    // Writes domain and action in hexadecimal with the target between them: domain 26, no target,
    // action 43 and detail "text" give "0x1a - 0x2b text". The dash keeps the place for a target
    // that AddTargetToLastLog fills in later.
    std::ostringstream entry;
    entry << std::hex << "0x" << domain << " " << (target.empty() ? "-" : target) << " 0x" << action << " "
          << detail;
    entries.push_back(entry.str());
}

void CRecordingAuditLog::AddTargetToLastLog(const UuidBytes& target)
{
    // Stops here when nothing was logged, because back() on an empty vector is undefined.
    ASSERT_FALSE(entries.empty());
    boost::uuids::uuid uuid{};
    std::copy(target.begin(), target.end(), uuid.begin());
    auto& entry = entries.back();
    // Only the domain number stands before the placeholder, so the first " - " is the right one in
    // an entry logged without a target, even if its detail contains another.
    const auto first = entry.find(" - ");
    ASSERT_NE(first, std::string::npos);
    entry.replace(first, 3, " " + boost::uuids::to_string(uuid) + " ");
}

void CRecordingAuditLog::AddDetailToLastLog(const std::string& detail)
{
    ASSERT_FALSE(entries.empty());
    // Appended without a separator; the caller's text has to bring its own.
    entries.back() += detail;
}

CPooledScratchDatabase* CMapperOperationsTest::s_db = nullptr;

void CMapperOperationsTest::SetUpTestSuite()
{
    // The schema is installed once for the suite. Tests share it, and SetUp replaces the rows
    // instead of the database.
    s_db = new CPooledScratchDatabase("brixusergroupops");
    InstallFromTemplate(s_db->Cs());
}

void CMapperOperationsTest::TearDownTestSuite()
{
    delete s_db;
    s_db = nullptr;
}

void CMapperOperationsTest::SetUp()
{
    // The statements are collected and run in this order, so the deletes come before the inserts
    // and rows of an earlier test cannot collide with the fixed ids.
    std::vector<std::string> statements;
    for (const char* table :
         {"tbl_static_groups", "tbl_dynamic_groups", "tbl_dynamic_group_templates", "tbl_computers",
          "tbl_security_users", "tbl_security_groups", "tbl_security_groups_to_users", "tbl_competences",
          "tbl_competence_access_rights", "tbl_competences_to_security_groups", "tbl_objects_placement",
          "tbl_objects_acl", "tbl_staff_user", "tbl_staff_group", "tbl_staff_relations",
          "tbl_static_object_changes", "tbl_static_object_ids"})
        statements.push_back(std::string("DELETE FROM ") + table);
    // A group hangs on its parent by uuid: parent_staff_group_id is written as 0 throughout, and
    // the root has NULL as its parent uuid.
    const std::vector<std::tuple<std::string, int, std::string, std::string>> groups{
        {kStaffRootGroup, 201, "", "Staff"},
        {kSales, 202, kStaffRootGroup, "Sales"},
        {kSupport, 203, kStaffRootGroup, "Support"}};
    for (const auto& [uuid, id, parent, name] : groups)
    {
        statements.push_back(
            "INSERT INTO tbl_staff_group (staff_group_id, staff_group_uuid, parent_staff_group_id, "
            "parent_staff_group_uuid, removed, name, description) VALUES (" +
            std::to_string(id) + ", " + Bytes(uuid) + ", 0, " + (parent.empty() ? "NULL" : Bytes(parent)) +
            ", 0, '" + name + "', '')");
        AddStaticObjectRows(statements, uuid, id, 111, kSeedGuard);
    }
    // Three users in Sales and one in Support, so a test can change several users of one group and
    // see that another group is left alone.
    const std::vector<std::tuple<std::string, int, std::string, std::string>> users{
        {kAbe, 211, kSales, "Abe"},
        {kAnn, 212, kSales, "Ann"},
        {kAmy, 213, kSales, "Amy"},
        {kBob, 214, kSupport, "Bob"}};
    for (const auto& [uuid, id, parent, name] : users)
    {
        statements.push_back(
            "INSERT INTO tbl_staff_user (staff_user_id, staff_user_uuid, parent_staff_group_id, "
            "parent_staff_group_uuid, removed, name, description, sid) VALUES (" +
            std::to_string(id) + ", " + Bytes(uuid) + ", 0, " + Bytes(parent) + ", 0, '" + name +
            "', '', '')");
        AddStaticObjectRows(statements, uuid, id, 110, kSeedGuard);
    }
    // Only the change-log side of the computers is written here; the computers themselves come
    // with the access seed below.
    for (const auto& [uuid, id] :
         std::vector<std::pair<std::string, int>>{{kPc1, 101}, {kPc2, 102}, {kPc3, 103}})
        AddStaticObjectRows(statements, uuid, id, 11, kSeedGuard);
    ExecuteStatements(s_db->Cs(), statements);

    otl_connect connection;
    connection.rlogon(s_db->Cs().c_str(), 0);
    // Has to follow the statements above, whose deletes also cover the access tables and would
    // remove these rows again.
    AccessSeed().Write(connection);
    connection.logoff();

    // Set up after the seeding, so that what is read through the pool is this test's data. The
    // loaders are installed before the rights and the two console users are added.
    m_groups = std::make_shared<CHierarchyMap>(std::make_shared<CHierarchyMap>(nullptr, nullptr), nullptr);
    InstallLoaders(*m_groups, s_db->Pool(), DatabaseType::MySQL);
    InitializeAcl(*m_groups, s_db->Pool(), DatabaseType::MySQL);
    AddAclUsers(*m_groups, s_db->Pool(), DatabaseType::MySQL, {kAdmin, kReader});

    m_staff = std::make_unique<CStaffUserGroupHierarchy>(
        kStaffRootGroup,
        std::make_shared<spdlog::logger>("usergroups-test", std::make_shared<spdlog::sinks::null_sink_mt>()));
    const auto pool = s_db->Pool();
    // The pool is captured by value, because the loader is kept in the tree and runs after this
    // function's local variable is gone. Each load uses a transaction of its own and replaces the
    // whole list.
    m_staff->usersLoader = [pool](std::vector<CStaffUserGroupHierarchy::UserPtr>& loaded)
    {
        Brix::Database::Common::DAL::OdbcOtl::CTransaction transaction(pool, "UgOpsUsersLoader");
        loaded = ReadUsers(transaction.GetConnection(), DatabaseType::MySQL);
        transaction.Commit();
    };
    m_changes = std::make_unique<CStaticObjectChangesMapper>();
    // The mapper gets plain pointers to the tree, the change log and the access map, so these
    // three must live at least as long as it is used.
    m_mapper = std::make_shared<Mapper>(DatabaseType::MySQL, s_db->Pool(), m_staff.get(), m_changes.get(),
                                        m_groups.get());
    m_changes->AddListener(m_mapper);
    m_audit.entries.clear();
}

std::string CMapperOperationsTest::Committed(const std::string& sql)
{
    // Takes the connection string, not an open connection, so work that a test has not yet
    // committed does not show.
    return CommittedRowsText(s_db->Cs(), sql);
}

std::string CMapperOperationsTest::Bytes(const std::string& uuid)
{
    return Literal(uuid);
}

std::string CMapperOperationsTest::Relations()
{
    otl_connect connection;
    connection.rlogon(s_db->Cs().c_str(), 0);
    // Sorted by user id and then computer id, so the text does not depend on the order in which
    // relations were made. Relations of user 211 to computers 101 and 102 read "211 101,211 102";
    // an empty table gives an empty text.
    const auto rows = ResultRows(
        connection,
        "SELECT LOWER(HEX(staff_user_uuid)), LOWER(HEX(computer_uuid)) FROM tbl_staff_relations ORDER BY "
        "staff_user_id, computer_id");
    connection.logoff();
    std::string text;
    for (const auto& row : rows)
        text += (text.empty() ? "" : ",") + std::to_string(NumberOf(row[0])) + " " +
                std::to_string(NumberOf(row[1]));
    return text;
}

void CMapperOperationsTest::Relate(const std::string& user, const std::string& computer)
{
    // The relation's id is the one the object ids table hands out, as for
    // objects the server makes.
    static int next = 5000;
    // The counter is static and raised before use, so the first relation is number 5001 and
    // numbers are not repeated by later tests in the same program.
    const std::string relation = Bytes(OpsUuid(++next));
    // The order matters: the second statement selects object_id from the row the first one made,
    // and without that row it would insert nothing and raise no error. The user and computer ids
    // are taken from the uuids' last digits, so those must match the ids in the tables.
    ExecuteStatements(
        s_db->Cs(), {"INSERT INTO tbl_static_object_ids (object_uuid) VALUES (" + relation + ")",
                     "INSERT INTO tbl_staff_relations (relation_id, relation_uuid, removed, staff_user_uuid, "
                     "staff_user_id, computer_uuid, computer_id) SELECT object_id, " +
                         relation + ", 0, " + Bytes(user) + ", " + std::to_string(NumberOf(user)) + ", " +
                         Bytes(computer) + ", " + std::to_string(NumberOf(computer)) +
                         " FROM tbl_static_object_ids WHERE object_uuid = " + relation,
                     "INSERT INTO tbl_static_object_changes (object_uuid, transaction_id, object_version, "
                     "object_type) VALUES (" +
                         relation + ", " + std::to_string(kSeedGuard) + ", 1, 112)"});
}

std::string CMapperOperationsTest::UserRows()
{
    return Committed("SELECT name FROM tbl_staff_user ORDER BY name");
}

std::string CMapperOperationsTest::Changes(int objectType)
{
    // Rows without an operation are left out, such as those Relate writes, which do not set the
    // column. Sorting by uuid gives a steady order, but not the order in which the changes
    // happened.
    return Committed("SELECT operation FROM tbl_static_object_changes WHERE object_type = " +
                     std::to_string(objectType) + " AND operation IS NOT NULL ORDER BY object_uuid");
}

CMapperOperationsTest::Identification CMapperOperationsTest::Id(const std::string& uuid, std::int64_t guard)
{
    return StaticObjectId(uuid, guard);
}

CMapperOperationsTest::StaticObjectData CMapperOperationsTest::Data(const std::string& name,
                                                                    const std::string& description)
{
    return StaticObjectDataOf(name, description);
}

std::vector<CMapperOperationsTest::Mapper::Uuid> CMapperOperationsTest::Uuids(
    const std::vector<std::string>& texts)
{
    // Keeps the order and any duplicates of the input, and does not check that a text is a valid
    // uuid, so a test can pass such lists on to the mapper.
    std::vector<Mapper::Uuid> list;
    for (const auto& text : texts)
        list.emplace_back().set_uuid(text);
    return list;
}

}  // namespace Brix::Testing
