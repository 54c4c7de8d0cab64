// The module's maintenance jobs on MariaDB: device synchronisation over the
// real device storage, static groups storage and session-token register, and
// the automatic handling of cloning tickets through the real enrolment server
// service and its configuration facade; their re-arming taken off the real
// bus.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Services/Authentication/cloning_validation.pb.h"
#include "Services/Authentication/entity.pb.h"
#include "Services/Authentication/hardware.pb.h"
#include "Services/Authentication/session_token.pb.h"
#include "database/security/DeviceStorage.h"
#include "database/security/SessionTokenRegister.h"
#include "kernel/Bus.h"
#include "kernel/module/security/SystemUser.h"
#include "kernel/module/security/UserContext.h"
#include "kernel/testing/LogCapture.h"
#include "kernel/testing/TestModule.h"
#include "kernel/testing/TestResources.h"
#include "security/authentication/AuthenticationModuleBridge.h"
#include "security/authentication/CloningTicketsAutoHandling.h"
#include "security/authentication/DeviceConfigFacade.h"
#include "security/authentication/DeviceInfoProvider.h"
#include "security/authentication/DeviceSynchronization.h"
#include "security/authentication/EnrollmentServerService.h"
#include "security/authentication/EnvironmentValues.h"
#include "security/authentication/ModuleTimers.h"
#include "security/authentication/StorageFactory.h"
#include "security/authentication/interfaces/IStaticGroupsStorage.h"
#include "security/authentication/testing/EnrollmentDatabase.h"
#include "security/authentication/tests/ScopedVariable.h"
#include "security/authentication/tests/SleepEventRecorder.h"

