// The console's decisions on enrolled computers carried out by the facade
// over the real device storage on MariaDB: one result per item in request
// order, the storage's rows, the audit entries and the session-token drops
// taken off the real bus.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Services/Authentication/cloning_validation.pb.h"
#include "Services/Authentication/entity.pb.h"
#include "Services/Authentication/hardware.pb.h"
#include "database/groups/StaticGroupsManagementMapper.h"
#include "database/security/DeviceStorage.h"
#include "kernel/module/AuditLog.h"
#include "kernel/module/security/SystemUser.h"
#include "kernel/module/security/UserContext.h"
#include "kernel/testing/LogCapture.h"
#include "kernel/testing/TestModule.h"
#include "kernel/testing/TestResources.h"
#include "messages/catalogue/Authentication.h"
#include "messages/logs/EventLogReceived.h"
#include "security/authentication/AuthenticationModuleBridge.h"
#include "security/authentication/DeviceConfigFacade.h"
#include "security/authentication/interfaces/IDeviceInfoProvider.h"
#include "security/authentication/testing/EnrollmentDatabase.h"

namespace Brix::Testing
{
namespace
{

using namespace Brix::Testing::Devices;
using Brix::Authentication::Server::CDeviceConfigFacade;
using Brix::Authentication::Server::IDeviceInfoProvider;
using Brix::Common::DataDefinition::Authentication::CloningTicketAnswer;
using Brix::Common::DataDefinition::Authentication::ComputerMasterSettings;
using Brix::Common::DataDefinition::Authentication::HardwareDetectionReliability;
using Brix::Common::DataDefinition::Common::Uuid;
using Brix::Common::Message::Authentication::CRemoveEntitySessionTokenMessage;
using Brix::Common::Message::Authentication::CSetComputerHardwareDetectionReliabilityRequest;
using Brix::Common::Message::Authentication::CSetComputerMasterSettingsRequest;
using Brix::Common::Message::Authentication::CStoreCloningAnswerRequest;
using Brix::Common::Message::Logs::CEventLogReceived;
using Brix::Common::Security::CUserContext;
using testing::ElementsAre;
using testing::ElementsAreArray;
namespace Audit = Brix::Common::Module::AuditSymbols;
namespace Answers = Brix::Common::DataDefinition::Authentication;
namespace Stored = Brix::Common::Services::Authentication;

// Resource ids found in an item's error. The tests see kFailed for a storage failure and for a
// refused reliability value, and the other three for denied rights on their own operation. All of
// them exceed 4294967295 and need 64 bits.
constexpr std::int64_t kFailed = 4294969600;
constexpr std::int64_t kMasterDenied = 4294980099;
constexpr std::int64_t kAnswerDenied = 4294980354;
constexpr std::int64_t kReliabilityDenied = 4294980610;
// Marks an item without error in the text form of the results. It is negative, so it cannot be
// mistaken for one of the ids above.
constexpr std::int64_t kNoError = -1;

// Takes off the bus what the facade sends: audit entries as
// "target|detail|outcome" and the devices whose session tokens are dropped.
class CRecorder : public Brix::Common::Kernel::ISubscriber
{
public:
    // Sorts each message by its type into one of the two lists. Checks made here count towards the
    // running test, so a session drop that is not read-only or not for a device fails the test
    // that caused it.
    void Deliver(const Brix::Common::Kernel::IMessagePtr& message,
                 const Brix::Common::Kernel::CUserContextPtr&) override
    {
        std::lock_guard lock(m_mutex);
        if (const auto drop = std::dynamic_pointer_cast<const CRemoveEntitySessionTokenMessage>(message))
        {
            EXPECT_TRUE(drop->IsReadOnly());
            EXPECT_EQ(drop->GetEntity().type(), Brix::Common::Services::Authentication::DEVICE);
            dropped.push_back(drop->GetEntity().uuid().uuid());
        }
        else if (const auto entry = std::dynamic_pointer_cast<CEventLogReceived>(message))
        {
            audits.push_back(Describe(*entry->GetSymbolContainer()));
        }
    }
    bool IsEmpty() const override { return true; }
    void ForEach(const Visitor&) const override {}

    void Clear()
    {
        std::lock_guard lock(m_mutex);
        dropped.clear();
        audits.clear();
    }

