/*
 * Drives the database module through Initialize, Start, PrepareStop and Stop, mostly against a
 * scratch database that is first filled from an installed template. Resources builds the
 * collection that carries the bus and the configurations into Initialize, and the checks then look
 * at what the module left behind: mappers, table rows, log lines or bus messages. The log behind
 * DatabaseLog is shared, so the tests that count or order its lines clear it first. The bridge,
 * the probe's giving up, the SQL Server statements and the refusal of database types are checked
 * without a scratch database.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>
#include <variant>

#include "database/automation/ActionsMapperServerTasks.h"
#include "database/connection/ConnectionCreator.h"
#include "database/connection/OtlConnectionResource.h"
#include "database/datastorage/DGMemStorageMapper.h"
#include "database/groups/DGMemStorage.h"
#include "database/interfaces/DatabaseResource.h"
#include "database/interfaces/Transaction.h"
#include "database/logs/LogTypeColumns.h"
#include "database/logs/LogTypeRegistry.h"
#include "database/logs/SymbolContainerValidator.h"
#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/mappers/certificates/CertificationAuthority.h"
#include "database/module/BuiltInAccounts.h"
#include "database/module/DatabaseModule.h"
#include "database/module/DatabaseModuleBridge.h"
#include "database/module/RootGroups.h"
#include "database/pool/ConnectionPool.h"
#include "database/pool/ConnectionPoolMapper.h"
#include "database/pool/tests/DatabaseTestSupport.h"
#include "database/security/CertStoreReadMapper.h"
#include "database/testing/InstalledTemplate.h"
#include "database/testing/ScratchDatabase.h"
#include "database/transactions/TransactionWork.h"
#include "kernel/Bus.h"
#include "kernel/IdGenerator.h"
#include "kernel/ResourceCollection.h"
#include "kernel/interfaces/StartupConfiguration.h"
#include "kernel/testing/TestConfiguration.h"
#include "kernel/testing/TestInstallConfiguration.h"
#include "kernel/testing/TestMessages.h"
#include "kernel/testing/WaitUntil.h"
#include "messages/logs/EventLogReceived.h"
#include "messages/logs/LogSymbols.h"
#include "pki/chain/VerificationStore.h"
#include "pki/chain/testing/ChainFixtures.h"
#include "pki/usermanager/CertificatedUserManager.h"

namespace Brix::Testing
{
namespace Common = Brix::Database::Common;
namespace Database = Brix::Database::Database;

namespace
{

using namespace std::chrono_literals;
using Brix::Common::Kernel::ResourceType;
using Brix::Testing::CTestConfiguration;
using Brix::Testing::CTestInstallConfiguration;
using Database::CDatabaseModule;
using Database::CDatabaseModuleBridge;

// Hands the module a database type and a connection string chosen by the test. The two are
// independent, so a test can pair a type that is refused with a string that leads nowhere.
class CStartupConfiguration : public Brix::Common::Kernel::IStartupConfigurationResource
{
public:
    CStartupConfiguration(Brix::Common::Kernel::DatabaseType type, std::string connectionString)
        : m_type(type), m_connectionString(std::move(connectionString))
    {
    }
    Brix::Common::Kernel::DatabaseType GetDatabaseType() const override { return m_type; }
    std::string GetDatabaseConnectionString() const override { return m_connectionString; }
    ResourceType GetResourceType() const override { return ResourceType::StartupConfiguration; }

private:
    Brix::Common::Kernel::DatabaseType m_type;
    std::string m_connectionString;
};

// The module sets up the schema while it initialises: the database must hold
// what the installation creates.
std::string Installed(CAdminScratchDatabase& db)
{
    // The helper uses a connection of its own and logs off before it returns. A session left open
    // here would be counted along with the pool's by the tests that expect exactly 8 or 0
    // sessions.
    otl_connect connection;
    connection.rlogon(db.ConnectionString().c_str(), 0);
    Brix::Testing::InstallFromTemplate(connection);
    connection.logoff();
    return db.ConnectionString();
}

// The collection has to be filled before Initialize receives it. Each call makes a new bus, so a
// subscription made through one collection is not seen by a module started on another. The product
// number decides about the QoS watch: with the default 3 the pool has an interceptor after Start,
// with 1 it has none.
std::shared_ptr<Brix::Common::Library::Service::CResourceCollection> Resources(
    Brix::Common::Kernel::DatabaseType type, const std::string& connectionString, std::int32_t product = 3)
{
    auto collection = std::make_shared<Brix::Common::Library::Service::CResourceCollection>();
    collection->AddResource(std::make_shared<Brix::Kernel::Common::CBus>(), false);
    collection->AddResource(std::make_shared<Brix::Kernel::Common::CIdGenerator>(), false);
    collection->AddResource(std::make_shared<CTestInstallConfiguration>(product), false);
    collection->AddResource(std::make_shared<CTestConfiguration>(), false);
    collection->AddResource(std::make_shared<CStartupConfiguration>(type, connectionString), false);
    return collection;
}

// Counts the reports by kind and can stop inside a QoS report, which lets a test keep the bridge
// in the middle of a delivery. The counters and the flag are atomic because the reporting thread
// is not the one that reads or sets them. A held report may arrive once per object: entered is a
// promise, and setting it a second time throws.
class CRecordingModule : public Database::IDatabaseModuleReports
{
public:
    void SendQosReport(const Common::QosStatistics&) override
    {
        ++qos;
        if (hold)
        {
            // Signalled before the wait, so whoever waits on entered knows that the report is
            // inside the module and will stay there until release is set.
            entered.set_value();
            released.wait();
        }
    }
    void SendDatabaseStatusUpdate(bool) override { ++status; }
    std::atomic<int> qos{0};
    std::atomic<int> status{0};
    // While set, a report says it has begun and waits for the release.
    std::atomic<bool> hold{false};
    std::promise<void> entered;
    std::promise<void> release;
    // Initialised from release, so it must stay declared after it: members are constructed in the
    // order of their declaration.
    std::shared_future<void> released = release.get_future().share();
};

// Two rules of the bridge are checked. Reports pass through until InvalidateModule, and
// InvalidateModule does not return while a report is still inside the module. The bridge is given
// a plain pointer, so its receiver can be destroyed only once no report can reach it any more.
TEST(DatabaseModuleBridgeTest, DeliversUntilInvalidatedAndInvalidationWaitsForAReport)
{
    CRecordingModule module;
    CDatabaseModuleBridge bridge(&module);
    bridge.ReportQos({});
    bridge.ReportDatabaseStatus(true);
    EXPECT_EQ(module.qos, 1);
    EXPECT_EQ(module.status, 1);

    module.hold = true;
    auto report = std::async(std::launch::async, [&] { bridge.ReportQos({}); });
    // Without this wait the invalidation could run before the report has entered the module,
    // return at once and fail the timeout check.
    module.entered.get_future().wait();
    auto invalidation = std::async(std::launch::async, [&] { bridge.InvalidateModule(); });
    // Still running after 100 ms is taken as blocked. A slow machine can only delay the
    // invalidation further, so load does not make this check fail.
    EXPECT_EQ(invalidation.wait_for(100ms), std::future_status::timeout)
        << "invalidation must wait for the report in progress";
    // The release has to come before both get calls: the report waits for it and the invalidation
    // waits for the report, so the other order would hang.
    module.release.set_value();
    invalidation.get();
    report.get();
    // hold is still set, so a report that slipped through would raise qos from 2 to 3 and then
    // throw on setting entered again. The counts therefore stay at the two QoS reports and the one
    // status update from before the invalidation.
    bridge.ReportQos({});
    bridge.ReportDatabaseStatus(false);
    EXPECT_EQ(module.qos, 2);
    EXPECT_EQ(module.status, 1);
}

// Throws for the first given number of calls and then opens a real connection, so the probe can be
// watched both failing and recovering.
class CFlakyCreator : public Common::IConnectionCreator
{
public:
    CFlakyCreator(std::string connectionString, int failures)
        : m_connectionString(std::move(connectionString)), m_failures(failures)
    {
    }
    std::shared_ptr<Common::CConnectionResource> CreateConnection() override
    {
        // Counted before the throw, so failed calls are included: with two failures, calls 1 and 2
        // throw and call 3 connects.
        ++calls;
        if (calls <= m_failures)
            throw std::runtime_error("Access denied for user");
        auto resource = std::make_shared<Common::DAL::OdbcOtl::COtlConnectionResource>();
        resource->Connect(m_connectionString);
        return resource;
    }
    void SetConnectionPrototype(std::shared_ptr<Common::CConnectionResource>) override {}
    void CheckDriverManager() override {}
    int calls = 0;

private:
    std::string m_connectionString;
    int m_failures;
};

// The probe gets its wait as a callback, so the test records the seconds and does not sleep. Two
// failures mean three calls, two waits of 10 seconds and two log lines, which announce 11 and then
// 10 remaining attempts out of 12.
TEST(DatabaseModuleProbeTest, AnswersOnTheThirdAttempt)
{
    CAdminScratchDatabase db;
    auto creator = std::make_shared<CFlakyCreator>(db.ConnectionString(), 2);
    std::vector<int> waits;
    DatabaseLog()->Clear();
    CDatabaseModule::ProbeDatabaseConnection(creator, [&](int seconds) { waits.push_back(seconds); });
    EXPECT_EQ(creator->calls, 3);
    EXPECT_EQ(waits, (std::vector<int>{10, 10}));
    std::vector<std::string> probes;
    for (const auto& line : DatabaseLog()->Lines())
        if (line.rfind("Probing database connection failed.", 0) == 0)
            probes.push_back(line);
    // Must be an ASSERT, since both elements are indexed below.
    ASSERT_EQ(probes.size(), 2u);
    // The odd gaps in "attempt s  will" belong to the expected text. The plural has an s between
    // one space and two; the singular drops the s and keeps the three spaces, which is what the
    // next test looks for.
    EXPECT_EQ(probes[0],
              "Probing database connection failed. Next connection attempt will be in 10 seconds. 11 more "
              "attempt s  will be made. The database access layer reported: Access denied for user");
    EXPECT_NE(probes[1].find(" 10 more attempt s  will be made."), std::string::npos);
    EXPECT_EQ(db.SettledSessionCount(0), 0) << "the probe's connection was closed";
}

// Twelve failed attempts go with eleven waits, because nothing is waited for or logged after the
// last one: the creator's own exception then reaches the caller. The limit of 1000 failures lies
// far beyond the twelve calls, so the creator never gets as far as connecting.
TEST(DatabaseModuleProbeTest, NeverAnswersGivesUpAfterTwelveAttempts)
{
    auto creator = std::make_shared<CFlakyCreator>("", 1000);
    int waits = 0;
    DatabaseLog()->Clear();
    try
    {
        CDatabaseModule::ProbeDatabaseConnection(creator, [&](int) { ++waits; });
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Access denied for user");
    }
    EXPECT_EQ(creator->calls, 12);
    EXPECT_EQ(waits, 11);
    int probes = 0;
    bool lastSingular = false;
    for (const auto& line : DatabaseLog()->Lines())
        if (line.rfind("Probing database connection failed.", 0) == 0)
        {
            ++probes;
            // Overwritten by each matching line, so after the loop it speaks for the last one
            // only. After the 11th failure one attempt of the twelve is left, hence the singular.
            lastSingular = line.find(" 1 more attempt   will be made.") != std::string::npos;
        }
    EXPECT_EQ(probes, 11);
    EXPECT_TRUE(lastSingular);
}

// Follows one module from Initialize to its destruction. On the way it checks the pool's sessions,
// the published resource with its mappers and transactions, the QoS hooks set by Start, and at the
// end the log and the closing of the sessions.
TEST(DatabaseModuleTest, InitialisesThePoolAndPublishesTheResource)
{
    CAdminScratchDatabase db;
    auto resources = Resources(Brix::Common::Kernel::DatabaseType::MySqlOdbc, Installed(db));
    DatabaseLog()->Clear();
    {
        // The inner scope ends the module and the local handles to its resource, mapper and
        // manager before the sessions are counted for the last time. The collection is declared
        // outside and outlives them.
        auto module = std::make_shared<CDatabaseModule>();
        module->Initialize(resources);
        // The sessions are expected right after Initialize, before Start and before a transaction
        // has asked for one: the pool is filled up front.
        EXPECT_EQ(db.SettledSessionCount(8), 8);
        auto resource =
            resources->GetResourceAs<Brix::Common::Kernel::IDatabaseResource>(ResourceType::Database);
        EXPECT_EQ(resource->GetResourceType(), ResourceType::Database);
        auto mapper = std::dynamic_pointer_cast<Common::IConnectionPoolMapper>(resource->GetMapper(2));
        ASSERT_NE(mapper, nullptr);
        // Equal pointers mean that this mapper is shared between callers and not built anew for
        // each call.
        EXPECT_EQ(resource->GetMapper(2), resource->GetMapper(2));
        // The server-task mapper that modules get is the permanent decorator.
        auto tasks =
            std::dynamic_pointer_cast<Brix::Common::Database::IActionsMapperServerTasks>(resource->GetMapper(
                static_cast<std::int32_t>(Brix::Common::Database::MapperType::ActionsMapperServerTasks)));
        ASSERT_NE(tasks, nullptr);
        Brix::Common::DataDefinition::Common::Uuid cleanup;
        // The test stores no trigger itself, so the one with this id has to be available as soon
        // as Initialize has returned.
        cleanup.set_uuid("00000000-0000-0000-7011-000000000012");
        const auto trigger = tasks->GetSimpleServerTrigger("", false, cleanup);
        ASSERT_NE(trigger, nullptr);
        EXPECT_EQ(trigger->objectData.name(), "Cleanup logs trigger");
        // An unknown type is reported by an exception that carries the number, not by a null
        // pointer. Callers that test the result for null alone would miss it.
        try
        {
            resource->GetMapper(-77);
            FAIL();
        }
        catch (const std::exception& e)
        {
            EXPECT_NE(std::string(e.what()).find("Unable to find mapper. Mapper Type: -77"),
                      std::string::npos)
                << e.what();
        }
        auto manager = resource->GetTransactionManager();
        ASSERT_NE(manager, nullptr);
        EXPECT_EQ(manager->GetDatabaseType(), Common::DAL::OdbcOtl::DatabaseType::MySQL);
        auto transaction = manager->CreateTransaction("");
        int runs = 0;
        // Work that succeeds is run exactly once; the counter would show a repeated run.
        transaction->RunWith([&](Brix::Common::Database::ITransaction&) { ++runs; });
        EXPECT_EQ(runs, 1);
        // Dropped here and not at the end of the scope, so no transaction object is left when the
        // module stops.
        transaction.reset();

        module->Start();
        EXPECT_NE(module->GetConnectionPool()->GetQosInterceptor(), nullptr);
        EXPECT_NE(module->GetConnectionPool()->GetQosAdviceMethodIdentifier(), nullptr);
        module->PrepareStop();
        EXPECT_TRUE(module->Stop(false));
    }
    const auto lines = DatabaseLog()->Lines();
    // Gives the index of the first line equal to the text, or the number of lines if there is
    // none.
    auto position = [&](const std::string& text)
    { return std::find(lines.begin(), lines.end(), text) - lines.begin(); };
    EXPECT_LT(position("Startup configuration builder builds successfully ..."),
              position("Startup connection pool created ..."));
    // Needed besides the comparison above. If the pool's line were missing from a log of 10 lines,
    // its position would be 10, and the builder's line at, say, 3 would still compare as earlier.
    EXPECT_LT(position("Startup connection pool created ..."), static_cast<long>(lines.size()));
    // The connection string is passed through the whole start, so the log is searched for its
    // password part.
    for (const auto& line : lines)
        EXPECT_EQ(line.find("Pwd="), std::string::npos) << line;
    // The resource in the collection keeps the pool alive; the module's end
    // logged off every idle connection.
    EXPECT_EQ(db.SettledSessionCount(0), 0);
}

// The rows have to be in place before Initialize, because the storage is filled there and the test
// asks for no later load.
TEST(DatabaseModuleTest, TheDynamicGroupStorageIsLoadedWhileInitialising)
{
    CAdminScratchDatabase db;
    const std::string connectionString = Installed(db);
    // REPEAT and UNHEX make 16 bytes of 0x5A, the same value that the key is filled with below.
    // The two rows share that uuid and differ in version, 9 for source 41 and 8 for source 42.
    db.Execute(
        "INSERT INTO tblf_groupeval_content_status (SourceUuid_id, Uuid, Version, DeltaAction, is_history, "
        "CSN, sequence_no) VALUES (41, UNHEX(REPEAT('5A', 16)), 9, 1, 0, 1, 1), "
        "(42, UNHEX(REPEAT('5A', 16)), 8, 1, 0, 2, 2)");
    auto resources = Resources(Brix::Common::Kernel::DatabaseType::MySqlOdbc, connectionString);
    auto module = std::make_shared<CDatabaseModule>();
    module->Initialize(resources);
    auto resource = resources->GetResourceAs<Brix::Common::Kernel::IDatabaseResource>(ResourceType::Database);
    const auto mapper =
        std::dynamic_pointer_cast<Common::DAL::OdbcOtl::Server::DataStorage::CDGMemStorageMapper>(
            resource->GetMapper(
                static_cast<std::int32_t>(Brix::Common::Database::MapperType::DGMemStorageMapper)));
    ASSERT_NE(mapper, nullptr);
    Common::DAL::OdbcOtl::Server::DataStorage::TemplateKey key;
    key.uuid.fill(0x5A);
    key.version = 9;
    EXPECT_EQ(mapper->GetStorage()->GetPendingCount(), 0U);
    // The key asks for version 9, so 41 is the only match. Finding 42 as well would mean that the
    // version is left out of the lookup.
    EXPECT_EQ(mapper->GetStorage()->MatchComputers({key}), (std::vector<std::int32_t>{41}));
    module->PrepareStop();
    EXPECT_TRUE(module->Stop(false));
}

// Product 1 is the one difference from the setup of the test that finds an interceptor after
// Start. Start is called here too, so the null pointer shows a choice of the module and not a step
// that was left out.
TEST(DatabaseModuleTest, AgentInstallationGetsNoQosWatch)
{
    CAdminScratchDatabase db;
    auto resources = Resources(Brix::Common::Kernel::DatabaseType::MySqlOdbc, Installed(db), 1);
    auto module = std::make_shared<CDatabaseModule>();
    module->Initialize(resources);
    module->Start();
    EXPECT_EQ(module->GetConnectionPool()->GetQosInterceptor(), nullptr);
    module->PrepareStop();
    module->Stop(true);
}

// The certificate user manager trusts an authority stored in the database,
// read through the mapper that the module's builder files under type 3.
TEST(DatabaseModuleTest, TheCertificateUserManagerTrustsAnAuthorityStoredInTheDatabase)
{
    namespace Certificates = Brix::Common::Library::CertificateUserManager;
    CAdminScratchDatabase db;
    auto resources = Resources(Brix::Common::Kernel::DatabaseType::MySqlOdbc, Installed(db));
    auto module = std::make_shared<CDatabaseModule>();
    module->Initialize(resources);
    module->Start();
    auto resource = resources->GetResourceAs<Brix::Common::Kernel::IDatabaseResource>(ResourceType::Database);
    auto mapper = std::dynamic_pointer_cast<Brix::Common::Database::ICertStoreReadMapper>(resource->GetMapper(
        static_cast<std::int32_t>(Brix::Common::Database::MapperType::CertStoreReadMapper)));
    ASSERT_NE(mapper, nullptr);

    // Handed to the transaction work by pointer, so it is declared outside the block and outlives
    // the work.
    Common::DAL::OdbcOtl::Server::CStaticObjectChangesMapper changes;
    Common::DAL::OdbcOtl::Server::CCertificationAuthority authority;
    authority.subject = "CN=Test Root";
    authority.validFrom.set_year(2024);
    authority.validFrom.set_month(1);
    authority.validFrom.set_day(1);
    // The row's validity begins and ends on the same day, 1 January 2024, and the chain is still
    // expected to be accepted. The result below therefore does not rest on these two dates.
    authority.validTo = authority.validFrom;
    const Pki::ByteArray root = LoadDer("root.pem");
    authority.derBlob.assign(reinterpret_cast<const char*>(root.Data()),
                             static_cast<std::size_t>(root.Length()));
    {
        Common::DAL::OdbcOtl::CTransactionWork work(Common::DAL::OdbcOtl::DatabaseType::MySQL,
                                                    module->GetConnectionPool(), "seed", &changes, nullptr);
        authority.Store(work, "", -1);
        // The authority has to be committed before the manager is built, since the manager reads
        // it through the mapper and not through this transaction.
        work.Commit();
    }

    std::vector<std::string> reports;
    // A fresh directory takes the place of the system's certificate directories. The single
    // trusted certificate counted below can then be put down to the database and not to the
    // machine that runs the test.
    TemporaryDirectory system;
    Certificates::CertificateUserManagerSettings settings;
    settings.SystemDirectories = std::vector<std::string>{system.Path()};
    {
        // The manager's callback refers to reports and its store is read through the mapper. The
        // block ends it before the reports are checked and before the module stops.
        Certificates::CCertificatedUserManager manager(
            mapper, [&](const std::string& text) { reports.push_back(text); }, true, settings);
        // The agent's certificate comes first and its intermediate second. The root is left out of
        // the chain on purpose of the check: it has to be found in the store, or authentication
        // fails.
        std::vector<Pki::ByteArray> chain{LoadDer("agent.pem"), LoadDer("intermediate.pem")};
        const std::vector<std::uint8_t> encoded = Pki::EncodeChainData(chain);
        std::int32_t kind = 0;
        EXPECT_TRUE(manager.Authenticate(encoded.data(), encoded.size(), "", true, kind));
        EXPECT_EQ(kind, Certificates::CCertificatedUserManager::kPeerAgent);
        EXPECT_EQ(manager.GetTrustedCertificates().size(), 1u);
    }
    // The message after the macro is evaluated only when the check fails, so front is not called
    // on an empty vector.
    EXPECT_TRUE(reports.empty()) << reports.front();
    module->PrepareStop();
    module->Stop(true);
}

// A new installation has neither the root static group nor the staff
// tree's root: the module's initialisation adds both once, and a database
// that has them keeps its rows.
TEST(DatabaseModuleTest, InitialisationAddsTheRootGroupsOnce)
{
    CAdminScratchDatabase db;
    const std::string connectionString = Installed(db);
    // Packs four facts into one line: the root static group under its fixed id and uuid, the
    // greatest group name, the staff root joined to its id row and its change row of type 111, and
    // the id row of the static root. COALESCE is needed because CONCAT gives NULL as soon as one
    // argument is NULL, and an empty table has no greatest name. That is also why the first result
    // has two spaces in a row.
    const std::string roots =
        "SELECT CONCAT((SELECT COUNT(*) FROM tbl_static_groups WHERE group_id = 1 AND group_uuid = "
        "UNHEX('00000000000000007001000000000001')), ' ', (SELECT COALESCE(MAX(group_name), '') FROM "
        "tbl_static_groups), ' ', (SELECT COUNT(*) FROM tbl_staff_group AS g JOIN tbl_static_object_ids AS i "
        "ON "
        "i.object_id = g.staff_group_id AND i.object_uuid = g.staff_group_uuid JOIN "
        "tbl_static_object_changes AS c "
        "ON c.object_uuid = g.staff_group_uuid WHERE g.staff_group_uuid = "
        "UNHEX('00000000000000007021000000000000') AND c.object_type = 111), ' ', (SELECT COUNT(*) FROM "
        "tbl_static_object_ids WHERE object_id = 1 AND object_uuid = "
        "UNHEX('00000000000000007001000000000001')))";
    ASSERT_EQ(QueryText(connectionString, roots), "0  0 0");
    // Runs a new module over the same database each time, as a restart of the server would.
    const auto start = [&]
    {
        auto module = std::make_shared<CDatabaseModule>();
        module->Initialize(Resources(Brix::Common::Kernel::DatabaseType::MySqlOdbc, connectionString));
        module->PrepareStop();
        module->Stop(true);
    };
    start();
    EXPECT_EQ(QueryText(connectionString, roots), "1 All 1 1");
    // The new name makes an overwrite visible: if the second start wrote the row again, the result
    // would read All and not Company.
    db.Execute("UPDATE tbl_static_groups SET group_name = 'Company' WHERE group_id = 1");
    start();
    EXPECT_EQ(QueryText(connectionString, roots), "1 Company 1 1");
}

// Compares the statement's text, so no SQL Server is needed. Tables carry the dbo prefix, uuids
// are 0x literals, and the NOT EXISTS condition makes a repeated run insert nothing.
TEST(DatabaseModuleStatementsTest, RootGroupsOnSqlServerNameTheSchemaAndBinaryLiterals)
{
    const auto statements = Database::RootGroupStatements(Common::DAL::OdbcOtl::DatabaseType::MSSQL);
    ASSERT_EQ(statements.size(), 5u);
    EXPECT_EQ(
        statements[1],
        "INSERT INTO dbo.tbl_static_groups (group_id, group_uuid, parent_id, parent_uuid, group_name, "
        "group_comment, removed) SELECT 1, 0x00000000000000007001000000000001, NULL, NULL, 'All', '', 0 "
        "WHERE NOT EXISTS (SELECT 1 FROM dbo.tbl_static_groups WHERE group_uuid = "
        "0x00000000000000007001000000000001)");
}

// The built-in system user's account as text: user, group, membership,
// permission set, its access rows and its assignment, each row checked to
// carry its object's static-object id, the security objects' change-log rows,
// then the number of static-object ids.
const char* const kSystemAccount =
    "SELECT CONCAT_WS(' / ', "
    "(SELECT GROUP_CONCAT(CONCAT_WS(',', u.user_login, u.user_full_name, u.native, u.disabled, u.removed, "
    "COALESCE(HEX(u.user_password_hash), 'no hash'), COALESCE(HEX(u.user_password_salt), 'no salt'), "
    "u.user_id = i.object_id)) FROM tbl_security_users AS u JOIN tbl_static_object_ids AS i ON i.object_uuid "
    "= "
    "u.user_uuid WHERE u.user_uuid = UNHEX('00000000000000007002000000000001')), "
    "(SELECT GROUP_CONCAT(CONCAT_WS(',', g.group_name, g.native, g.disabled, g.removed, g.group_id = "
    "i.object_id)) FROM tbl_security_groups AS g JOIN tbl_static_object_ids AS i ON i.object_uuid = "
    "g.group_uuid WHERE g.group_uuid = UNHEX('00000000000000007010000000000001')), "
    "(SELECT GROUP_CONCAT(CONCAT_WS(',', g.group_name, u.user_login, m.removed)) FROM "
    "tbl_security_groups_to_users AS m JOIN tbl_security_groups AS g ON g.group_id = m.group_id AND "
    "g.group_uuid = m.group_uuid JOIN tbl_security_users AS u ON u.user_id = m.user_id AND u.user_uuid = "
    "m.user_uuid), "
    "(SELECT GROUP_CONCAT(CONCAT_WS(',', c.competence_name, c.removed, c.competence_id = i.object_id)) FROM "
    "tbl_competences AS c JOIN tbl_static_object_ids AS i ON i.object_uuid = c.competence_uuid WHERE "
    "c.competence_uuid = UNHEX('00000000000000007009000000000001')), "
    "(SELECT GROUP_CONCAT(CONCAT_WS(',', c.competence_name, HEX(r.object_uuid), r.read_access, r.use_access, "
    "r.write_access) ORDER BY r.object_uuid SEPARATOR '; ') FROM tbl_competence_access_rights AS r JOIN "
    "tbl_competences AS c ON c.competence_id = r.competence_id), "
    "(SELECT GROUP_CONCAT(CONCAT_WS(',', c.competence_name, g.group_name, a.removed)) FROM "
    "tbl_competences_to_security_groups AS a JOIN tbl_competences AS c ON c.competence_id = a.competence_id "
    "AND c.competence_uuid = a.competence_uuid JOIN tbl_security_groups AS g ON g.group_id = a.group_id AND "
    "g.group_uuid = a.group_uuid), "
    "(SELECT GROUP_CONCAT(CONCAT_WS(',', object_type, transaction_id, object_version) ORDER BY object_type "
    "SEPARATOR '; ') FROM tbl_static_object_changes WHERE object_type BETWEEN 20 AND 24), "
    "(SELECT COUNT(*) FROM tbl_static_object_ids))";

// A new installation has no account for the system user, under which the
// server stores what it makes on its own: the module's initialisation adds
// it once, and an account that exists keeps its rows as they are, even
// ones its makers left without static-object ids.
TEST(DatabaseModuleTest, InitialisationAddsTheSystemAccountOnceAndLeavesAnExistingOneAlone)
{
    CAdminScratchDatabase db;
    const std::string connectionString = Installed(db);
    // Starting from four empty tables makes the later figures totals: the seven ids at the end of
    // the expected text are all made by the module's start.
    ASSERT_EQ(
        QueryText(connectionString,
                  "SELECT CONCAT_WS(' ', (SELECT COUNT(*) FROM tbl_security_users), (SELECT COUNT(*) FROM "
                  "tbl_security_groups), (SELECT COUNT(*) FROM tbl_competences), (SELECT COUNT(*) FROM "
                  "tbl_static_object_ids))"),
        "0 0 0 0");
    const auto start = [&]
    {
        auto module = std::make_shared<CDatabaseModule>();
        module->Initialize(Resources(Brix::Common::Kernel::DatabaseType::MySqlOdbc, connectionString));
        module->PrepareStop();
        module->Stop(true);
    };
    start();
    // The root groups' two ids and the account's five.
    const std::string made =
        "system,System user,1,0,0,no hash,no salt,1 / System user group,1,0,0,1 / System user group,system,0 "
        "/ "
        "System user competence,0,1 / System user competence,00000000000000007001000000000001,1,1,1; System "
        "user "
        "competence,00000000000000007004000000000014,1,1,1 / System user competence,System user group,0 / "
        "20,1,1; "
        "21,1,1; 22,1,1; 23,1,1; 24,1,1 / 7";
    // The first part reads login, full name, native, disabled, removed, hash, salt and, as the
    // last 1, that the user's id equals its static-object id. CONCAT_WS skips NULL, so a missing
    // part shortens the text and does not turn the whole result into NULL.
    EXPECT_EQ(QueryText(connectionString, kSystemAccount), made);
    // Rows added twice would show up as repeated entries in the GROUP_CONCAT lists or as more than
    // seven ids.
    start();
    EXPECT_EQ(QueryText(connectionString, kSystemAccount), made);

    // The edits touch different kinds of rows: the user's name, the membership, one access row and
    // the assignment. Should the next start repair even one of them, the text would differ from
    // the one read just after the edits.
    db.Execute("UPDATE tbl_security_users SET user_full_name = 'Service' WHERE user_login = 'system'");
    db.Execute("UPDATE tbl_security_groups_to_users SET removed = 1");
    db.Execute(
        "DELETE FROM tbl_competence_access_rights WHERE object_uuid = "
        "UNHEX('00000000000000007004000000000014')");
    db.Execute("UPDATE tbl_competences_to_security_groups SET removed = 1");
    const std::string changed = QueryText(connectionString, kSystemAccount);
    start();
    EXPECT_EQ(QueryText(connectionString, kSystemAccount), changed);

    // Takes away the ids of the user, the group and the permission set, so 4 of the 7 remain. The
    // next start must not put them back: the id insert also requires that the account's own row is
    // absent, as the first SQL Server statement below shows. One access row is left because one of
    // the two was deleted above.
    db.Execute(
        "DELETE FROM tbl_static_object_ids WHERE object_uuid IN (UNHEX('00000000000000007002000000000001'), "
        "UNHEX('00000000000000007010000000000001'), UNHEX('00000000000000007009000000000001'))");
    start();
    EXPECT_EQ(
        QueryText(connectionString,
                  "SELECT CONCAT_WS(' ', (SELECT COUNT(*) FROM tbl_static_object_ids), (SELECT "
                  "GROUP_CONCAT(user_full_name) FROM tbl_security_users), (SELECT COUNT(*) FROM "
                  "tbl_security_groups_to_users), (SELECT COUNT(*) FROM tbl_competence_access_rights))"),
        "4 Service 1 1");
}

TEST(DatabaseModuleStatementsTest, SystemAccountOnSqlServerNameTheSchemaAndBinaryLiterals)
{
    const auto statements = Database::BuiltInAccountStatements(Common::DAL::OdbcOtl::DatabaseType::MSSQL);
    ASSERT_EQ(statements.size(), 17u);
    // Looked up by its beginning, so the test does not fix the place of this statement in the
    // list. The ASSERT that follows guards the dereference.
    const auto membership =
        std::find_if(statements.begin(), statements.end(),
                     [](const std::string& statement)
                     { return statement.starts_with("INSERT INTO dbo.tbl_security_groups_to_users"); });
    ASSERT_NE(membership, statements.end());
    EXPECT_EQ(
        statements[0],
        "INSERT INTO dbo.tbl_static_object_ids (object_uuid) SELECT 0x00000000000000007002000000000001 "
        "WHERE NOT EXISTS (SELECT 1 FROM dbo.tbl_static_object_ids WHERE object_uuid = "
        "0x00000000000000007002000000000001) AND NOT EXISTS (SELECT 1 FROM dbo.tbl_security_users WHERE "
        "user_uuid = 0x00000000000000007002000000000001)");
    // The order of the statements matters here. This insert joins the user's row, so that row must
    // exist already, and it requires that the group's row does not exist yet. Run after the
    // group's insert it would add no membership.
    EXPECT_EQ(
        *membership,
        "INSERT INTO dbo.tbl_security_groups_to_users (relation_uuid, group_id, group_uuid, user_id, "
        "user_uuid) SELECT 0x00000000000000007012000000000001, i.object_id, i.object_uuid, u.user_id, "
        "u.user_uuid FROM dbo.tbl_static_object_ids i JOIN dbo.tbl_security_users u ON u.user_uuid = "
        "0x00000000000000007002000000000001 WHERE i.object_uuid = 0x00000000000000007010000000000001 AND "
        "NOT EXISTS (SELECT 1 FROM dbo.tbl_security_groups WHERE group_uuid = "
        "0x00000000000000007010000000000001) AND NOT EXISTS (SELECT 1 FROM "
        "dbo.tbl_security_groups_to_users WHERE relation_uuid = 0x00000000000000007012000000000001)");
    // Looks for leftovers of the MySQL form. A table without its schema is found by the space
    // before its name, since in "dbo.tbl_" a dot stands there.
    for (const auto& statement : statements)
    {
        SCOPED_TRACE(statement);
        EXPECT_EQ(statement.find("UNHEX"), std::string::npos);
        EXPECT_EQ(statement.find("DUAL"), std::string::npos);
        EXPECT_EQ(statement.find(" tbl_"), std::string::npos);
    }
}

TEST(DatabaseModuleTest, UnsupportedDatabaseTypes)
{
    for (auto type :
         {Brix::Common::Kernel::DatabaseType::SQLiteNative, Brix::Common::Kernel::DatabaseType::None})
    {
        auto module = std::make_shared<CDatabaseModule>();
        try
        {
            // The type alone has to lead to the refusal; the connection string names no usable
            // database.
            module->Initialize(Resources(type, "Driver=x;"));
            FAIL();
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), "Unsupported database type.");
        }
        // Stop follows an Initialize that threw, with neither Start nor PrepareStop in between, so
        // it has to cope with a module that is only partly set up.
        module->Stop(true);
    }
}

// Counts lines equal to the whole text. A line that merely contains it does not count.
int CountLines(const std::string& text)
{
    const auto lines = DatabaseLog()->Lines();
    return static_cast<int>(std::count(lines.begin(), lines.end(), text));
}

// Takes one module through three states: no subscriber for event logs, a subscriber, and after
// PrepareStop. The trace line is written for a report whether or not it can be delivered, while
// the drop is logged only the first time.
TEST(DatabaseModuleTest, QosReportWithoutReceiverIsDroppedOnceLoggedAndReportingGoesOn)
{
    CAdminScratchDatabase db;
    auto resources = Resources(Brix::Common::Kernel::DatabaseType::MySqlOdbc, Installed(db));
    auto module = std::make_shared<CDatabaseModule>();
    module->Initialize(resources);
    module->Start();
    DatabaseLog()->Clear();
    Common::QosStatistics statistics;
    // The five figures differ from one another, so two fields swapped on the way into the log line
    // or the record would be noticed.
    statistics.ActiveConnections = 2;
    statistics.TimeoutConnections = 3;
    statistics.WaitingForAcquire = 1;
    statistics.RecycleFailure = 4;
    statistics.AverageConnectionDuration = 150;
    const std::string line =
        "QoS: ActiveConnections: 2, RecycleFailure: 4, TimeoutConnections: 3, WaitingForAcquire: 1, "
        "AverageConnectionDuration: 150";
    const std::string dropped =
        "QoS report dropped: No module is subscribed for message EventLogReceived (27)";

    // No module takes event logs: each period's report is dropped, the first drop logged.
    EXPECT_NO_THROW(module->SendQosReport(statistics));
    EXPECT_NO_THROW(module->SendQosReport(statistics));
    EXPECT_EQ(CountLines(line), 2);
    EXPECT_EQ(CountLines(dropped), 1);

    // Once a module takes them, the next report is sent with its record.
    auto sink = std::make_shared<CRecordingSubscriber>();
    // Subscribes on the bus from the same collection that the module was initialised with; a bus
    // from another call of Resources would not receive its reports.
    resources->GetResourceAs<Brix::Common::Kernel::IBusResource>(ResourceType::Bus)
        ->Subscribe(sink, Brix::Common::Message::Logs::CEventLogReceived::GetClassType());
    EXPECT_NO_THROW(module->SendQosReport(statistics));
    const auto sent = sink->Messages();
    // One message and not three: the two dropped reports are not kept and delivered later.
    ASSERT_EQ(sent.size(), 1u);
    namespace Qos = Brix::Common::Logs::LogTypeColumns::QOS_DATABASE_EVENT;
    auto event = std::dynamic_pointer_cast<Brix::Common::Message::Logs::CEventLogReceived>(sent[0]);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->GetSymbolType(), 38);
    const auto& record = *event->GetSymbolContainer();
    EXPECT_TRUE(record.IsLocked());
    EXPECT_EQ(record.GetInt64(Qos::Severity), 1);
    EXPECT_NO_THROW(event->Validate());
    EXPECT_TRUE(record.Contains(Qos::SourceUuid));
    EXPECT_TRUE(record.Contains(Qos::Occurred));
    // Pairs the record's columns with the figures set above. The symbol is streamed into the
    // message, so a failure names the column.
    const struct
    {
        std::int32_t symbol;
        std::int64_t value;
    } values[] = {{Qos::ActiveConnectionCount, 2},
                  {Qos::RecycleFailureCount, 4},
                  {Qos::TimeoutConnectionCount, 3},
                  {Qos::WaitingForAcquireCount, 1},
                  {Qos::AverageConnectionDuration, 150}};
    for (const auto& expected : values)
        EXPECT_EQ(record.GetInt64(expected.symbol), expected.value) << expected.symbol;
    EXPECT_EQ(record.GetResourceId(Qos::Product),
              static_cast<std::int64_t>(Brix::Common::Logs::Symbols::ProductCode::Server));
    EXPECT_EQ(CountLines(dropped), 1);

    module->SendDatabaseStatusUpdate(false);
    EXPECT_TRUE(DatabaseLog()->Contains("Sending DatabaseStatusUpdate: isDbRunning=false"));
    module->PrepareStop();
    // Cleared after PrepareStop, so lines written by the stop itself cannot disturb the check that
    // both reports now stay silent. The sink must still hold just the one earlier message.
    DatabaseLog()->Clear();
    module->SendQosReport(statistics);
    module->SendDatabaseStatusUpdate(true);
    EXPECT_TRUE(DatabaseLog()->Lines().empty());
    EXPECT_EQ(sink->Messages().size(), 1u);
    module->Stop(true);
}

// The pool's own QoS timer reaches the bus: one valid QOS_DATABASE_EVENT
// record per period, its trace line written before it is sent.
TEST(DatabaseModuleTest, QosReportOfThePoolsPeriodReachesTheBusAsAValidRecord)
{
    CAdminScratchDatabase db;
    auto resources = Resources(Brix::Common::Kernel::DatabaseType::MySqlOdbc, Installed(db));
    // Subscribed before the module exists, so that even the first period finds a receiver. The
    // check for zero dropped reports further down depends on it.
    auto sink = std::make_shared<CRecordingSubscriber>();
    resources->GetResourceAs<Brix::Common::Kernel::IBusResource>(ResourceType::Bus)
        ->Subscribe(sink, Brix::Common::Message::Logs::CEventLogReceived::GetClassType());
    auto module = std::make_shared<CDatabaseModule>();
    module->Initialize(resources);
    module->Start();
    // Cleared after Start, because the first line left in the log is later expected to be the
    // trace of a report.
    DatabaseLog()->Clear();
    module->GetConnectionPool()->SetQosReportInterval(1);
    // Waits for the pool's timer instead of calling SendQosReport. It has to be an ASSERT, since
    // front is taken from the messages below.
    ASSERT_TRUE(WaitUntil([&] { return !sink->Messages().empty(); }));
    // Stops the reports before the messages and the log are read, so that neither grows between
    // the checks.
    module->PrepareStop();
    const auto sent = sink->Messages();

    auto event = std::dynamic_pointer_cast<Brix::Common::Message::Logs::CEventLogReceived>(sent.front());
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->GetSymbolType(), 38);
    const auto& record = *event->GetSymbolContainer();
    // The columns are addressed by number here, where the test above uses the named constants. A
    // constant whose value changed would pass there and fail here.
    EXPECT_NO_THROW(Brix::Common::Logs::CSymbolContainerValidator::ValidateSymbolContainer(
        record, Brix::Common::Logs::GetLogTypeRegistry().GetMessageDescriptorByMessageType(10107), 38));
    EXPECT_TRUE(record.Contains(500));
    EXPECT_TRUE(record.Contains(507));
    EXPECT_EQ(record.GetInt64(506), 1);
    // The figures come from a live pool and vary from run to run, so only their presence and sign
    // can be checked.
    for (const std::int32_t figure : {508, 509, 510, 511, 512})
        EXPECT_GE(record.GetInt64(figure), 0) << figure;
    EXPECT_EQ(record.GetResourceId(513), static_cast<std::int64_t>(0x0710000000000224));

    const auto lines = DatabaseLog()->Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().rfind("QoS: ActiveConnections: ", 0), 0u) << lines.front();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.rfind("QoS report dropped", 0) == 0; }),
              0);

    // After PrepareStop a report of the pool is not sent.
    const auto before = sink->Messages().size();
    // Calls the module directly, as the pool's report would reach it, so the check does not have
    // to wait for another period.
    module->SendQosReport({});
    EXPECT_EQ(sink->Messages().size(), before);
    module->Stop(true);
}

}  // namespace
}  // namespace Brix::Testing