namespace Brix::Testing
{
namespace
{

using namespace Brix::Testing::Devices;
using Brix::Authentication::Server::CCloningTicketsAutoHandling;
using Brix::Authentication::Server::CDeviceSynchronization;
using Brix::Authentication::Server::CSleepEventRegistrar;
using Brix::Authentication::Server::IStaticGroupsStorage;
using testing::ElementsAre;
using testing::IsEmpty;
namespace Stored = Brix::Common::Services::Authentication;

// Devices that no computer of the seeded tree stands for; both sort after
// the seeded computers.
const std::string kGone1 = "de000000-0000-4000-8000-000000000001";
const std::string kGone2 = "de000000-0000-4000-8000-000000000002";

// While it lives the database refuses every statement of the given kind on
// the table: the trigger's subquery yields two rows, which fails it.
class CRefusedStatement
{
public:
    // The timing argument carries the moment, the statement kind and the table in one piece, for
    // example "BEFORE DELETE ON tbl_authentication_device". The trigger has one fixed name, so two
    // of these objects cannot live at the same time on one database. The database must outlive the
    // object, which keeps only a reference to it.
    CRefusedStatement(const CEnrollmentDatabase& database, const std::string& timing) : m_database(database)
    {
        m_database.Execute("CREATE TRIGGER maintenance_test_refusal " + timing +
                           " FOR EACH ROW SET @refused = (SELECT 1 FROM DUAL UNION ALL SELECT 2 FROM DUAL)");
    }
    // Dropping with IF EXISTS keeps the destructor from failing when the trigger has already gone,
    // for instance after the database was reset in between.
    ~CRefusedStatement() { m_database.Execute("DROP TRIGGER IF EXISTS maintenance_test_refusal"); }
    CRefusedStatement(const CRefusedStatement&) = delete;
    CRefusedStatement& operator=(const CRefusedStatement&) = delete;

private:
    const CEnrollmentDatabase& m_database;
};

// A console user known to the access hierarchy by uuid.
class CConsoleUser : public Brix::Common::Security::CSystemUser
{
public:
    explicit CConsoleUser(std::string uuid) : m_uuid(std::move(uuid)) {}
    // Overrides the uuid of the system user, so that rights are looked up for the console user
    // given to the constructor.
    std::string GetUuid() const override { return m_uuid; }

private:
    std::string m_uuid;
};

// While it lives the table is renamed away, so every statement on it fails.
class CHiddenTable
{
public:
    // The table is parked under one fixed name, so only one table can be hidden at a time. Its own
    // name is kept because the destructor needs it to rename the table back with its rows intact.
    CHiddenTable(const CEnrollmentDatabase& database, std::string table)
        : m_database(database), m_table(std::move(table))
    {
        m_database.Execute("RENAME TABLE " + m_table + " TO maintenance_test_hidden");
    }
    ~CHiddenTable() { m_database.Execute("RENAME TABLE maintenance_test_hidden TO " + m_table); }
    CHiddenTable(const CHiddenTable&) = delete;
    CHiddenTable& operator=(const CHiddenTable&) = delete;

private:
    const CEnrollmentDatabase& m_database;
    std::string m_table;
};

// Supplies what the maintenance jobs need: an initialised module with its bridge, the registrar
// that arms the next run, the storages on the test database, and a recorder on the bus that shows
// what was armed. Tests read the outcome from three places: the database, the captured log and the
// recorded events.
class MaintenanceJobsTest : public EnrollmentDatabaseTest
{
protected:
    void SetUp() override
    {
        EnrollmentDatabaseTest::SetUp();
        // The recorder subscribes before the module and the registrar exist, so no arming can slip
        // past it.
        resources.bus->Subscribe(sleepEvents,
                                 Brix::Common::Message::Scheduler::CRegisterSleepEvent::GetClassType());
        module->Initialize(resources.collection);
        // The bridge takes the install configuration from the module, so it is built after
        // Initialize, and the registrar in turn is built on the bridge.
        bridge = std::make_shared<Brix::Authentication::Common::CAuthenticationModuleBridge>(
            module.get(), nullptr, module->GetInstallConfiguration(), nullptr);
        timers = std::make_shared<CSleepEventRegistrar>(bridge);
        // The token cache is set up here because Enrol issues a token and TokenValid looks one up
        // through the same register.
        Database().SessionTokens()->InitSessionTokenCache("MaintenanceJobsTest");
        // The factory hands out a general storage type. The cast gives null if it is another kind
        // of storage, and the assertion then stops the test before a job runs with it.
        staticGroups = std::dynamic_pointer_cast<IStaticGroupsStorage>(
            storages.GetStorage(Brix::Authentication::Server::StorageKind::StaticGroups));
        ASSERT_TRUE(staticGroups);
    }

    /// Enrols the device on a machine of its own and issues it a session
    /// token; returns the hardware and remembers the token.
    std::string Enrol(const std::string& device, const std::string& machine)
    {
        Stored::DeviceEntity entity;
        entity.mutable_uuid()->set_uuid(device);
        Stored::Hardware hardware;
        // AddDevice fills in the hardware, whose uuid is returned below. The device must be stored
        // first, since the token is then issued to that device.
        Database().Devices()->AddDevice(entity, hardware, Machine(machine), {}, DeviceCredential(device));
        Stored::SessionToken token;
        std::string oldCollision;
        std::string newCollision;
        Database().SessionTokens()->IssueSessionToken(Entity(device), token, oldCollision, newCollision);
        tokens[device] = token.token_value();
        return hardware.uuid().uuid();
    }
    static Stored::EntityIdentification Entity(const std::string& device)
    {
        Stored::EntityIdentification entity;
        entity.set_type(Stored::DEVICE);
        entity.mutable_uuid()->set_uuid(device);
        return entity;
    }
    static bool Enrolled(const std::string& device)
    {
        Stored::DeviceEntity entity;
        return Database().Devices()->GetDevice(device, entity);
    }
    // Asks the register about the token remembered by Enrol, not about the device. The device must
    // have gone through Enrol in this test, otherwise at() throws std::out_of_range.
    bool TokenValid(const std::string& device)
    {
        Brix::Common::Database::SessionTokenLite token;
        Stored::TokenStatus status{};
        return Database().SessionTokens()->RetrieveSessionToken(tokens.at(device), token, status);
    }
    // Collects the uuids from the removal warnings in log order. A warning announces a removal and
    // does not prove it: when the deletion fails, the uuid is listed although the device is still
    // enrolled. The log is read from its beginning, so the result adds up over several runs in one
    // test.
    std::vector<std::string> WarningsOfRemoval() const
    {
        std::vector<std::string> removed;
        for (const auto& line : log.Lines())
        {
            const auto at = line.find("SynchronizeDevices: device with uuid=[");
            // The searched text is 38 characters long and a uuid in text form is 36, so this cuts
            // out exactly what stands between the brackets. Both numbers must follow if the
            // wording of the message changes.
            if (at != std::string::npos)
                removed.push_back(line.substr(at + 38, 36));
        }
        return removed;
    }

