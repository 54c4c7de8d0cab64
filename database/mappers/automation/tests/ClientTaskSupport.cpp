/*
 * Prepares the rows, hierarchies and security objects that client task tests need, and gives them
 * helpers to create tasks and triggers and to capture table contents. SetUp works in a strict
 * order: the rows are written first, then the staff hierarchy and the mappers are built over them,
 * and the access list is initialized and given its users last. TearDown releases the mappers
 * before the base fixture cleans up. The creating helpers go through m_mapper as the
 * administrator, so they need a finished SetUp.
 */
#include "database/mappers/automation/tests/ClientTaskSupport.h"

#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <vector>

#include "database/hierarchy/testing/HierarchyLoaders.h"
#include "database/testing/Statements.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Testing
{

using namespace Brix::Database::Common::DAL::OdbcOtl::Server;
using Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;

namespace
{
// Used both for the staff group row and as the root given to the staff hierarchy; the two must be
// the same uuid.
const std::string kStaffRoot = "00000000-0000-0000-7021-000000000000";
}  // namespace

// The base fixture runs first because the database, m_changes and m_hierarchy are used below. The
// deletes head the statement list, so rows left in these tables by an earlier test cannot collide
// with the inserts.
void CClientTaskTest::SetUp()
{
    CAutomationMapperTest::SetUp();
    // The staff tree's root, which the security store's staff side needs.
    std::vector<std::string> statements{
        "DELETE FROM tbl_automation_client_task_so_references",
        "DELETE FROM tbl_automation_client_task_repository_references",
        "DELETE FROM tbl_servers",
        "DELETE FROM tbl_staff_relations",
        "DELETE FROM tbl_staff_user",
        "DELETE FROM tbl_staff_group",
        "INSERT INTO tbl_staff_group (staff_group_id, staff_group_uuid, "
        "parent_staff_group_id, parent_staff_group_uuid, removed, name, description) "
        "VALUES (201, " +
            Bytes(kStaffRoot) + ", 0, NULL, 0, 'Staff', '')"};
    // Appends to the same list. The id 201 and the uuid must match the staff group inserted above.
    AddStaticObjectRows(statements, kStaffRoot, 201, 111, kAutomationSeedGuard);
    // The system user, in whose name the server stores its own objects, as a
    // member of the administrators.
    statements.push_back("INSERT INTO tbl_security_users (user_id, user_uuid, user_login) VALUES (7, " +
                         Bytes(kAutomationSystemUser) + ", 'system')");
    statements.push_back(
        "INSERT INTO tbl_security_groups_to_users (relation_uuid, group_id, group_uuid, user_id, "
        "user_uuid) VALUES (" +
        Bytes(AutomationUuid(9030)) + ", 10, " + Bytes(AutomationUuid(9010)) + ", 7, " +
        Bytes(kAutomationSystemUser) + ")");
    // Nothing reaches the database before this call. It has to come before the hierarchy and the
    // mappers are built.
    ExecuteStatements(s_db->Cs(), statements);
    // The null sink drops all log output, so the hierarchy has a working logger without cluttering
    // the test run.
    auto logger =
        std::make_shared<spdlog::logger>("client-task-test", std::make_shared<spdlog::sinks::null_sink_mt>());
    m_staff = std::make_shared<CStaffUserGroupHierarchy>(kStaffRoot, logger);
    m_userGroups = std::make_unique<CUserGroupsManagementMapper>(
        DatabaseType::MySQL, s_db->Pool(), m_staff.get(), m_changes.get(), m_hierarchy.get());
    m_userSecurity = std::make_shared<CUserSecurityComposite>();
    // Both trees are joined in one composite, so the security mapper works with the user hierarchy
    // and the staff tree through a single object.
    m_userSecurity->AddMember(m_hierarchy);
    m_userSecurity->AddMember(m_staff);
    m_security = std::make_shared<CSecurityManagementMapper>(DatabaseType::MySQL, s_db->Pool(),
                                                             m_userSecurity, nullptr, m_hierarchy.get(),
                                                             m_staff.get(), m_changes.get());
    // Registered before the access list is set up, so the security mapper is already listening
    // when tests start to make changes.
    m_changes->AddListener(m_security);
    m_security->InitializeAcl();
    // These are the users the tests act as. A test that needs another user with access has to add
    // it in the same way.
    AddAclUsers(*m_hierarchy, s_db->Pool(), DatabaseType::MySQL,
                {kAutomationAdmin, kAutomationReader, kAutomationSystemUser});
}

// Both mappers were given raw pointers to m_hierarchy and m_changes, so they must be gone before
// the base fixture tears down.
void CClientTaskTest::TearDown()
{
    m_security.reset();
    m_userGroups.reset();
    CAutomationMapperTest::TearDown();
}

// Only the target and the cleaning flag vary, while type and profile are fixed. Two calls with
// equal arguments therefore give equal configurations, which lets tests compare results with a
// fresh Scan.
CClientTaskTest::Configuration CClientTaskTest::Scan(const std::string& target, bool cleaning)
{
    Configuration configuration;
    configuration.set_tasktype(Configuration::OnDemandScan);
    auto* scan = configuration.mutable_taskondemandscan();
    scan->set_scanprofile(Brix::Common::DataDefinition::Task::Holvard::OnDemandScan::InDepth);
    scan->add_scantargets(target);
    scan->set_cleaningenabled(cleaning);
    return configuration;
}

CAutomationMapperTest::Mapper::StaticObjectData CClientTaskTest::Data(const std::string& name,
                                                                      const std::string& description)
{
    Mapper::StaticObjectData data;
    data.set_name(name);
    data.set_description(description);
    return data;
}

// Creates the task as the administrator and returns its identification. The expectations only
// record a failure and go on; with an empty list, at(0) then throws instead of reading past the
// end.
CClientTaskTest::Identification CClientTaskTest::CreateTask(const std::string& name,
                                                            const Configuration& configuration)
{
    bool created = false;
    std::string homeGroup;
    Mapper::Identifications identifications;
    m_mapper->CreateClientTask(m_audit, kAutomationAdmin, Data(name), configuration, 1, 0, {}, {},
                               std::nullopt, created, homeGroup, identifications);
    EXPECT_TRUE(created);
    EXPECT_EQ(identifications.size(), 1u);
    return identifications.at(0);
}

// Creates a trigger group for the task, gives it three targets and returns the group's uuid. The
// group must exist first, because its identification is what SetClientTriggerTargets works on.
std::string CClientTaskTest::WriteTrigger(const std::string& task)
{
    Mapper::Uuid taskUuid;
    taskUuid.set_uuid(task);
    Brix::Common::DataDefinition::Trigger::ClientTriggerConfiguration configuration;
    configuration.set_triggertype(Brix::Common::DataDefinition::Trigger::ClientTriggerConfiguration::ASAP);
    Identification group;
    std::int32_t taskId = 0;
    std::int32_t groupId = 0;
    m_mapper->CreateClientTriggerGroup(m_audit, kAutomationAdmin, taskUuid, "soon", configuration, false,
                                       false, {}, group, taskId, groupId);
    // One target of each sort: a computer, a static group and a dynamic group. Tests that list
    // triggers by target count on exactly these three.
    std::vector<Mapper::Uuid> targets(3);
    targets[0].set_uuid(kAutomationPc1);
    targets[1].set_uuid(kAutomationOffice);
    targets[2].set_uuid(kAutomationWindows);
    Identification result;
    Mapper::UuidTexts computers;
    bool changed = false;
    // Applied at once, with no pending difference left for the tracker.
    setenv("DISABLE_AUTOMATION_BACKGROUND_PROCESSOR", "", 1);
    // The environment variable belongs to the whole process. It is unset on both ways out, after
    // success and before the exception is passed on, or later tests in the same run would still
    // see it.
    try
    {
        m_mapper->SetClientTriggerTargets(m_audit, kAutomationAdmin, group, targets, result, computers,
                                          changed);
    }
    catch (...)
    {
        unsetenv("DISABLE_AUTOMATION_BACKGROUND_PROCESSOR");
        throw;
    }
    unsetenv("DISABLE_AUTOMATION_BACKGROUND_PROCESSOR");
    // One trigger row per target, counted for this group only, proves that the targets were
    // written during the call.
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_automation_client_triggers WHERE trigger_group_id = " +
                        std::to_string(groupId)),
              "3");
    return group.uuid().uuid();
}

// Joins the contents of five tables into one text, so a test can compare the state before and
// after a call. Each query is sorted, since the database promises no row order otherwise, and line
// breaks keep the tables apart. Only the selected columns count: a change to a trigger's removed
// state, for example, would not show.
std::string CClientTaskTest::Snapshot()
{
    return Committed(
               "SELECT HEX(task_uuid), task_name, task_description, removed, task_configuration_hash "
               "FROM tbl_automation_client_tasks ORDER BY task_id") +
           "\n" +
           Committed("SELECT HEX(trigger_group_uuid) FROM tbl_automation_client_trigger_groups ORDER BY 1") +
           "\n" + Committed("SELECT HEX(trigger_uuid) FROM tbl_automation_client_triggers ORDER BY 1") +
           "\n" + Committed("SELECT HEX(so_uuid) FROM tbl_automation_client_task_so_references ORDER BY 1") +
           "\n" +
           Committed(
               "SELECT HEX(object_uuid), operation, transaction_id FROM tbl_static_object_changes ORDER BY "
               "1");
}

}  // namespace Brix::Testing