    // Tests read both lists right after a facade call, without a wait or the lock, so they count
    // on delivery being finished when the call returns.
    std::vector<std::string> dropped;
    std::vector<std::string> audits;

private:
    // Turns an audit entry into one comparable line and checks on the way what all entries here
    // share: domain, action, and severity 1 for success or 4 for failure. A refused change to pc-1
    // ends in "|failure" with the same target and detail as a successful one.
    static std::string Describe(const Brix::Common::Logs::CSymbolContainer& symbols)
    {
        EXPECT_EQ(symbols.GetResourceId(Audit::Domain), 0x0710000000000452);
        EXPECT_EQ(symbols.GetResourceId(Audit::Action), 0x0710000000000449);
        const bool succeeded =
            symbols.GetResourceId(Audit::Result) == static_cast<std::int64_t>(Audit::ResultSuccess);
        EXPECT_EQ(symbols.GetInt64(Audit::Severity), succeeded ? 1 : 4);
        // An entry for an unknown ticket carries no target. The dash keeps that visible in the
        // expected texts.
        const std::string target =
            symbols.Contains(Audit::Target) ? symbols.GetUuid(Audit::Target).uuid() : std::string("-");
        return target + "|" + symbols.GetString(Audit::Detail) + "|" + (succeeded ? "success" : "failure");
    }

    std::mutex m_mutex;
};

// Computer names from the seeded tree, except those a test renames.
class CTreeNames : public IDeviceInfoProvider
{
public:
    explicit CTreeNames(std::shared_ptr<Brix::Common::Database::IStaticGroupsManagementMapper> groups)
        : m_groups(std::move(groups))
    {
    }
    // A renamed entry wins over the tree, even when it is empty. An empty name counts as not
    // found.
    bool GetDeviceName(const std::string& deviceUuid, std::string& name) override
    {
        const auto found = renamed.find(deviceUuid);
        name = found != renamed.end() ? found->second : m_groups->GetComputerName(deviceUuid);
        return !name.empty();
    }
    bool GetDeviceNames(const std::vector<std::string>& deviceUuids,
                        std::map<std::string, std::string>& names) override
    {
        bool all = true;
        for (const auto& uuid : deviceUuids)
        {
            // The lookup stands to the left of && so that it runs for every uuid. The other way
            // round, the first failure would skip the remaining lookups and leave their names out
            // of the map. An unknown device still gets an entry, with an empty name.
            all = GetDeviceName(uuid, names[uuid]) && all;
        }
        return all;
    }