    // Builds a new job on each call, over the same storages, token register and registrar. Two
    // runs in one test therefore share their data but no state of the job object.
    CDeviceSynchronization Synchronization()
    {
        return CDeviceSynchronization(Database().Devices(), staticGroups, Database().SessionTokens(), timers);
    }

    // Declared first, so it is built before the other members and destroyed after them.
    CLogCapture log;
    TestResources resources;
    std::shared_ptr<CSleepEventRecorder> sleepEvents = std::make_shared<CSleepEventRecorder>();
    std::shared_ptr<CTestModule> module = std::make_shared<CTestModule>("AuthenticationModule");
    std::shared_ptr<Brix::Authentication::Common::CAuthenticationModuleBridge> bridge;
    std::shared_ptr<CSleepEventRegistrar> timers;
    Brix::Authentication::Server::CStorageFactory storages{Database().Resource()};
    std::shared_ptr<IStaticGroupsStorage> staticGroups;
    // Token values by device uuid, written by Enrol and read by TokenValid.
    std::map<std::string, std::string> tokens;
};

// The devices are enrolled as gone-2, pc-1, gone-1, so the expected order of removal cannot come
// from the order of enrolment. pc-1 has a computer in the seeded tree and must keep both its
// enrolment and its token.
TEST_F(MaintenanceJobsTest, DevicesWithoutComputerLoseEnrolmentAndTokenInAscendingOrder)
{
    Enrol(kGone2, "gone-2");
    Enrol(kPc1, "pc-1");
    Enrol(kGone1, "gone-1");

    Synchronization().Run();

    EXPECT_THAT(WarningsOfRemoval(), ElementsAre(kGone1, kGone2));
    EXPECT_FALSE(Enrolled(kGone1));
    EXPECT_FALSE(Enrolled(kGone2));
    EXPECT_FALSE(TokenValid(kGone1));
    EXPECT_FALSE(TokenValid(kGone2));
    EXPECT_TRUE(Enrolled(kPc1));
    EXPECT_TRUE(TokenValid(kPc1));
    EXPECT_THAT(sleepEvents->Events(), ElementsAre("14400/688"));
    EXPECT_TRUE(
        log.Contains("SynchronizeDevices: (start) checking if there are devices related to deleted "
                     "computers."));

    // The next run finds nothing left to remove and arms again.
    Synchronization().Run();
    // Still two, because the warnings of the first run remain in the log: the second run added
    // none. The recorded events add up in the same way, so the second arming appears as a second
    // entry.
    EXPECT_EQ(WarningsOfRemoval().size(), 2u);
    EXPECT_THAT(sleepEvents->Events(), ElementsAre("14400/688", "14400/688"));
}

// Arming must not depend on having removed something, otherwise a run on an empty storage would be
// the last one.
TEST_F(MaintenanceJobsTest, NoEnrolledDevicesStillArmsTheNextRun)
{
    Synchronization().Run();
    EXPECT_THAT(WarningsOfRemoval(), IsEmpty());
    EXPECT_THAT(sleepEvents->Events(), ElementsAre("14400/688"));
}

// Pins down the order within a run. The warning for the first device comes before its deletion,
// the exception leaves the job before the second device is touched, and arming comes only after
// the removals, so no event is recorded.
TEST_F(MaintenanceJobsTest, AStoreFailureOnTheFirstDeviceEndsTheRunWithoutArmingTheNext)
{
    Enrol(kGone1, "gone-1");
    Enrol(kGone2, "gone-2");
    {
        // The block limits the refusal to the run itself, and the trigger is gone before the
        // checks below.
        CRefusedStatement refused(Database(), "BEFORE DELETE ON tbl_authentication_device");
        EXPECT_ANY_THROW(Synchronization().Run());
    }

    EXPECT_THAT(WarningsOfRemoval(), ElementsAre(kGone1));
    EXPECT_TRUE(Enrolled(kGone1));
    EXPECT_TRUE(Enrolled(kGone2));
    // The token of the first device survives too, so a failed deletion does not leave an enrolled
    // device without its token.
    EXPECT_TRUE(TokenValid(kGone1));
    EXPECT_TRUE(TokenValid(kGone2));
    EXPECT_THAT(sleepEvents->Events(), IsEmpty());
}

// Adds the ticket job on top of the base fixture. The job works through the enrolment service and
// the configuration facade, both over the same device storage that the tests read back directly.
class CloningTicketsAutoHandlingTest : public MaintenanceJobsTest
{
protected:
    void SetUp() override
    {
        MaintenanceJobsTest::SetUp();
        const auto facade = std::make_shared<Brix::Authentication::Server::CDeviceConfigFacade>(
            bridge, Database().Devices(),
            std::make_shared<Brix::Authentication::Server::CDeviceInfoProvider>(staticGroups));
        const auto service = std::make_shared<Brix::Authentication::Server::CEnrollmentServerService>(
            nullptr, bridge, Database().Devices(), facade);
        handling = std::make_shared<CCloningTicketsAutoHandling>(service, timers);
        AddTickets();
        // The answers are stored with the acting user's rights; the seeded
        // hierarchy knows only its two console users, of whom the writer may
        // change pc-1.
        Brix::Common::Security::CUserContext::SetCurrent(
            std::make_shared<Brix::Common::Security::CUserContext>(std::make_shared<CConsoleUser>(kWriter)));
    }
    // The current user is set outside the fixture's own members, so it is cleared here to keep it
    // from reaching the next test.
    void TearDown() override { Brix::Common::Security::CUserContext::SetCurrent(nullptr); }

