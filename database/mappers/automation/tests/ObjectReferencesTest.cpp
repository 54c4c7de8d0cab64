/*
 * Replaces the stored references of a task through the mapper and reads the reference tables back.
 * SetUp stores a server, an object of a type that references do not support and a client task; the
 * tests then send lists of uuids and packages together with a guard. The return value tells
 * whether the guard allowed the change, while a wrong caller or an unsuitable object leaves by
 * exception. The last test needs no database and compares the SQL Server form of the calls with
 * the routine script.
 */
#include <gmock/gmock.h>

#include <string>

#include "database/mappers/ProcedureCall.h"
#include "database/mappers/automation/ReferenceCalls.h"
#include "database/mappers/automation/tests/ClientTaskSupport.h"
#include "database/routines/RoutineScripts.h"
#include "database/testing/SqlServerCallCheck.h"
#include "database/testing/Statements.h"
#include "kernel/module/SecurityException.h"

// The references of client tasks as the system user re-sets them: existing
// objects are stored once, servers and unknown uuids store nothing, the
// guard decides, and only the system user may call.

namespace Brix::Testing
{
namespace
{

using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::ProcedureCall;
using namespace Brix::Database::Common::DAL::OdbcOtl::Server;
using testing::Each;
using testing::HasSubstr;
using testing::ThrowsMessage;

// Three uuids that must not become references: the first is known as a server, the second is
// stored nowhere, and the third gets a static object row of type 80, which is refused.
const std::string kServer = AutomationUuid(6001);
const std::string kNothing = AutomationUuid(6002);
const std::string kPolicy = AutomationUuid(6003);

class ObjectReferencesTest : public CClientTaskTest
{
protected:
    // The base SetUp comes first, since the rows and the task go into the database it prepares.
    // The task is created through the mapper, so m_task carries a real version guard for the tests
    // to send.
    void SetUp() override
    {
        CClientTaskTest::SetUp();
        std::vector<std::string> statements{
            "INSERT INTO tbl_servers (server_uuid, server_identificator) VALUES (" + Bytes(kServer) +
            ", 'server')"};
        AddStaticObjectRows(statements, kPolicy, 600, 80, kAutomationSeedGuard);
        ExecuteStatements(s_db->Cs(), statements);
        m_task = CreateTask("Scan", Scan("/home"));
    }

    // Reads the rows of every client task without a filter, which works because SetUp creates a
    // single one. Sorting makes the result independent of the order of insertion.
    std::string References() const
    {
        return Committed(
            "SELECT LOWER(HEX(so_uuid)) FROM tbl_automation_client_task_so_references ORDER BY 1");
    }
    // Brings a uuid into the form of LOWER(HEX(...)): the dashes go and 32 digits remain. Case is
    // not changed, so the uuid has to be in lower case already.
    static std::string Hex(const std::string& uuid)
    {
        std::string hex;
        for (char c : uuid)
            if (c != '-')
                hex += c;
        return hex;
    }