    std::map<std::string, std::string> renamed;

private:
    std::shared_ptr<Brix::Common::Database::IStaticGroupsManagementMapper> m_groups;
};

// A console user known to the access hierarchy by uuid.
class CConsoleUser : public Brix::Common::Security::CSystemUser
{
public:
    explicit CConsoleUser(std::string uuid) : m_uuid(std::move(uuid)) {}
    std::string GetUuid() const override { return m_uuid; }

private:
    std::string m_uuid;
};

// While it lives, the database refuses to delete the tickets that match the
// condition on the deleted row (OLD): the trigger's subquery then yields two
// rows, which fails the statement. (One statement: the driver takes no
// compound trigger body.)
class CRefusedRemoval
{
public:
    CRefusedRemoval(const CEnrollmentDatabase& database, const std::string& condition) : m_database(database)
    {
        // When the condition holds, both halves of the UNION ALL give a row, the scalar subquery
        // has two rows and the DELETE fails. Otherwise the subquery is empty, @refused becomes
        // NULL and the row goes. The condition is pasted in twice as SQL text. The trigger's name
        // is fixed, so only one guard can exist at a time.
        m_database.Execute(
            "CREATE TRIGGER facade_test_refused_removal BEFORE DELETE ON tblf_computercloningtickets_status "
            "FOR EACH ROW SET @refused = (SELECT 1 FROM DUAL WHERE " +
            condition + " UNION ALL SELECT 2 FROM DUAL WHERE " + condition + ")");
    }
    // The trigger lives in the database, not in the test, and would refuse removals in later tests
    // if it stayed.
    ~CRefusedRemoval() { m_database.Execute("DROP TRIGGER IF EXISTS facade_test_refused_removal"); }
    // A copy's destructor would drop the trigger while the first guard still counts on it.
    CRefusedRemoval(const CRefusedRemoval&) = delete;
    CRefusedRemoval& operator=(const CRefusedRemoval&) = delete;

private:
    // Held by reference, so the database object has to outlive the guard, whose destructor still
    // runs a statement on it.
    const CEnrollmentDatabase& m_database;
};

std::vector<Uuid> Uuids(const std::vector<std::string>& texts)
{
    std::vector<Uuid> uuids;
    for (const auto& text : texts)
    {
        uuids.emplace_back().set_uuid(text);
    }
    return uuids;
}

// Each result as "uuid:res_id", -1 for an item without error.
std::vector<std::string> Outcomes(const CDeviceConfigFacade::BulkResults& results)
{
    std::vector<std::string> outcomes;
    for (const auto& result : results)
    {
        // A wrong error type is reported here, yet the list is completed, so the comparison in the
        // test still shows every item.
        EXPECT_TRUE(!result.has_error() || result.error().type() == 0);
        outcomes.push_back(result.uuid().uuid() + ":" +
                           std::to_string(result.has_error() ? result.error().res_id() : kNoError));
    }
    return outcomes;
}

// Builds the expected text and must keep the same format as Outcomes, since the tests compare the
// two as strings.
std::string Outcome(const std::string& uuid, std::int64_t error)
{
    return uuid + ":" + std::to_string(error);
}

// Calls the facade directly as a console user and checks three traces of each call: the per-item
// results, the stored rows, and the messages the recorder took off the bus. Tests act as the
// writer unless they switch users with ActAs.
class DeviceConfigFacadeTest : public EnrollmentDatabaseTest
{
protected:
    void SetUp() override
    {
        EnrollmentDatabaseTest::SetUp();
        // Subscribed before the facade exists, so nothing it sends can be missed.
        resources.bus->Subscribe(recorder, CRemoveEntitySessionTokenMessage::GetClassType());
        resources.bus->Subscribe(recorder, CEventLogReceived::GetClassType());
        module->Initialize(resources.collection);
        auto bridge = std::make_shared<Brix::Authentication::Common::CAuthenticationModuleBridge>(
            module.get(), nullptr, module->GetInstallConfiguration(), nullptr);
        facade = std::make_shared<CDeviceConfigFacade>(bridge, Database().Devices(), names);
        ActAs(kWriter);
    }
    // The current user context is held outside the fixture, so it is cleared here and does not
    // carry over into the next test.
    void TearDown() override { CUserContext::SetCurrent(nullptr); }

    static void ActAs(const std::string& user)
    {
        CUserContext::SetCurrent(std::make_shared<CUserContext>(std::make_shared<CConsoleUser>(user)));
    }

    /// Enrols the computer on a machine of its own; returns the hardware.
    static std::string Enrol(const std::string& computer, const std::string& machine)
    {
        Brix::Common::Services::Authentication::DeviceEntity device;
        device.mutable_uuid()->set_uuid(computer);
        Brix::Common::Services::Authentication::Hardware hardware;
        // AddDevice fills in the hardware the device was put on. Two computers enrolled with the
        // same machine name therefore return the same uuid.
        Database().Devices()->AddDevice(device, hardware, Machine(machine), {}, DeviceCredential(computer));
        return hardware.uuid().uuid();
    }
    // Reads the mark from the hardware behind the computer, so computers that share a machine
    // always show the same value.
    static Stored::HardwareDetectionReliability Reliability(const std::string& computer)
    {
        Brix::Common::Services::Authentication::Hardware hardware;
        EXPECT_TRUE(Database().Devices()->GetHardwareByDevice(computer, hardware));
        return hardware.reliability();
    }
    static Brix::Common::Services::Authentication::DeviceEntity Device(const std::string& computer)
    {
        Brix::Common::Services::Authentication::DeviceEntity device;
        EXPECT_TRUE(Database().Devices()->GetDevice(computer, device));
        return device;
    }
    /// The stored answer of the ticket, -1 while unanswered or when missing.
    static int AnswerOf(const std::string& ticket)
    {
        Brix::Common::Services::Authentication::CloningValidation stored;
        // A missing ticket and an unanswered one give the same -1. A test that must tell them
        // apart has to look at the rows as well.
        if (!Database().Devices()->GetValidation(ticket, stored) || !stored.has_answer())
        {
            return -1;
        }
        return stored.answer();
    }
    static std::string TicketCount()
    {
        return Database().Rows("SELECT COUNT(*) FROM tblf_computercloningtickets_status");
    }
    /// Moves every ticket's occurrence the given number of days back.
    static void AgeTickets(int days, const std::string& where = "1 = 1")
    {
        // The condition goes into the statement as it stands, so it must be valid SQL on the
        // ticket table. The default 1 = 1 matches every row.
        Database().Execute("UPDATE tblf_computercloningtickets_status SET Occurred = NOW() - INTERVAL " +
                           std::to_string(days) + " DAY WHERE " + where);
    }