    /// Three unanswered tickets 40, 10 and 0 days old.
    void AddTickets()
    {
        const std::string hardware = Enrol(kPc1, "pc-1");
        for (const char* name : {"forty", "ten", "today"})
            tickets[name] = Database().Devices()->AddCloningValidationQuestion(kPc1, hardware, name);
        // The name passed when the ticket was added serves as its target computer name, which is
        // how the single ticket is found here. The third ticket keeps the time of its insertion
        // and so is 0 days old.
        AgeTickets(40, "TargetComputerName = 'forty'");
        AgeTickets(10, "TargetComputerName = 'ten'");
    }
    /// Starts over on an empty database with new tickets.
    void ResetTickets()
    {
        // After the reset the remembered tokens and ticket ids refer to rows that no longer exist,
        // so both maps are emptied before AddTickets fills them again. The token cache is
        // initialised first because AddTickets enrols pc-1 and issues a token.
        Database().Reset();
        Database().SessionTokens()->InitSessionTokenCache("MaintenanceJobsTest");
        tokens.clear();
        tickets.clear();
        AddTickets();
    }

    // Moves the time of the matching tickets back by the database's own clock, so no clock of the
    // test process is involved. The condition goes into the statement as it stands, so the caller
    // writes the quotes around text values.
    static void AgeTickets(int days, const std::string& where)
    {
        Database().Execute("UPDATE tblf_computercloningtickets_status SET Occurred = NOW() - INTERVAL " +
                           std::to_string(days) + " DAY WHERE " + where);
    }
    /// Each ticket as "name:answer", -1 while unanswered, "name:gone" once
    /// removed; in the order forty, ten, today.
    std::vector<std::string> Tickets()
    {
        std::vector<std::string> states;
        for (const char* name : {"forty", "ten", "today"})
        {
            Stored::CloningValidation stored;
            if (!Database().Devices()->GetValidation(tickets.at(name), stored))
                states.push_back(std::string(name) + ":gone");
            else
                states.push_back(std::string(name) + ":" +
                                 std::to_string(stored.has_answer() ? stored.answer() : -1));
        }
        return states;
    }
    /// The lines that this job wrote after the first `from` lines of the
    /// log, in order.
    std::vector<std::string> RunLines(std::size_t from = 0) const
    {
        std::vector<std::string> lines;
        const auto all = log.Lines();
        for (std::size_t index = from; index < all.size(); ++index)
        {
            const auto& line = all[index];
            for (const char* step : {"AutoHandlingCloningTicketsMessage: ", "AutoAnswerCloningMessage: ",
                                     "AutoCleanUpCloningMessage: "})
            {
                const auto at = line.find(step);
                if (at != std::string::npos)
                    lines.push_back(line.substr(at));
            }
        }
        return lines;
    }

