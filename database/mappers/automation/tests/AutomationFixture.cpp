/*
 * Prepares the state that each automation store test starts from. The scratch database is made
 * once per suite and shared through s_db. Before each test SetUp empties the tables, writes the
 * seed and calls Restart, which builds the hierarchy, the change log and the mappers from what the
 * database then holds. A test may call Restart again to drop what the mappers keep in memory.
 */
#include "database/mappers/automation/tests/AutomationFixture.h"

#include <boost/uuid/string_generator.hpp>
#include <cstdio>
#include <vector>

#include "database/hierarchy/testing/AccessSeed.h"
#include "database/hierarchy/testing/HierarchyLoaders.h"
#include "database/testing/InstalledTemplate.h"
#include "database/testing/ResultRows.h"
#include "database/testing/Statements.h"
#include "database/testing/UuidLiteral.h"
#include "database/transactions/TransactionRetry.h"

namespace Brix::Testing
{

namespace
{

using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;

// The generator throws on malformed text, so a mistyped constant stops the setup instead of
// seeding a wrong object.
boost::uuids::uuid U(const std::string& text)
{
    return boost::uuids::string_generator()(text);
}

const std::string kGroupAccessType = "00000000-0000-0000-7004-000000000000";
const std::string kClientTaskDomain = "00000000-0000-0000-7004-000000000018";
const std::string kClientTaskType = "00000000-0000-0000-7004-000000002000";
const std::string kWindowsTemplate = AutomationUuid(8001);
constexpr std::int32_t kAdminSet = 20;
constexpr std::int32_t kReaderSet = 21;

// The pairs of uuid and id are repeated in SetUp, which writes the change-log rows for the same
// objects. Both places must change together: pc1, for instance, is 101 in each.
CAccessSeed Seed()
{
    CAccessSeed seed;
    // After its own id and uuid each group names its parent by uuid and id; the root has a nil
    // uuid and 0 there.
    seed.staticGroups = {{1, U(kAutomationAll), {}, 0, "All"},
                         {3, U(kAutomationOffice), U(kAutomationAll), 1, "Office"},
                         {4, U(kAutomationLab), U(kAutomationAll), 1, "Lab"}};
    seed.templates = {{81, U(kWindowsTemplate), "windows"}};
    // The group refers to its template by both id 81 and uuid, which must match the template row
    // above.
    seed.dynamicGroups = {
        {5, U(kAutomationWindows), U(kAutomationAll), 1, 0, "Windows", 81, U(kWindowsTemplate)}};
    seed.AddPlacedComputer({101, U(kAutomationPc1), U(kAutomationOffice), 3, "pc1"});
    seed.AddPlacedComputer({102, U(kAutomationPc2), U(kAutomationOffice), 3, "pc2"});
    seed.AddPlacedComputer({103, U(kAutomationPc3), U(kAutomationLab), 4, "pc3"});
    seed.AddConsoleUser({1, U(kAutomationAdmin), "admin", {}}, 10, U(AutomationUuid(9010)), kAdminSet,
                        U(AutomationUuid(9020)));
    seed.AddConsoleUser({2, U(kAutomationReader), "reader", {}}, 11, U(AutomationUuid(9011)), kReaderSet,
                        U(AutomationUuid(9021)));
    const std::vector<boost::uuids::uuid> accessTypes{U(kGroupAccessType), U(kClientTaskDomain),
                                                      U(kClientTaskType)};
    // Both sets get the same three access types on the root group and differ in the flags for
    // read, use and write. An access object left out of this list is refused to both users.
    seed.AddPermissionSetAccess(kAdminSet, U(kAutomationAll), accessTypes, true, true, true);
    seed.AddPermissionSetAccess(kReaderSet, U(kAutomationAll), accessTypes, true, false, false);
    return seed;
}

}  // namespace

std::string AutomationUuid(int number)
{
    // The text takes 36 characters and the terminator, so 40 are enough; 101 ends in 000000000101.
    // The number must not be negative, because its sign would take the place of a digit.
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-0000-0a0a-%012d", number);
    return text;
}

// Suites that inherit these hooks use this one pointer in turn, each with a database of its own.
CPooledScratchDatabase* CAutomationMapperTest::s_db = nullptr;

void CAutomationMapperTest::SetUpTestSuite()
{
    PoolOptions options = CPooledScratchDatabase::SmallPool();
    options.maximum = 4;
    s_db = new CPooledScratchDatabase("brixautomation", options);
    InstallFromTemplate(s_db->Cs());
}

void CAutomationMapperTest::TearDownTestSuite()
{
    // The test objects and their mappers are gone by now, so nothing of theirs still uses the
    // pool.
    delete s_db;
    s_db = nullptr;
}

void CAutomationMapperTest::SetUp()
{
    std::vector<std::string> statements;
    for (const char* table : {"tbl_automation_client_tasks", "tbl_automation_client_triggers",
                              "tbl_automation_client_trigger_groups", "tbl_automation_server_tasks",
                              "tbl_automation_server_triggers", "tbl_audit_event_details"})
        statements.push_back(std::string("DELETE FROM ") + table);
    AddAccessTableDeletes(statements);
    // These rows must go before new ones are added below for the same uuids.
    for (const char* table : {"tbl_static_object_changes", "tbl_static_object_ids"})
        statements.push_back(std::string("DELETE FROM ") + table);
    // The number after the id is the object type: 10 for static groups, 70 for the dynamic group
    // and 11 for computers.
    for (const auto& [uuid, id] : std::vector<std::pair<std::string, int>>{
             {kAutomationAll, 1}, {kAutomationOffice, 3}, {kAutomationLab, 4}})
        AddStaticObjectRows(statements, uuid, id, 10, kAutomationSeedGuard);
    AddStaticObjectRows(statements, kAutomationWindows, 5, 70, kAutomationSeedGuard);
    for (const auto& [uuid, id] : std::vector<std::pair<std::string, int>>{
             {kAutomationPc1, 101}, {kAutomationPc2, 102}, {kAutomationPc3, 103}})
        AddStaticObjectRows(statements, uuid, id, 11, kAutomationSeedGuard);
    ExecuteStatements(s_db->Cs(), statements);

    // The seed has to be written before Restart, since the new hierarchy loads from these tables.
    Seed().Write(s_db->Cs());

    // Retried transactions go on without a pause during a test; TearDown withdraws this function
    // again.
    Brix::Database::Common::DAL::OdbcOtl::SetTransactionRetryWait([] {});
    Restart();
    m_audit.entries.clear();
}

void CAutomationMapperTest::TearDown()
{
    Brix::Database::Common::DAL::OdbcOtl::SetTransactionRetryWait(nullptr);
}

void CAutomationMapperTest::Restart()
{
    // The mappers hold plain pointers to the hierarchy and the change log, so they are released
    // before those two are replaced.
    m_tracker.reset();
    m_mapper.reset();
    m_groups.reset();
    // The test loaders supply the console users; the groups mapper replaces
    // the group and template loaders with its own.
    m_hierarchy = NewLoadedHierarchy("automation-test", s_db->Pool(), DatabaseType::MySQL);
    m_changes = std::make_unique<ChangesMapper>();
    m_groups =
        std::make_shared<GroupsMapper>(DatabaseType::MySQL, s_db->Pool(), m_hierarchy.get(), m_changes.get());
    m_mapper = std::make_shared<Mapper>(DatabaseType::MySQL, s_db->Pool(), m_hierarchy, m_changes.get(),
                                        m_hierarchy.get());
    m_tracker =
        std::make_shared<Tracker>(DatabaseType::MySQL, s_db->Pool(), m_changes.get(), m_hierarchy.get());
    InitializeAcl(*m_hierarchy, s_db->Pool(), DatabaseType::MySQL);
    // A uuid outside this list, such as 4242 in AccessChecksTest, is refused as an unknown user.
    AddAclUsers(*m_hierarchy, s_db->Pool(), DatabaseType::MySQL, {kAutomationAdmin, kAutomationReader});
}

std::string CAutomationMapperTest::Committed(const std::string& sql)
{
    return CommittedRowsText(s_db->Cs(), sql);
}

std::string CAutomationMapperTest::Bytes(const std::string& uuid)
{
    return UuidLiteral(uuid);
}

}  // namespace Brix::Testing