    // As returned at creation; its guard is the starting point for the older and current guards in
    // the tests.
    Identification m_task;
};

TEST_F(ObjectReferencesTest, ExistingObjectsAreStoredOnceAndTheRestLeavesNoRow)
{
    // No language is set here, and the row is expected to hold NULL for it rather than an empty
    // text.
    Mapper::RepositoryPackage package;
    package.set_package_type(Mapper::RepositoryPackage::AGENT);
    package.set_package_app_id("agent");
    package.set_package_version("11");
    package.set_package_os("linux");
    // One variable serves all three calls of this test, so each later call sends the guard as the
    // call before it left it.
    std::int64_t guard = m_task.versionguard();
    // Of five uuids three are stored: the second kAutomationPc1 adds nothing, and the server is
    // passed over without an error.
    EXPECT_TRUE(m_mapper->SetClientTaskObjectReferences(
        kAutomationSystemUser, m_task.uuid().uuid(), guard,
        {kAutomationPc1, kAutomationPc1, kAutomationOffice, kAutomationWindows, kServer}, {package}));
    EXPECT_EQ(References(),
              Hex(kAutomationOffice) + ";" + Hex(kAutomationWindows) + ";" + Hex(kAutomationPc1));
    EXPECT_EQ(Committed("SELECT package_id, package_language IS NULL FROM "
                        "tbl_automation_client_task_repository_references"),
              "agent|1");

    // A uuid of nothing is checked with no right asked, which the access
    // list refuses for an object it does not hold: nothing changes.
    const std::string before = Snapshot();
    // kAutomationLab would be a valid reference. As the snapshot stays equal, one refused uuid
    // stops the whole call: the valid one is not added and the earlier references are not lost.
    EXPECT_THROW(m_mapper->SetClientTaskObjectReferences(kAutomationSystemUser, m_task.uuid().uuid(), guard,
                                                         {kAutomationLab, kNothing}, {}),
                 Brix::Common::Security::CSecurityException);
    EXPECT_EQ(Snapshot(), before);

    // Empty lists are a real instruction: they remove the references and packages stored above,
    // and the call still reports success.
    EXPECT_TRUE(
        m_mapper->SetClientTaskObjectReferences(kAutomationSystemUser, m_task.uuid().uuid(), guard, {}, {}));
    EXPECT_EQ(References(), "");
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_automation_client_task_repository_references"), "0");
}

TEST_F(ObjectReferencesTest, AnOlderGuardOrAMissingTaskChangesNothing)
{
    std::int64_t current = m_task.versionguard();
    // An assertion and not an expectation, because the snapshot below needs a reference in place
    // to show that later calls leave it alone.
    ASSERT_TRUE(m_mapper->SetClientTaskObjectReferences(kAutomationSystemUser, m_task.uuid().uuid(), current,
                                                        {kAutomationLab}, {}));
    const std::string before = Snapshot();
    // One below the guard that the task had at creation, so it is outdated in any case. The call
    // answers false and does not throw.
    std::int64_t older = m_task.versionguard() - 1;
    EXPECT_FALSE(m_mapper->SetClientTaskObjectReferences(kAutomationSystemUser, m_task.uuid().uuid(), older,
                                                         {kAutomationPc1}, {}));
    // With a uuid that no task has, the client and the server call both answer false, the same
    // answer as for an outdated guard. A caller cannot tell the two apart by the result.
    std::int64_t any = -1;
    EXPECT_FALSE(
        m_mapper->SetClientTaskObjectReferences(kAutomationSystemUser, kNothing, any, {kAutomationPc1}, {}));
    EXPECT_FALSE(
        m_mapper->SetServerTaskObjectReferences(kAutomationSystemUser, kNothing, any, {kAutomationPc1}, {}));
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(ObjectReferencesTest, RefusedCallsNameTheirCause)
{
    std::int64_t guard = m_task.versionguard();
    // The second user differs from a plain uuid by a trailing blank; it is refused and quoted with
    // that blank. The third case comes from the system user, so it passes the check of the caller
    // and fails at the type 80 that SetUp stored for kPolicy.
    const struct
    {
        std::string user;
        std::string reference;
        std::string text;
    } cases[] = {
        {kAutomationAdmin, kAutomationPc1,
         "AutomationManagementMapper: SetClientTaskObjectReferences: Call is not allowed for the current "
         "user "
         "[UUID=" +
             kAutomationAdmin + "] because they are not a system user."},
        {"00000000-0000-0000-7002-000000000001 ", kAutomationPc1,
         "AutomationManagementMapper: SetClientTaskObjectReferences: Call is not allowed for the current "
         "user "
         "[UUID=00000000-0000-0000-7002-000000000001 ] because they are not a system user."},
        {kAutomationSystemUser, kPolicy,
         "AutomationManagementMapper: ObjectExists: Type 80 of the provided object is not supported."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_THAT(
            [&] {
                m_mapper->SetClientTaskObjectReferences(c.user, m_task.uuid().uuid(), guard, {c.reference},
                                                        {});
            },
            ThrowsMessage<std::runtime_error>(c.text));
    }
    // Read once after all the refusals, since the task started without references and none of the
    // calls may add one.
    EXPECT_EQ(References(), "");
}

TEST_F(ObjectReferencesTest, AServerTasksReferencesAreReplacedWhenTheGuardAllows)
{
    // A server task as the server's own stores leave it.
    const std::string task = AutomationUuid(6100);
    // The reference tables are emptied first because the queries below read them without naming a
    // task. The id 610 appears both in the task row and in the static object row and has to be the
    // same in both.
    std::vector<std::string> statements{"DELETE FROM tbl_automation_server_task_so_references",
                                        "DELETE FROM tbl_automation_server_task_repository_references",
                                        "INSERT INTO tbl_automation_server_tasks (task_id, task_uuid, "
                                        "task_type, task_name, user_id, user_uuid) "
                                        "VALUES (610, " +
                                            Bytes(task) + ", 2, 'Report', 1, " + Bytes(kAutomationAdmin) +
                                            ")"};
    AddStaticObjectRows(statements, task, 610, 40, kAutomationSeedGuard);
    ExecuteStatements(s_db->Cs(), statements);
    std::int64_t guard = kAutomationSeedGuard;
    const std::string rows = "SELECT LOWER(HEX(so_uuid)) FROM tbl_automation_server_task_so_references";
    Mapper::RepositoryPackage package;
    package.set_package_type(Mapper::RepositoryPackage::SERVER);
    package.set_package_app_id("server");
    package.set_package_version("11");
    package.set_package_os("linux");
    package.set_package_lang("en_US");
    // The repeated uuid gives one row and the server none, as for client tasks. Here the package
    // has a language, which is stored as given.
    EXPECT_TRUE(m_mapper->SetServerTaskObjectReferences(
        kAutomationSystemUser, task, guard, {kAutomationLab, kAutomationLab, kServer}, {package}));
    EXPECT_EQ(Committed(rows), Hex(kAutomationLab));
    EXPECT_EQ(Committed("SELECT reference_type, package_language FROM "
                        "tbl_automation_server_task_repository_references"),
              "2|en_US");

    std::int64_t older = guard - 1;
    // Empty lists would clear the references if the guard were accepted, so the row still present
    // afterwards proves that the older guard stopped the call.
    EXPECT_FALSE(m_mapper->SetServerTaskObjectReferences(kAutomationSystemUser, task, older, {}, {}));
    EXPECT_EQ(Committed(rows), Hex(kAutomationLab));
    // The uuid is that of a task and not of a trigger, which plays no part here: the call is
    // refused because of its user.
    EXPECT_THAT(
        [&] { m_mapper->SetServerTriggerObjectReferences(kAutomationAdmin, task, guard, {}, {}); },
        ThrowsMessage<std::runtime_error>(
            "AutomationManagementMapper: SetServerTriggerObjectReferences: Call is not allowed for the "
            "current user [UUID=" +
            kAutomationAdmin + "] because they are not a system user."));
}

TEST(ObjectReferenceCallsTest, SqlServerCallsMatchTheRoutineScript)
{
    const std::string& script = Brix::Database::Routines::GetMsSqlRoutineScript();
    // The SQL Server routines that add a package take a version of up to 155
    // characters; the bind holds the 124 that the MySQL column keeps, which
    // fits. Any other difference is a fault.
    const std::string widerVersion = "(@_package_version nvarchar(155)) takes no char[125]";
    // Each also holds for an empty list, so a call passes with no fault or with the wider version
    // alone. A call has to be in kAll to be checked at all.
    for (const ProcedureCall& call : ReferenceCalls::kAll)
        EXPECT_THAT(SqlServerCallFaults(script, call.Sql(DatabaseType::MSSQL)), Each(HasSubstr(widerVersion)))
            << call.procedure;
}

}  // namespace
}  // namespace Brix::Testing