    std::shared_ptr<CCloningTicketsAutoHandling> handling;
    std::map<std::string, std::string> tickets;
};

// Each case starts from tickets 40, 10 and 0 days old. With an age of 5 the first two are
// answered, with 20 only the first, and with 0 still not today's. The answer is 2 when none is
// configured. The legacy variable counts only while the correctly spelt one is unset: "4" alone is
// refused, but "2" beside it is used.
TEST_F(CloningTicketsAutoHandlingTest, TheEnvironmentDecidesWhatIsAnsweredAndWhatIsRemoved)
{
    using Brix::Authentication::Server::kCloningAutoAnswerDaysVariable;
    using Brix::Authentication::Server::kCloningAutoCleanUpDaysVariable;
    using Brix::Authentication::Server::kCloningDefaultAnswerLegacyVariable;
    using Brix::Authentication::Server::kCloningDefaultAnswerVariable;
    using Unset = std::optional<std::string>;
    // An empty pair of braces in a case means that the variable is unset, which differs from an
    // empty text. The flag at the end tells whether the configured answer is refused.
    const struct
    {
        const char* name;
        Unset answerDays;
        Unset answer;
        Unset legacyAnswer;
        Unset cleanUpDays;
        std::vector<std::string> tickets;
        bool refused;
    } cases[] = {
        {"nothing set", {}, {}, {}, {}, {"forty:-1", "ten:-1", "today:-1"}, false},
        {"answer after 5 days", "5", {}, {}, {}, {"forty:2", "ten:2", "today:-1"}, false},
        {"answer after 20 days", "20", {}, {}, {}, {"forty:2", "ten:-1", "today:-1"}, false},
        {"answer after 0 days", "0", {}, {}, {}, {"forty:2", "ten:2", "today:-1"}, false},
        {"letters as the age", "soon", {}, {}, "none", {"forty:-1", "ten:-1", "today:-1"}, false},
        {"unsupported answer, removal runs", "5", "3", {}, "20", {"forty:gone", "ten:-1", "today:-1"}, true},
        {"misspelt answer alone", "5", {}, "4", {}, {"forty:-1", "ten:-1", "today:-1"}, true},
        {"correct spelling wins", "5", "2", "4", {}, {"forty:2", "ten:2", "today:-1"}, false},
        {"answered ones removed in the same run",
         "5",
         {},
         {},
         "5",
         {"forty:gone", "ten:gone", "today:-1"},
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ResetTickets();
        // All four variables are handled in every case, including those the case leaves unset, so
        // that neither the surrounding environment nor an earlier case decides the result.
        CScopedVariable answerDays(kCloningAutoAnswerDaysVariable, c.answerDays);
        CScopedVariable answer(kCloningDefaultAnswerVariable, c.answer);
        CScopedVariable legacyAnswer(kCloningDefaultAnswerLegacyVariable, c.legacyAnswer);
        CScopedVariable cleanUpDays(kCloningAutoCleanUpDaysVariable, c.cleanUpDays);
        // The log and the recorder keep growing over the cases, so their sizes are noted before
        // the run to tell its lines and events from earlier ones.
        const auto from = log.Lines().size();
        const auto armed = sleepEvents->Events().size();

        handling->Run();

        EXPECT_EQ(Tickets(), c.tickets);
        const auto lines = RunLines(from);
        EXPECT_EQ(
            std::count(lines.begin(), lines.end(),
                       "AutoAnswerCloningMessage: (end) unsupported cloning answer, resolving skipped."),
            c.refused ? 1 : 0);
        // Calling back() on an empty vector is undefined, so the test stops here if the job logged
        // nothing.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(),
                  "AutoHandlingCloningTicketsMessage: (end) checking if there are cloning messages to be "
                  "resolved.");
        const auto events = sleepEvents->Events();
        // Exactly one event per run, whether tickets were answered, removed, refused or left
        // alone.
        ASSERT_EQ(events.size(), armed + 1);
        EXPECT_EQ(events.back(), "86400/698");
    }
}

// The complete list of lines fixes the sequence: answering first, then removal, each with its own
// begin and end, and both inside the start and end of the whole run. A missing age skips one step
// without skipping the other.
TEST_F(CloningTicketsAutoHandlingTest, WithoutVariablesTheRunOnlyLogsThatItSkipped)
{
    CScopedVariable answerDays(Brix::Authentication::Server::kCloningAutoAnswerDaysVariable, std::nullopt);
    CScopedVariable cleanUpDays(Brix::Authentication::Server::kCloningAutoCleanUpDaysVariable, std::nullopt);

    handling->Run();

    EXPECT_THAT(
        RunLines(),
        ElementsAre("AutoHandlingCloningTicketsMessage: (start) checking if there are cloning messages "
                    "to be resolved.",
                    "AutoAnswerCloningMessage: (begin)",
                    "AutoAnswerCloningMessage: (end) system variable not found, resolving skipped.",
                    "AutoCleanUpCloningMessage: (begin)",
                    "AutoCleanUpCloningMessage: (end) system variable not found, resolving skipped.",
                    "AutoHandlingCloningTicketsMessage: (end) checking if there are cloning messages to "
                    "be resolved."));
}

// Unlike device synchronisation, this job has already armed its next run when the failure occurs,
// so one failed run does not end the series.
TEST_F(CloningTicketsAutoHandlingTest, AFailedAnsweringEndsTheRunWithTheNextOneArmed)
{
    CScopedVariable answerDays(Brix::Authentication::Server::kCloningAutoAnswerDaysVariable, "5");
    CScopedVariable cleanUpDays(Brix::Authentication::Server::kCloningAutoCleanUpDaysVariable, "5");
    {
        // The tickets' table must be back under its own name before Tickets reads from it, which
        // the end of this block ensures.
        CHiddenTable hidden(Database(), "tblf_computercloningtickets_status");
        EXPECT_ANY_THROW(handling->Run());
    }

    EXPECT_THAT(Tickets(), ElementsAre("forty:-1", "ten:-1", "today:-1"));
    const auto lines = RunLines();
    ASSERT_FALSE(lines.empty());
    // The begin line of the answering step is the last one: the exception passes through the job
    // without an end line, and the removal, although configured with 5 days, is not started.
    EXPECT_EQ(lines.back(), "AutoAnswerCloningMessage: (begin)");
    EXPECT_THAT(sleepEvents->Events(), ElementsAre("86400/698"));
}

}  // namespace
}  // namespace Brix::Testing