    // This and the two builders below fill in a request first and mark it read-only last; keep
    // that order when adding a field.
    CDeviceConfigFacade::BulkResults SetReliability(const std::vector<std::string>& computers,
                                                    HardwareDetectionReliability reliability)
    {
        auto request = std::make_shared<CSetComputerHardwareDetectionReliabilityRequest>();
        request->SetComputerUuids(Uuids(computers));
        request->SetReliability(reliability);
        request->SetReadOnly();
        return facade->SetComputerHardwareDetectionReliability(request);
    }
    // Clearing the mark passes boost::none as the settings; setting it needs a value, as a test
    // below shows.
    CDeviceConfigFacade::BulkResults SetMaster(const std::vector<std::string>& computers, bool isMaster,
                                               const boost::optional<ComputerMasterSettings>& settings)
    {
        auto request = std::make_shared<CSetComputerMasterSettingsRequest>();
        request->SetComputerUuids(Uuids(computers));
        request->SetIsMaster(isMaster);
        request->SetMasterSettings(settings);
        request->SetReadOnly();
        return facade->SetComputerMasterSettings(request);
    }
    // The tests that remove tickets leave the answer out, which makes it the enumeration's zero
    // value.
    std::shared_ptr<CStoreCloningAnswerRequest> TicketRequest(const std::vector<std::string>& tickets,
                                                              CloningTicketAnswer answer = {})
    {
        auto request = std::make_shared<CStoreCloningAnswerRequest>();
        request->SetTicketUuids(Uuids(tickets));
        request->SetAnswer(answer);
        request->SetReadOnly();
        return request;
    }

