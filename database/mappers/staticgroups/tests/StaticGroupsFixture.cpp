/*
 * Prepares the state that each test starts from. One scratch database is installed per suite;
 * before each test SetUp() empties the tables, writes the object id and change-log rows, then the
 * tree, users and rights of Seed(), and at last calls Restart() to load hierarchy and mapper from
 * them. That order matters, because what Restart() loads is what the database holds at that
 * moment. A helper that adds rows later has to restart again, as AddDynamicGroup() does.
 */
#include "database/mappers/staticgroups/tests/StaticGroupsFixture.h"

#include <boost/uuid/uuid_io.hpp>
#include <cstdio>

#include "database/hierarchy/testing/AccessSeed.h"
#include "database/hierarchy/testing/HierarchyLoaders.h"
#include "database/testing/InstalledTemplate.h"
#include "database/testing/ResultRows.h"
#include "database/testing/ScratchDatabase.h"
#include "database/testing/Statements.h"
#include "database/testing/UuidLiteral.h"
#include "database/transactions/TransactionRetry.h"
#include "kernel/testing/LocalizedCode.h"
#include "schemas/testing/StaticObjects.h"

namespace Brix::Testing
{

namespace
{

using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::Server::CStaticObjectChangesMapper;

const std::string kGroupAccessType = "00000000-0000-0000-7004-000000000000";
// Each set id goes with one uuid, GroupsUuid(9020) to GroupsUuid(9023) in this order. Every row of
// the seed that names a set must use the matching pair.
constexpr std::int32_t kAdminSet = 20;
constexpr std::int32_t kReaderSet = 21;
constexpr std::int32_t kOfficerSet = 22;
constexpr std::int32_t kGuestSet = 23;

CAccessSeed Seed()
{
    CAccessSeed seed;
    // A row gives id, uuid, parent uuid, parent id and name. The root has an empty parent uuid and
    // parent id 0. The ids must agree with those that SetUp() writes into the object id rows.
    seed.staticGroups = {{1, UuidFromText(kAllGroup), {}, 0, "All"},
                         {2, UuidFromText(kLostGroup), UuidFromText(kAllGroup), 1, "Lost and found"},
                         {3, UuidFromText(kOffice), UuidFromText(kAllGroup), 1, "Office"},
                         {4, UuidFromText(kLab), UuidFromText(kAllGroup), 1, "Lab"}};
    // The number before the name is the id of the parent group, which must match the parent uuid:
    // 3 is Office and 4 is Lab.
    seed.AddPlacedComputer({101, UuidFromText(kPc1), UuidFromText(kOffice), 3, "pc1"});
    seed.AddPlacedComputer({102, UuidFromText(kPc2), UuidFromText(kOffice), 3, "pc2"});
    seed.AddPlacedComputer({103, UuidFromText(kPc3), UuidFromText(kLab), 4, "pc3"});
    // Each user gets a security group and a permission set of its own, here group 10 and set 20.
    // The user's own id is also the number in its uuid, so the officer is 5 and GroupsUuid(5).
    seed.AddConsoleUser({1, UuidFromText(kAdmin), "admin", {}}, 10, UuidFromText(GroupsUuid(9010)), kAdminSet,
                        UuidFromText(GroupsUuid(9020)));
    seed.AddConsoleUser({2, UuidFromText(kReader), "reader", {}}, 11, UuidFromText(GroupsUuid(9011)),
                        kReaderSet, UuidFromText(GroupsUuid(9021)));
    seed.AddConsoleUser({5, UuidFromText(kOfficer), "officer", {}}, 12, UuidFromText(GroupsUuid(9012)),
                        kOfficerSet, UuidFromText(GroupsUuid(9022)));
    // The officer reads everything through the reader's set.
    seed.assignments.push_back(
        {kReaderSet, UuidFromText(GroupsUuid(9021)), 12, UuidFromText(GroupsUuid(9012))});
    seed.AddConsoleUser({6, UuidFromText(kGuest), "guest", {}}, 13, UuidFromText(GroupsUuid(9013)), kGuestSet,
                        UuidFromText(GroupsUuid(9023)));
    // The first flag is the read right, the other two are use and write. A grant on the root
    // reaches the whole tree below it.
    seed.AddPermissionSetAccess(kAdminSet, UuidFromText(kAllGroup), {UuidFromText(kGroupAccessType)}, true,
                                true, true);
    seed.AddPermissionSetAccess(kReaderSet, UuidFromText(kAllGroup), {UuidFromText(kGroupAccessType)}, true,
                                false, false);
    // This set covers only Office. The officer's reading elsewhere comes from the extra assignment
    // to the reader's set above.
    seed.AddPermissionSetAccess(kOfficerSet, UuidFromText(kOffice), {UuidFromText(kGroupAccessType)}, true,
                                true, true);
    seed.AddPermissionSetAccess(kGuestSet, UuidFromText(kLab), {UuidFromText(kGroupAccessType)}, true, false,
                                false);
    return seed;
}

}  // namespace

std::string GroupsUuid(int number)
{
    // The text is 24 characters of prefix and 12 digits, 36 in all, so 40 bytes hold it with its
    // terminator. GroupsUuid(3) ends in 000000000003. The function uses no other global, so the
    // header's constants can call it during static initialization.
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-0000-0b0b-%012d", number);
    return text;
}

CPooledScratchDatabase* CStaticGroupsMapperTest::s_db = nullptr;

// Only the installation happens once per suite; rows are replaced for each test in SetUp().
void CStaticGroupsMapperTest::SetUpTestSuite()
{
    PoolOptions options = CPooledScratchDatabase::SmallPool();
    options.maximum = 4;
    s_db = new CPooledScratchDatabase("brixstaticgroups", options);
    InstallFromTemplate(s_db->Cs());
}

void CStaticGroupsMapperTest::TearDownTestSuite()
{
    // The mapper and hierarchy that use this pool are members of the test objects, which
    // googletest has destroyed by now.
    delete s_db;
    s_db = nullptr;
}

void CStaticGroupsMapperTest::SetUp()
{
    std::vector<std::string> statements;
    for (const char* table :
         {"tbl_static_groups", "tbl_dynamic_groups", "tbl_dynamic_group_templates", "tbl_computers",
          "tbl_locations", "tbl_security_users", "tbl_security_groups", "tbl_security_groups_to_users",
          "tbl_competences", "tbl_competence_access_rights", "tbl_competences_to_security_groups",
          "tbl_objects_placement", "tbl_objects_acl", "tbl_static_object_changes", "tbl_static_object_ids"})
        statements.push_back(std::string("DELETE FROM ") + table);
    // Only this key is removed; the other pairs of the installed database stay.
    statements.push_back("DELETE FROM tbl_key_value_pairs WHERE pair_key = 'initial_static_group_secret'");
    // Groups are written with object type 10 and computers, below, with 11.
    for (const auto& [uuid, id] :
         std::vector<std::pair<std::string, int>>{{kAllGroup, 1}, {kLostGroup, 2}, {kOffice, 3}, {kLab, 4}})
        AddStaticObjectRows(statements, uuid, id, 10, kSeedGuard);
    for (const auto& [uuid, id] :
         std::vector<std::pair<std::string, int>>{{kPc1, 101}, {kPc2, 102}, {kPc3, 103}})
        AddStaticObjectRows(statements, uuid, id, 11, kSeedGuard);
    // The deletes must run before Seed() writes, or they would remove the new rows.
    ExecuteStatements(s_db->Cs(), statements);

    Seed().Write(s_db->Cs());

    // A retried transaction then does not sleep between attempts. The setting is not tied to one
    // mapper, so TearDown() clears it.
    Brix::Database::Common::DAL::OdbcOtl::SetTransactionRetryWait([] {});
    Restart();
    m_audit.entries.clear();
}

void CStaticGroupsMapperTest::TearDown()
{
    Brix::Database::Common::DAL::OdbcOtl::SetTransactionRetryWait(nullptr);
}

void CStaticGroupsMapperTest::Restart()
{
    // The mapper was given plain pointers to the hierarchy and the change log, so it is released
    // before either of them is replaced.
    m_mapper.reset();
    // The test loaders supply the console users; the mapper replaces the
    // group and template loaders with its own.
    m_hierarchy = NewLoadedHierarchy("staticgroups-test", s_db->Pool(), DatabaseType::MySQL);
    m_changes = std::make_unique<CStaticObjectChangesMapper>();
    m_mapper =
        std::make_shared<Mapper>(DatabaseType::MySQL, s_db->Pool(), m_hierarchy.get(), m_changes.get());
    // Comes after the mapper, whose constructor has put its group loaders into the hierarchy by
    // then.
    InitializeAcl(*m_hierarchy, s_db->Pool(), DatabaseType::MySQL);
    // A console user added to the seed must be listed here too.
    AddAclUsers(*m_hierarchy, s_db->Pool(), DatabaseType::MySQL, {kAdmin, kReader, kOfficer, kGuest});
}

void CStaticGroupsMapperTest::AddDynamicGroup()
{
    // The parent id 3 and the uuid of Office must agree, as in the seed.
    ExecuteOn(s_db->Cs(),
              "INSERT INTO tbl_dynamic_groups (group_id, group_uuid, parent_id, parent_uuid, group_order, "
              "group_name, template_id, template_uuid, removed) VALUES (50, " +
                  Bytes(GroupsUuid(50)) + ", 3, " + Bytes(kOffice) + ", 0, 'Dyn', 0, " +
                  Bytes(GroupsUuid(51)) + ", 0)");
    Restart();
}

CStaticGroupsMapperTest::Uuid CStaticGroupsMapperTest::MakeUuid(const std::string& text)
{
    Uuid uuid;
    uuid.set_uuid(text);
    return uuid;
}

CStaticGroupsMapperTest::StaticObjectData CStaticGroupsMapperTest::Data(const std::string& name,
                                                                        const std::string& description)
{
    StaticObjectData data;
    data.set_name(name);
    // An empty description is not set at all, so the message then carries the name alone.
    if (!description.empty())
        data.set_description(description);
    return data;
}

CStaticGroupsMapperTest::StaticObjectIdentification CStaticGroupsMapperTest::Identification(
    const std::string& uuid, long long guard)
{
    return StaticObjectId(uuid, guard);
}

std::string CStaticGroupsMapperTest::Committed(const std::string& sql)
{
    return CommittedRowsText(s_db->Cs(), sql);
}

std::string CStaticGroupsMapperTest::Bytes(const std::string& uuid)
{
    return UuidLiteral(uuid);
}

std::string CStaticGroupsMapperTest::ChangeRow(const std::string& uuid)
{
    // A seeded object that no test has touched gives "5 1": the transaction id serves as the
    // guard, followed by the version.
    return Committed(
        "SELECT CONCAT(transaction_id, ' ', object_version) FROM tbl_static_object_changes WHERE "
        "object_uuid = " +
        Bytes(uuid));
}

std::string CStaticGroupsMapperTest::Failure(const std::function<void()>& call)
{
    return FailureText(call);
}

}  // namespace Brix::Testing