    // Captures from the construction of the fixture to its end. Clearing the recorder does not
    // clear it, so counts add up over the whole test.
    CLogCapture log;
    TestResources resources;
    std::shared_ptr<CRecorder> recorder = std::make_shared<CRecorder>();
    std::shared_ptr<CTestModule> module = std::make_shared<CTestModule>("AuthenticationModule");
    // This initialiser runs while the fixture is being constructed, before SetUp, so Database()
    // must already work by then.
    std::shared_ptr<CTreeNames> names = std::make_shared<CTreeNames>(Database().StaticGroups());
    // Declared after the module and so destroyed before it: the facade's bridge holds the module
    // as a raw pointer.
    std::shared_ptr<CDeviceConfigFacade> facade;
};

// The mark belongs to the hardware, not the computer. Marking pc-1 therefore also turns pc-2, on
// the same machine, unreliable and drops its session, although pc-2 is not in the request.
TEST_F(DeviceConfigFacadeTest, UnreliableHardwareIsMarkedPerComputerInRequestOrderWithOneRefusedAmongThem)
{
    const std::string pc1Hardware = Enrol(kPc1, "pc-1");
    Enrol(kPc3, "pc-3");
    // A second computer on the first one's machine loses its session too.
    ASSERT_EQ(Enrol(kPc2, "pc-1"), pc1Hardware);
    Enrol(kPcLab, "pc-lab");

    // The writer has no rights in Elsewhere, where pc-3 stands.
    EXPECT_THAT(
        Outcomes(SetReliability({kPc1, kPc3, kPcLab}, Answers::UNRELIABLE)),
        ElementsAre(Outcome(kPc1, kNoError), Outcome(kPc3, kReliabilityDenied), Outcome(kPcLab, kNoError)));

    EXPECT_EQ(Reliability(kPc1), Stored::HardwareDetectionReliability::UNRELIABLE);
    EXPECT_EQ(Reliability(kPc2), Stored::HardwareDetectionReliability::UNRELIABLE);
    EXPECT_EQ(Reliability(kPc3), Stored::HardwareDetectionReliability::RELIABLE);
    EXPECT_EQ(Reliability(kPcLab), Stored::HardwareDetectionReliability::UNRELIABLE);
    // The order in which devices sharing a machine are dropped is left open, so a sorted copy is
    // compared. The expected uuids must be listed in ascending text order.
    std::vector<std::string> dropped = recorder->dropped;
    std::sort(dropped.begin(), dropped.end());
    EXPECT_THAT(dropped, ElementsAre(kPc1, kPc2, kPcLab));
    // Compared without sorting, since the entries have to follow the request. The refused computer
    // is audited with its name too, and pc-2 has no entry because nobody asked for it.
    EXPECT_THAT(recorder->audits,
                ElementsAre(kPc1 + "|ICU(4294979857;pc-1)|success", kPc3 + "|ICU(4294979857;pc-3)|failure",
                            kPcLab + "|ICU(4294979857;PC-Lab)|success"));
    // Counts the requested computers that were marked, which is two, not the three sessions that
    // were dropped.
    EXPECT_EQ(log.Count("CDeviceConfigFacade::SetComputerHardwareDetectionReliability: Marking hardware was "
                        "successful."),
              2);
}

// Neither value changes the hardware or drops a session, and both are audited as failures. They
// differ only in the result: RELIABLE gives an error, while 7, a plain number cast to the
// enumeration, gives none.
TEST_F(DeviceConfigFacadeTest, OnlyUnreliableIsAReliabilityTheConsoleMaySet)
{
    Enrol(kPc1, "pc-1");
    Enrol(kPcLab, "pc-lab");
    const struct
    {
        int reliability;
        std::int64_t error;
    } cases[] = {{Answers::RELIABLE, kFailed}, {7, kNoError}};
    // The computers are not enrolled again between the rounds. The second round can expect
    // RELIABLE because the first must have changed nothing.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reliability);
        recorder->Clear();
        EXPECT_THAT(Outcomes(SetReliability({kPc1, kPcLab},
                                            static_cast<HardwareDetectionReliability>(c.reliability))),
                    ElementsAre(Outcome(kPc1, c.error), Outcome(kPcLab, c.error)));
        EXPECT_EQ(Reliability(kPc1), Stored::HardwareDetectionReliability::RELIABLE);
        EXPECT_EQ(Reliability(kPcLab), Stored::HardwareDetectionReliability::RELIABLE);
        EXPECT_TRUE(recorder->dropped.empty());
        EXPECT_THAT(recorder->audits, ElementsAre(kPc1 + "|ICU(4294979857;pc-1)|failure",
                                                  kPcLab + "|ICU(4294979857;PC-Lab)|failure"));
    }
}

// Sets the mark for three computers, clears it for one, then tries to clear another without the
// right to do so. The audit list is never emptied, so the final check covers 3 + 1 + 1 entries in
// that order.
TEST_F(DeviceConfigFacadeTest, MasterSettingsAreSetAndClearedPerComputer)
{
    Enrol(kPc1, "pc-1");
    Enrol(kPcLab, "pc-lab");
    // The name holds the characters that have a meaning in the audit text. Each must come out with
    // a backslash before it, so a;b#c\d is expected as a\;b\#c\\d.
    names->renamed[kPcLab] = "a;b#c\\d";
    ComputerMasterSettings settings;
    settings.set_is_master(true);
    settings.add_computer_clone_naming_pattern("vdi-%d");
    settings.set_vdi_environment("pool");

    // pc-2 is not enrolled: the storage's failure is that item's alone.
    EXPECT_THAT(Outcomes(SetMaster({kPc1, kPc2, kPcLab}, true, settings)),
                ElementsAre(Outcome(kPc1, kNoError), Outcome(kPc2, kFailed), Outcome(kPcLab, kNoError)));
    for (const auto& computer : {kPc1, kPcLab})
    {
        EXPECT_TRUE(Device(computer).is_master());
        EXPECT_EQ(Device(computer).master_settings().vdi_environment(), "pool");
    }
    EXPECT_THAT(SetMaster({kPc1}, false, boost::none),
                ElementsAre(testing::Property(&CDeviceConfigFacade::BulkOperationResult::has_error, false)));
    EXPECT_FALSE(Device(kPc1).is_master());
    EXPECT_TRUE(Device(kPcLab).is_master());

    // The reader may not change computers.
    ActAs(kReader);
    // A refusal gets the operation's own id instead of the general failure, and the mark from the
    // first call stays.
    EXPECT_THAT(Outcomes(SetMaster({kPcLab}, false, boost::none)),
                ElementsAre(Outcome(kPcLab, kMasterDenied)));
    EXPECT_TRUE(Device(kPcLab).is_master());

    // The id inside the detail tells the two operations apart: it ends in 849 where the mark is
    // set and in 856 where it is cleared.
    EXPECT_THAT(recorder->audits,
                ElementsAre(kPc1 + "|ICU(4294979849;pc-1)|success", kPc2 + "|ICU(4294979849;pc-2)|failure",
                            kPcLab + "|ICU(4294979849;a\\;b\\#c\\\\d)|success",
                            kPc1 + "|ICU(4294979856;pc-1)|success",
                            kPcLab + "|ICU(4294979856;a\\;b\\#c\\\\d)|failure"));
    EXPECT_TRUE(recorder->dropped.empty());
}

// Reading the absent settings throws out of the whole call, so the caller gets no per-item
// results. Nothing is recorded for the second computer, which shows that the request ended at the
// first.
TEST_F(DeviceConfigFacadeTest, AMasterMarkWithoutSettingsEndsTheRequest)
{
    Enrol(kPc1, "pc-1");
    EXPECT_THAT(
        [&] {
            SetMaster({kPc1, kPcLab}, true, boost::none);
        },
        testing::ThrowsMessage<std::logic_error>(
            "Attempted to access the value of an uninitialized optional object."));
    EXPECT_FALSE(Device(kPc1).is_master());
    // The first computer's entry was open when the request ended.
    EXPECT_THAT(recorder->audits, ElementsAre(kPc1 + "|ICU(4294979849;pc-1)|failure"));
}

// Each answer is checked for three effects: the value kept on the ticket, the text identifier in
// the audit entry, and whether a session is dropped. Only NO_CLONING_SET_HW_UNRELIABLE drops one.
TEST_F(DeviceConfigFacadeTest, EachCloningAnswerIsStoredAndAuditedWithItsTextIdentifier)
{
    const struct
    {
        CloningTicketAnswer answer;
        const char* text;
        // A master-image answer is kept as IS_MASTER.
        CloningTicketAnswer stored;
        bool unreliable;
    } cases[] = {
        {Answers::SET_MASTER_WITH_HW_COLLISION_CREATE_NEW, "508906757892867989", Answers::IS_MASTER, false},
        {Answers::SET_MASTER_WITH_HW_COLLISION_RECOVER, "508906757892867990", Answers::IS_MASTER, false},
        {Answers::CLONING_PERFORMED_CREATE_COMPUTER, "508906757892867991",
         Answers::CLONING_PERFORMED_CREATE_COMPUTER, false},
        {Answers::NO_CLONING_SET_HW_UNRELIABLE, "508906757892867992", Answers::NO_CLONING_SET_HW_UNRELIABLE,
         true},
        {Answers::NO_CLONING_REMAP_HW, "508906757892867993", Answers::NO_CLONING_REMAP_HW, false},
        {Answers::IS_MASTER, "508906757892868304", Answers::IS_MASTER, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.answer);
        // Every case enrols the same computer again and needs an empty database for it, with a
        // ticket of its own.
        Database().Reset();
        recorder->Clear();
        const std::string hardware = Enrol(kPc1, "pc-1");
        const std::string ticket =
            Database().Devices()->AddCloningValidationQuestion(kPc1, hardware, "pc-1-clone");
        ComputerMasterSettings settings;
        settings.set_is_master(true);

        // Built by hand because TicketRequest returns a request that is already read-only, while
        // the master settings have to go in before that.
        auto request = std::make_shared<CStoreCloningAnswerRequest>();
        request->SetTicketUuids(Uuids({ticket}));
        request->SetAnswer(c.answer);
        request->GetMasterSettings() = settings;
        request->SetReadOnly();
        EXPECT_THAT(Outcomes(facade->StoreCloningAnswer(request)), ElementsAre(Outcome(ticket, kNoError)));

        EXPECT_EQ(AnswerOf(ticket), c.stored);
        // The table holds the identifiers without the leading #, which is added here as it appears
        // in the audit text.
        EXPECT_THAT(recorder->audits, ElementsAre(kPc1 + "|ICU(4294979858;pc-1;#" + c.text + ")|success"));
        EXPECT_EQ(recorder->dropped,
                  c.unreliable ? std::vector<std::string>{kPc1} : std::vector<std::string>{});
    }
}

// The unknown ticket stands between two good ones to show that it stops neither. It gets the same
// id as an answer refused for lack of rights, so the audit entry tells them apart: a refused
// ticket still has its target and computer name.
TEST_F(DeviceConfigFacadeTest, CloningAnswersReportRefusalsAndMissingTicketsPerItem)
{
    const std::string hardware = Enrol(kPc1, "pc-1");
    const std::string first = Database().Devices()->AddCloningValidationQuestion(kPc1, hardware, "one");
    const std::string second = Database().Devices()->AddCloningValidationQuestion(kPc1, hardware, "two");
    const std::string missing = UuidText(77);

    EXPECT_THAT(
        Outcomes(facade->StoreCloningAnswer(
            TicketRequest({first, missing, second}, Answers::CLONING_PERFORMED_CREATE_COMPUTER))),
        ElementsAre(Outcome(first, kNoError), Outcome(missing, kAnswerDenied), Outcome(second, kNoError)));
    EXPECT_EQ(AnswerOf(first), Answers::CLONING_PERFORMED_CREATE_COMPUTER);
    EXPECT_EQ(AnswerOf(second), Answers::CLONING_PERFORMED_CREATE_COMPUTER);
    // A ticket the storage does not hold is audited without target or name.
    EXPECT_THAT(recorder->audits, ElementsAre(kPc1 + "|ICU(4294979858;pc-1;#508906757892867991)|success",
                                              "-|ICU(4294979858;;#508906757892867991)|failure",
                                              kPc1 + "|ICU(4294979858;pc-1;#508906757892867991)|success"));

    // Emptied so that the last check sees the reader's attempt alone. The answer stored by the
    // writer must survive it.
    recorder->Clear();
    ActAs(kReader);
    EXPECT_THAT(Outcomes(facade->StoreCloningAnswer(TicketRequest({first}, Answers::NO_CLONING_REMAP_HW))),
                ElementsAre(Outcome(first, kAnswerDenied)));
    EXPECT_EQ(AnswerOf(first), Answers::CLONING_PERFORMED_CREATE_COMPUTER);
    EXPECT_THAT(recorder->audits, ElementsAre(kPc1 + "|ICU(4294979858;pc-1;#508906757892867993)|failure"));
}

// The value 6 has no text identifier, so the lookup throws and ends the request. It does so before
// an audit entry is opened: the list stays empty, whereas a master mark without settings leaves a
// failure entry. The ticket stays unanswered.
TEST_F(DeviceConfigFacadeTest, AnAnswerWithoutTextEndsTheRequest)
{
    const std::string hardware = Enrol(kPc1, "pc-1");
    const std::string ticket = Database().Devices()->AddCloningValidationQuestion(kPc1, hardware, "one");
    EXPECT_THAT([&]
                { facade->StoreCloningAnswer(TicketRequest({ticket}, static_cast<CloningTicketAnswer>(6))); },
                testing::ThrowsMessage<std::out_of_range>("bimap<>: invalid key"));
    EXPECT_EQ(AnswerOf(ticket), -1);
    EXPECT_TRUE(recorder->audits.empty());
}

TEST_F(DeviceConfigFacadeTest, TicketsAreRemovedPerItemWithOneFailingAmongThem)
{
    const std::string hardware = Enrol(kPc1, "pc-1");
    const std::string first = Database().Devices()->AddCloningValidationQuestion(kPc1, hardware, "one");
    const std::string kept = Database().Devices()->AddCloningValidationQuestion(kPc1, hardware, "kept");
    const std::string last = Database().Devices()->AddCloningValidationQuestion(kPc1, hardware, "last");
    // Refuses only the middle ticket, so the result shows both that the failure stays with its
    // item and that the one after it is still removed. The guard drops its trigger at the end of
    // the test.
    const CRefusedRemoval refused(Database(), "OLD.TargetComputerName = 'kept'");
    EXPECT_THAT(Outcomes(facade->RemoveCloningTickets(TicketRequest({first, kept, last}))),
                ElementsAre(Outcome(first, kNoError), Outcome(kept, kFailed), Outcome(last, kNoError)));
    EXPECT_EQ(Database().Rows("SELECT TargetComputerName FROM tblf_computercloningtickets_status"), "kept");
    EXPECT_TRUE(recorder->audits.empty());
}

// With a limit of 5 days, two tickets are 10 days old and one is new. Automatic answering takes
// the old unanswered one and leaves the answer already given. Clean-up then removes both old
// tickets, answered or not, and only the recent one remains.
TEST_F(DeviceConfigFacadeTest, AutomaticHandlingTakesOnlyTicketsOlderThanTheDays)
{
    const std::string hardware = Enrol(kPc1, "pc-1");
    const std::string old = Database().Devices()->AddCloningValidationQuestion(kPc1, hardware, "old");
    const std::string answered =
        Database().Devices()->AddCloningValidationQuestion(kPc1, hardware, "answered");
    const std::string recent = Database().Devices()->AddCloningValidationQuestion(kPc1, hardware, "recent");
    Database().Devices()->ResolveCloningValidationAnswer(kWriter, answered, Answers::NO_CLONING_REMAP_HW,
                                                         ComputerMasterSettings(), [](const auto&) {});
    // Runs after all tickets exist, because it changes the stored times of the rows present at
    // that moment.
    AgeTickets(10, "TargetComputerName <> 'recent'");

    facade->AutoAnswerCloningTickets(5, Answers::CLONING_PERFORMED_CREATE_COMPUTER);
    EXPECT_EQ(AnswerOf(old), Answers::CLONING_PERFORMED_CREATE_COMPUTER);
    EXPECT_EQ(AnswerOf(answered), Answers::NO_CLONING_REMAP_HW);
    EXPECT_EQ(AnswerOf(recent), -1);

    facade->AutoCleanUpCloningTickets(5);
    EXPECT_EQ(Database().Rows("SELECT TargetComputerName FROM tblf_computercloningtickets_status"), "recent");
}

// Provides 250 tickets, all 10 days old and so past the limit of 5 used in the tests. At 100 a
// batch that makes two full batches and one of 50.
class DeviceConfigFacadeBatchTest : public DeviceConfigFacadeTest
{
protected:
    void SetUp() override
    {
        DeviceConfigFacadeTest::SetUp();
        const std::string hardware = Enrol(kPc1, "pc-1");
        for (int i = 0; i < 250; ++i)
        {
            Database().Devices()->AddCloningValidationQuestion(kPc1, hardware, "clone-" + std::to_string(i));
        }
        AgeTickets(10);
    }
};

// The first two batches are full and the run goes on; the third holds the last 50. Stopping after
// one batch would leave 150 rows.
TEST_F(DeviceConfigFacadeBatchTest, CleanUpGoesOnWhileBatchesAreFull)
{
    facade->AutoCleanUpCloningTickets(5);
    EXPECT_EQ(TicketCount(), "0");
}

// Three batches of 100 failures make 300 log lines, more than the 250 tickets that exist. A failed
// ticket stays in place and is picked up again, so without a limit on failing batches the run
// would never end.
TEST_F(DeviceConfigFacadeBatchTest, AutomaticHandlingGivesUpAfterThreeBatchesWithFailures)
{
    // Every answer is refused to the reader; every removal fails in the database.
    ActAs(kReader);
    facade->AutoAnswerCloningTickets(5, Answers::CLONING_PERFORMED_CREATE_COMPUTER);
    EXPECT_EQ(log.Count("Failed auto-answer of cloning ticket: "), 300);
    // The id in this text is kAnswerDenied, which confirms that missing rights caused the
    // failures.
    EXPECT_EQ(log.Count("with err: type: STR_RES_ID res_id: 4294980354"), 300);

    // Fails every removal whatever the row holds, so no batch can make progress.
    Database().Execute(
        "CREATE TRIGGER facade_test_no_removal BEFORE DELETE ON tblf_computercloningtickets_status FOR EACH "
        "ROW "
        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'removal refused'");
    // A local guard drops the trigger however the test is left, by exception too. It needs no
    // pointer to the fixture because Database() is static.
    struct CDropTrigger
    {
        ~CDropTrigger() { Database().Execute("DROP TRIGGER IF EXISTS facade_test_no_removal"); }
    } dropTrigger;
    facade->AutoCleanUpCloningTickets(5);
    // Clean-up logs its failures under a different text, so the 300 answer failures captured
    // earlier are not counted in.
    EXPECT_EQ(log.Count("Failed auto-cleanup of cloning ticket: "), 300);
    EXPECT_EQ(TicketCount(), "250");
}

}  // namespace
}  // namespace Brix::Testing
