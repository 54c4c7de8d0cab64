// Enrolments of computers that present the credential of a known device from
// other hardware: cloning tickets and their answers, clones of master images
// that become new computers, and the identity recovery of existing ones.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "DataDefinition/Authentication/computer_master_settings_proto.pb.h"
#include "Services/Authentication/cloning_validation.pb.h"
#include "database/security/CredentialStorage.h"
#include "database/security/DeviceStorage.h"
#include "infrastructure/utilities/base64/Base64.h"
#include "security/authentication/tests/DeviceEnrollmentHarness.h"

namespace Brix::Testing::Enrollment
{
namespace
{

using Brix::Common::DataDefinition::Authentication::ComputerMasterSettings;
using Brix::Common::DataDefinition::Authentication::HardwareCollisionHandling;
using Brix::Common::Services::Authentication::AgentFingerprint;
using Brix::Common::Services::Authentication::CloningValidation;
using Brix::Common::Services::Authentication::ResultType;

// Gives a reference into the response, so the response must outlive its use. An answer without a
// failure part reads as protobuf's default message, so the helpers built on this return empty text
// instead of failing.
const auto& Failure(const RPCEnrollmentResponse& response)
{
    return response.failure_response().enrollment_result().device_failure_result();
}

std::string TicketOf(const RPCEnrollmentResponse& response)
{
    return Failure(response).clonning_validation().uuid().uuid();
}

std::string NewDeviceOf(const RPCEnrollmentResponse& response)
{
    return Failure(response).new_device_uuid().uuid();
}

const Credential& CredentialOf(const RPCEnrollmentResponse& response)
{
    return response.success_response().enrollment_result().credential();
}

// An answer without a success part yields the enum's default value, so the callers assert SUCCESS
// before they trust this status.
DeviceEnrollmentSuccessContext::DeviceFingerprintStatus StatusOf(const RPCEnrollmentResponse& response)
{
    return response.success_response()
        .enrollment_result()
        .device_result_context()
        .hardware_fingerprint_status();
}

/// Enrolments of computers that present the credential of a device stored
/// for other hardware; the devices are stored directly with a new shared
/// password each.
class CloningTest : public DeviceEnrollmentTest
{
protected:
    // Goes past the enrolment handler: the storage generates a credential for the device's uuid,
    // and what it returns is handed to AddDevice together with the fingerprint. The returned
    // credential is the one GenerateCredentials filled in, ready to be presented later by the
    // device or by a clone of it.
    Credential EnrolDevice(const std::string& computer, const DeviceFingerprint& fingerprint)
    {
        Brix::Common::Services::Authentication::EntityIdentification entity;
        entity.set_type(Brix::Common::Services::Authentication::DEVICE);
        entity.mutable_uuid()->set_uuid(computer);
        Credential credential;
        const auto stored = Database().Credentials()->GenerateCredentials(entity, credential);
        DeviceEntity device;
        device.mutable_uuid()->set_uuid(computer);
        Hardware hardware;
        Database().Devices()->AddDevice(device, hardware, fingerprint, {}, stored);
        return credential;
    }

    /// The device's enrolment from the fingerprint's hardware, naming the
    /// ticket when one is given, under the enrolment id when one is given; everything posted has reached the
    /// recorder when it returns.
    RPCEnrollmentResponse Enrol(const std::string& device, const Credential& credential,
                                const DeviceFingerprint& fingerprint, const std::string& ticket = {},
                                const AgentFingerprint& agent = {}, const std::string& enrollmentId = {})
    {
        RPCEnrollmentRequest request = Request(device, fingerprint, credential, enrollmentId);
        auto& deviceRequest = *request.mutable_request()->mutable_device_request();
        *deviceRequest.mutable_agent_fingerprint() = agent;
        // The field stays absent when no ticket is given, so the handler sees a request that names
        // no ticket rather than one with an empty uuid.
        if (!ticket.empty())
            deviceRequest.mutable_clonning_validation()->mutable_uuid()->set_uuid(ticket);
        const RPCEnrollmentResponse response = DeviceEnrollmentTest::Enrol(request);
        Drain();
        return response;
    }

    // Uses EXPECT because a gtest ASSERT cannot stand in a function that returns a value. When the
    // ticket is missing, the failure is reported with its uuid and the caller goes on with
    // whatever the lookup left in the message.
    CloningValidation StoredTicket(const std::string& uuid)
    {
        CloningValidation ticket;
        EXPECT_TRUE(Database().Devices()->GetValidation(uuid, ticket)) << uuid;
        return ticket;
    }
    /// Gives the stored ticket an answer.
    void AnswerTicket(const std::string& uuid, int answer)
    {
        // The stored ticket is read first and written back whole, so its device, hardware and
        // target name go back unchanged beside the new answer.
        CloningValidation ticket = StoredTicket(uuid);
        // The cast lets the test tables give the answer as a plain number.
        ticket.set_answer(
            static_cast<Brix::Common::DataDefinition::Authentication::CloningTicketAnswer>(answer));
        Database().Devices()->UpdateValidation(ticket);
    }
    /// The hardware the fingerprint is recognised as; empty when none.
    std::string HardwareOf(const DeviceFingerprint& fingerprint)
    {
        // Asks the storage's own recognition, so a test can compare the result with the hw_uuid of
        // a stored device and tell which hardware the device sits on.
        Hardware hardware;
        return Database().Devices()->FindHardware(fingerprint, hardware) ? hardware.uuid().uuid()
                                                                         : std::string();
    }
    std::string Rows(const std::string& sql) { return Database().Rows(sql); }

    /// The recorded events of the log type.
    std::vector<std::shared_ptr<const Brix::Common::Message::Logs::CEventLogReceived>> Events(
        std::int32_t logType)
    {
        // Collects over all that the recorder has seen, in its order. The shared pointers keep the
        // events alive for the caller.
        std::vector<std::shared_ptr<const Brix::Common::Message::Logs::CEventLogReceived>> found;
        for (const auto& event : recorder->Events())
            if (event->GetSymbolType() == logType)
                found.push_back(event);
        return found;
    }
};

/// The computer of pc-2, cloned onto other hardware under the name copy.
class ClonedDeviceTest : public CloningTest
{
protected:
    // The base fixture is set up first because EnrolDevice needs its database. The hardware of
    // pc-2 is remembered here so that the tests can tell later whether the device was moved.
    void SetUp() override
    {
        CloningTest::SetUp();
        credential = EnrolDevice(kPc2, Machine("pc-2"));
        originalHardware = StoredDevice(kPc2).hw_uuid().uuid();
    }

    /// Opens the ticket with the clone's first enrolment.
    std::string OpenTicket()
    {
        const RPCEnrollmentResponse response = Enrol(kPc2, credential, Machine("copy"));
        // A non-fatal check: if the enrolment is not suspended, the failure is reported and the
        // caller gets whatever ticket the answer holds, which may be empty.
        EXPECT_EQ(Failure(response).error_type(), DeviceEnrollmentFailureResult::DEVICE_CREATION_SUSPENDED);
        return TicketOf(response);
    }

    // What pc-2 was given when it was stored. The clone presents the same credential, so the
    // hardware is what sets the two apart.
    Credential credential;
    std::string originalHardware;
};

// Follows one ticket through two enrolments. The first presents pc-2's uuid and credential from
// the hardware of copy and is suspended with a new ticket; the second names that ticket before
// anyone has answered it and is suspended again under the same id.
TEST_F(ClonedDeviceTest, TheFirstEnrolmentOpensATicketThatKeepsTheEnrolmentSuspendedUntilAnswered)
{
    const RPCEnrollmentResponse first = Enrol(kPc2, credential, Machine("copy"));
    ASSERT_EQ(first.result_type(), ResultType::FAILURE);
    EXPECT_EQ(Failure(first).error_type(), DeviceEnrollmentFailureResult::DEVICE_CREATION_SUSPENDED);
    EXPECT_EQ(first.failure_response().enrollment_result().error_description(),
              "Device creation suspended: Administrator's confirmation about detected cloning required.");
    const std::string ticketId = TicketOf(first);
    const CloningValidation ticket = StoredTicket(ticketId);
    // A ticket without an answer is the open state; has_answer is what AnswerTicket changes in the
    // tests that go on from here.
    EXPECT_FALSE(ticket.has_answer());
    EXPECT_EQ(ticket.device_uuid().uuid(), kPc2);
    // The ticket points to the hardware that the clone is recognised as, not to the one pc-2 is
    // stored on, although its device uuid is that of pc-2.
    EXPECT_EQ(ticket.hardware_uuid().uuid(), HardwareOf(Machine("copy")));
    EXPECT_NE(ticket.hardware_uuid().uuid(), originalHardware);
    EXPECT_EQ(ticket.target_device_name(), "copy");

    const auto events = Events(kCloningTicketCreatedLog);
    // Fatal, because the lines below read events[0].
    ASSERT_EQ(events.size(), 1u);
    const auto& symbols = *events[0]->GetSymbolContainer();
    EXPECT_EQ(symbols.GetUuid(4353).uuid(), ticketId);
    EXPECT_EQ(symbols.GetUuid(4354).uuid(), kPc2);
    EXPECT_EQ(symbols.GetString(4355), "pc-2");
    EXPECT_EQ(symbols.GetString(4356), "copy");

    // Renamed meanwhile and still unanswered: the same ticket follows the
    // name, and nothing else is opened or published.
    DeviceFingerprint renamed = Machine("copy");
    // Just the name changes. The machine data stays that of copy, so the clone is still the one
    // the ticket was opened for.
    renamed.set_fqdn("copy.lab");
    const RPCEnrollmentResponse again = Enrol(kPc2, credential, renamed, ticketId);
    EXPECT_EQ(Failure(again).error_type(), DeviceEnrollmentFailureResult::DEVICE_CREATION_SUSPENDED);
    EXPECT_EQ(TicketOf(again), ticketId);
    EXPECT_EQ(StoredTicket(ticketId).target_device_name(), "copy.lab");
    // Rows returns text, hence the comparison with "1". Together with the event count below it
    // shows that the second enrolment reused the ticket.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tblf_computercloningtickets_status"), "1");
    EXPECT_EQ(Events(kCloningTicketCreatedLog).size(), 1u);
    // A suspended enrolment leaves the original where it was: pc-2 must not move to the clone's
    // hardware before somebody has decided.
    EXPECT_EQ(StoredDevice(kPc2).hw_uuid().uuid(), originalHardware);
}

// Each case runs the whole cycle on a fresh database: store pc-2, open a ticket from copy, answer
// it, enrol again naming it. For example, answer 3 without a salt is refused with
// INVALID_DEVICE_HARDWARE_SALT and the ticket stays, while the same answer with a salted
// fingerprint moves pc-2 and uses the ticket up.
TEST_F(ClonedDeviceTest, TheAnswerOfTheTicketDecidesTheNextEnrolmentThatNamesIt)
{
    // The outcomes also differ in the ticket's fate. SaltRequired keeps it with its answer,
    // NoResult keeps it without one, and the two moves and the new computer remove it.
    enum class Outcome
    {
        SaltRequired,
        MovedToSaltedHardware,
        MovedToNewHardware,
        NewComputerPending,
        NoResult,
    };
    struct Case
    {
        const char* name;
        // Numeric value of a CloningTicketAnswer, cast in AnswerTicket. Zero is a real answer
        // here, not a sign that none was given.
        int answer;
        bool salted;
        Outcome outcome;
    };
    const std::vector<Case> cases = {
        {"not a clone, hardware unreliable, no salt", 3, false, Outcome::SaltRequired},
        {"not a clone, hardware unreliable, salted", 3, true, Outcome::MovedToSaltedHardware},
        {"not a clone, hardware remapped", 4, false, Outcome::MovedToNewHardware},
        {"a clone, new computer", 2, false, Outcome::NewComputerPending},
        {"master image answer for a device that is none", 5, false, Outcome::NoResult},
        {"master image with new computers for a device that is none", 0, false, Outcome::NoResult},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The reset also removes what SetUp stored, so the device, its credential and its hardware
        // uuid must be taken anew; the values from SetUp would belong to rows that are gone.
        Database().Reset();
        credential = EnrolDevice(kPc2, Machine("pc-2"));
        originalHardware = StoredDevice(kPc2).hw_uuid().uuid();
        const std::string ticketId = OpenTicket();
        AnswerTicket(ticketId, c.answer);
        // Counted after the ticket was opened and before it is used, so the check below measures
        // the answered enrolment alone and not earlier cases of the loop.
        const std::size_t announced = recorder->NewComputers().size();

        // The same variable is used for the hardware lookup below, because a salted fingerprint
        // has to be looked up with its salt.
        const DeviceFingerprint clone = c.salted ? WithSalt(Machine("copy"), "salt") : Machine("copy");
        const RPCEnrollmentResponse response = Enrol(kPc2, credential, clone, ticketId);

        CloningValidation ticket;
        // Read directly and not through StoredTicket, which would report a failure in the cases
        // where the ticket has to be gone.
        const bool ticketKept = Database().Devices()->GetValidation(ticketId, ticket);
        switch (c.outcome)
        {
            case Outcome::SaltRequired:
                EXPECT_EQ(Failure(response).error_type(),
                          DeviceEnrollmentFailureResult::INVALID_DEVICE_HARDWARE_SALT);
                EXPECT_EQ(TicketOf(response), ticketId);
                EXPECT_TRUE(NewDeviceOf(response).empty());
                // The answer must survive the refusal, because the decision has been made and just
                // the salt is lacking. The next row shows a salted enrolment under the same
                // answer.
                EXPECT_TRUE(ticketKept && ticket.has_answer());
                break;
            case Outcome::MovedToSaltedHardware:
            case Outcome::MovedToNewHardware:
            {
                // Fatal for the whole test, not just for this case: the remaining rows are skipped
                // when it fails.
                ASSERT_EQ(response.result_type(), ResultType::SUCCESS);
                EXPECT_EQ(StatusOf(response), DeviceEnrollmentSuccessContext::OK);
                // The move changes the hardware behind pc-2 but not its identity, so the
                // credential it already had is handed back.
                EXPECT_EQ(CredentialOf(response).SerializeAsString(), credential.SerializeAsString());
                const std::string moved = StoredDevice(kPc2).hw_uuid().uuid();
                EXPECT_NE(moved, originalHardware);
                // The first check shows that pc-2 left its old hardware, this one that it arrived
                // on the hardware of the fingerprint just sent.
                EXPECT_EQ(moved, HardwareOf(clone));
                EXPECT_FALSE(ticketKept);
                break;
            }
            case Outcome::NewComputerPending:
            {
                EXPECT_EQ(Failure(response).error_type(),
                          DeviceEnrollmentFailureResult::DEVICE_REGISTRATION_PENDING);
                const std::string newDevice = NewDeviceOf(response);
                // A uuid in text form has 36 characters: 32 hexadecimal digits and 4 hyphens. The
                // value itself is generated, so its length and its difference from pc-2 are what
                // can be checked.
                EXPECT_EQ(newDevice.size(), 36u);
                EXPECT_NE(newDevice, kPc2);
                const auto computers = recorder->NewComputers();
                // Fatal, because back() on an empty list would be undefined. For example, with 1
                // computer announced before, 2 are expected now.
                ASSERT_EQ(computers.size(), announced + 1);
                EXPECT_EQ(computers.back()->GetComputerUuid().uuid(), newDevice);
                // The announced name is the agent's host name, not copy, the name in the
                // fingerprint.
                EXPECT_EQ(computers.back()->GetComputerName(), kAgentHost);
                EXPECT_FALSE(ticketKept);
                // Here the clone becomes somebody else, so the original keeps its hardware, unlike
                // in the two cases above.
                EXPECT_EQ(StoredDevice(kPc2).hw_uuid().uuid(), originalHardware);
                break;
            }
            case Outcome::NoResult:
                // Neither a success nor a failure is filled in; the result type stays at its
                // unspecified value.
                EXPECT_EQ(response.result_type(), ResultType::RESULT_UNSPECIFIED);
                EXPECT_FALSE(response.has_failure_response());
                EXPECT_FALSE(response.has_success_response());
                ASSERT_TRUE(ticketKept);
                // AnswerTicket had set an answer, so its absence means that the enrolment took it
                // back and left the ticket open again.
                EXPECT_FALSE(ticket.has_answer());
                EXPECT_EQ(StoredDevice(kPc2).hw_uuid().uuid(), originalHardware);
                break;
        }
        // Moving pc-2 or registering a new computer by a ticket does not count as recovering an
        // identity, so no such event may appear in any case.
        EXPECT_EQ(Events(kIdentityRecoveredLog).size(), 0u);
    }
}

// Builds the smallest settings of a master image: the flag and what to do with a clone. Groups,
// patterns and delays are added by the tests that need them.
ComputerMasterSettings MasterSettings(HardwareCollisionHandling handling)
{
    ComputerMasterSettings settings;
    settings.set_is_master(true);
    settings.set_hardware_collision_handling(handling);
    return settings;
}

// With an empty group the field is left unset, which is how the tests express a pattern that
// matches but names no group.
void AddPattern(ComputerMasterSettings& settings, const std::string& pattern, const std::string& group)
{
    auto& added = *settings.add_clone_naming_pattens();
    added.set_computer_clone_naming_pattern(pattern);
    if (!group.empty())
        added.mutable_monitored_static_group_uuid()->set_uuid(group);
}

/// pc-1 is a master image; its clones present its credential from
/// hardware of their own.
class MasterImageCloneTest : public CloningTest
{
protected:
    // Stores pc-1 as an ordinary device first, since the marking refers to it by uuid. Tests call
    // this once their settings are complete, and again after a database reset.
    void UseMasterImage(const ComputerMasterSettings& settings)
    {
        master = EnrolDevice(kPc1, Machine("pc-1"));
        Database().Devices()->MarkDeviceAsMasterImage(kWriter, kPc1, settings);
    }

    /// The announced computer of a pending answer and the static group its
    /// token names.
    std::string AnnouncedGroup(const RPCEnrollmentResponse& response)
    {
        // Call it once for each answer, right after the enrolment: it reads the newest
        // announcement and then moves the mark in announced up to the present count.
        EXPECT_EQ(Failure(response).error_type(), DeviceEnrollmentFailureResult::DEVICE_REGISTRATION_PENDING);
        const auto computers = recorder->NewComputers();
        // No growth since the last call means that this answer announced nothing. The returned
        // text equals no group, so the caller's comparison fails with a readable reason.
        if (computers.size() <= announced)
            return "(nothing announced)";
        announced = computers.size();
        EXPECT_EQ(computers.back()->GetComputerUuid().uuid(), NewDeviceOf(response));
        // The length tells the two kinds of token apart. The 11 characters of "agent-token" come
        // back as they are, while a Base64 token is longer than 36 and is decoded, its first 36
        // characters being the group's uuid.
        const auto& token = computers.back()->GetInitialStaticGroupToken();
        if (!token)
            return "(no token)";
        // A token carries the group's uuid text ahead of its nonce and MAC;
        // the agent's own text is passed on as it is.
        return token->size() > 36 ? Brix::Common::Library::DecodeBase64(*token).substr(0, 36) : *token;
    }

    // The credential that each clone presents together with the uuid of pc-1. It is empty until
    // UseMasterImage has run.
    Credential master;
    /// How many computers were announced so far.
    std::size_t announced = 0;
};

// Shows the order in which the group is chosen: the group of a matching pattern, then the
// monitored group of the settings, then the text the agent brought, and last the top group. In
// every case the clone gets an id of its own and pc-1 stays untouched.
TEST_F(MasterImageCloneTest, ACloneBecomesANewComputerInTheGroupOfItsPatternSettingsAgentOrTheTop)
{
    struct Case
    {
        const char* name;
        // An empty string in this and the next three fields means that the value is not given.
        std::string pattern;
        std::string patternGroup;
        std::string monitoredGroup;
        std::string agentGroup;
        std::string expected;
    };
    // The clone is called clone-7. It fits "clone-{n}", so the first row ends in kLab; it does not
    // fit "other-#", so the second row ignores that pattern's kLab and falls back to kElsewhere.
    const std::vector<Case> cases = {
        {"matching pattern with a group wins over the agent's", "clone-{n}", kLab, kElsewhere, "agent-token",
         kLab},
        {"pattern that does not match: the settings' group", "other-#", kLab, kElsewhere, "agent-token",
         kElsewhere},
        {"matching pattern without group: the settings' group", "clone-{n}", "", kElsewhere, "agent-token",
         kElsewhere},
        {"no group in the settings: the agent's text as it is", "", "", "", "agent-token", "agent-token"},
        {"nothing named: the top group", "", "", "", "", kRoot},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Database().Reset();
        ComputerMasterSettings settings = MasterSettings(HardwareCollisionHandling::NEW_COMPUTER);
        if (!c.pattern.empty())
            AddPattern(settings, c.pattern, c.patternGroup);
        if (!c.monitoredGroup.empty())
            settings.mutable_monitored_static_group_uuid()->set_uuid(c.monitoredGroup);
        UseMasterImage(settings);
        AgentFingerprint agent;
        agent.set_initial_static_group(c.agentGroup);

        const RPCEnrollmentResponse response = Enrol(kPc1, master, Machine("clone-7"), {}, agent);

        EXPECT_EQ(AnnouncedGroup(response), c.expected);
        EXPECT_NE(NewDeviceOf(response), kPc1);
        // The settings of the master image already decide what becomes of a clone, so no ticket is
        // opened for an administrator.
        EXPECT_EQ(Rows("SELECT COUNT(*) FROM tblf_computercloningtickets_status"), "0");
        // The one row is pc-1. The new computer has been announced but is not stored as a device
        // by this enrolment.
        EXPECT_EQ(Rows("SELECT COUNT(*) FROM tbl_authentication_device"), "1");
        EXPECT_EQ(StoredDevice(kPc1).hw_uuid().uuid(), HardwareOf(Machine("pc-1")));
    }
}

// With the delayed fingerprint setting, a clone that reports an enrolment reset is first told to
// come back. A changed fingerprint ends the wait early, before the time itself has run out.
TEST_F(MasterImageCloneTest, ACloneWaitingForItsCustomizationIsRegisteredOnceItsFingerprintChanges)
{
    ComputerMasterSettings settings = MasterSettings(HardwareCollisionHandling::NEW_COMPUTER);
    settings.set_delayed_hardware_fingerprint(true);
    AddPattern(settings, "clone-{n}", kLab);
    UseMasterImage(settings);
    AgentFingerprint reset;
    reset.set_enrollment_reset(true);

    const RPCEnrollmentResponse first = Enrol(kPc1, master, Machine("clone-2"), {}, reset, "enrolment-2");
    EXPECT_EQ(Failure(first).error_type(), DeviceEnrollmentFailureResult::TEMPORARILY_UNAVAILABLE);
    // Announcing now would register the clone under a fingerprint that its customisation is about
    // to change.
    EXPECT_TRUE(recorder->NewComputers().empty());

    // Well within the wait, but with the serial number the customisation
    // gave it.
    now += std::chrono::seconds(10);
    // Sent under the same enrolment id as before, so this also shows that the earlier
    // TEMPORARILY_UNAVAILABLE is not simply repeated. The name is still clone-2, which is why the
    // pattern's group applies.
    const RPCEnrollmentResponse changed =
        Enrol(kPc1, master, WithSerial(Machine("clone-2"), "customised"), {}, reset, "enrolment-2");
    EXPECT_EQ(AnnouncedGroup(changed), kLab);
}

/// pc-2 in Lab and pc-3 in Elsewhere are enrolled on hardware of their own;
/// pc-1 is a master image whose clones recover an identity in Lab.
class IdentityRecoveryTest : public MasterImageCloneTest
{
protected:
    // Leaves pc-1 out on purpose: its settings differ from test to test, so each test stores it
    // through UseMasterImage.
    void SetUp() override
    {
        MasterImageCloneTest::SetUp();
        target = EnrolDevice(kPc2, Machine("pc-2"));
        EnrolDevice(kPc3, Machine("pc-3"));
        targetHardware = StoredDevice(kPc2).hw_uuid().uuid();
    }

    // The flag decides what a clone is matched by: false compares its hardware, true switches that
    // off and compares its name. Either way Lab limits the devices that can be recovered and is
    // also the group of a clone that ends up as a new computer.
    ComputerMasterSettings Recovering(bool byName)
    {
        ComputerMasterSettings settings = MasterSettings(HardwareCollisionHandling::RECOVER_COMPUTER);
        settings.mutable_monitored_static_group_uuid()->set_uuid(kLab);
        settings.set_disable_clone_hardware_detection(byName);
        return settings;
    }

    /// The clone took over pc-2: its stored credential, the master image
    /// recorded on it, and the recovery event.
    void ExpectRecoveredTarget(const RPCEnrollmentResponse& response)
    {
        // In a helper, a fatal check leaves just the helper; the calling test still runs its
        // remaining checks.
        ASSERT_EQ(response.result_type(), ResultType::SUCCESS);
        EXPECT_EQ(StatusOf(response), DeviceEnrollmentSuccessContext::OK);
        EXPECT_EQ(CredentialOf(response).SerializeAsString(), target.SerializeAsString());
        // Guards the comparison above: were the two stored credentials alike, it could not tell
        // whether the clone got that of pc-2 or was handed back the one it came with.
        EXPECT_NE(CredentialOf(response).authenticators(0).value(), master.authenticators(0).value());
        EXPECT_EQ(StoredDevice(kPc2).master_uuid().uuid(), kPc1);
        const auto events = Events(kIdentityRecoveredLog);
        ASSERT_EQ(events.size(), 1u);
        const auto& symbols = *events[0]->GetSymbolContainer();
        EXPECT_EQ(symbols.GetUuid(4341).uuid(), kPc1);
        EXPECT_EQ(symbols.GetString(4342), "pc-1");
        EXPECT_EQ(symbols.GetUuid(4343).uuid(), kPc2);
        EXPECT_EQ(symbols.GetString(4344), "pc-2");
        EXPECT_TRUE(symbols.GetBool(4345));
        EXPECT_TRUE(recorder->NewComputers().empty());
    }

    Credential target;
    std::string targetHardware;
};

// The clone presents the uuid and credential of pc-1 from the hardware that pc-2 is stored on.
// That hardware leads to pc-2, a device of Lab, so the clone is answered as pc-2.
TEST_F(IdentityRecoveryTest, ByHardwareACloneOnTheHardwareOfADeviceOfTheGroupBecomesThatDevice)
{
    UseMasterImage(Recovering(false));

    const RPCEnrollmentResponse response = Enrol(kPc1, master, Machine("pc-2"));

    ExpectRecoveredTarget(response);
    EXPECT_EQ(StoredDevice(kPc2).hw_uuid().uuid(), targetHardware);
    // The master image must stay on its own hardware, or its next enrolment would itself look like
    // that of a clone.
    EXPECT_EQ(StoredDevice(kPc1).hw_uuid().uuid(), HardwareOf(Machine("pc-1")));
}

TEST_F(IdentityRecoveryTest, ByHardwareACloneWithoutADeviceOfTheGroupOnItsHardwareBecomesANewComputer)
{
    UseMasterImage(Recovering(false));

    // pc-3 runs on that hardware, but outside Lab; the other hardware is new.
    for (const char* hardware : {"pc-3", "fresh"})
    {
        SCOPED_TRACE(hardware);
        const RPCEnrollmentResponse response = Enrol(kPc1, master, Machine(hardware));
        // Both clones land in Lab, the monitored group of the settings, even the one on the
        // hardware of pc-3, whose device is in Elsewhere.
        EXPECT_EQ(AnnouncedGroup(response), kLab);
    }
    EXPECT_TRUE(Events(kIdentityRecoveredLog).empty());
    // An unset uuid reads as empty text: no master image was recorded on pc-2.
    EXPECT_EQ(StoredDevice(kPc2).master_uuid().uuid(), "");
}

// The fingerprint has the hardware of pc-1 and the name PC-2, so hardware alone would show no
// clone at all. The name finds pc-2 regardless of letter case.
TEST_F(IdentityRecoveryTest, ByNameACloneNamedAfterADeviceOfTheGroupBecomesThatDevice)
{
    UseMasterImage(Recovering(true));
    // The master image's hardware under another name, in other letter case.
    DeviceFingerprint renamed = Machine("pc-1");
    renamed.set_fqdn("PC-2");

    const RPCEnrollmentResponse response = Enrol(kPc1, master, renamed);

    ExpectRecoveredTarget(response);
    // Recovery by name passes on the identity but does not move pc-2 to the hardware the clone
    // came from.
    EXPECT_EQ(StoredDevice(kPc2).hw_uuid().uuid(), targetHardware);
}

// Runs the same clone twice, once for each handling, and expects the ticket it names to be gone
// both times, whether it became pc-2 or a new computer.
TEST_F(IdentityRecoveryTest, ATicketTheCloneNamesIsConsumedByTheRecoveryAndByTheRegistration)
{
    for (const auto handling :
         {HardwareCollisionHandling::RECOVER_COMPUTER, HardwareCollisionHandling::NEW_COMPUTER})
    {
        SCOPED_TRACE(HardwareCollisionHandling_Name(handling));
        // Clears what SetUp stored, so pc-2 has to be stored again with a new credential. pc-3
        // plays no part here and is left out.
        Database().Reset();
        target = EnrolDevice(kPc2, Machine("pc-2"));
        ComputerMasterSettings settings = Recovering(false);
        // Replaces just the handling. The monitored group stays Lab, which is the group expected
        // of the new computer below.
        settings.set_hardware_collision_handling(handling);
        UseMasterImage(settings);
        // An unanswered ticket leaves a master image's clone to its settings.
        const std::string ticket =
            Database().Devices()->AddCloningValidationQuestion(kPc1, HardwareOf(Machine("pc-1")), "pc-1");

        const RPCEnrollmentResponse response = Enrol(kPc1, master, Machine("pc-2"), ticket);

        // The clone is on the hardware of pc-2 in both rounds; with NEW_COMPUTER that match is not
        // used, and it is announced as a new computer.
        if (handling == HardwareCollisionHandling::RECOVER_COMPUTER)
            EXPECT_EQ(CredentialOf(response).SerializeAsString(), target.SerializeAsString());
        else
            EXPECT_EQ(AnnouncedGroup(response), kLab);
        CloningValidation left;
        EXPECT_FALSE(Database().Devices()->GetValidation(ticket, left));
    }
}

// The counterpart of the recovery by name: pc-3 names a device outside Lab and nobody names none,
// so both clones are announced in Lab and no recovery event is recorded.
TEST_F(IdentityRecoveryTest, ByNameACloneWhoseNameNoDeviceOfTheGroupHasBecomesANewComputer)
{
    UseMasterImage(Recovering(true));
    // pc-3 has a device, but outside Lab.
    for (const char* name : {"pc-3", "nobody"})
    {
        SCOPED_TRACE(name);
        DeviceFingerprint renamed = Machine("pc-1");
        renamed.set_fqdn(name);
        EXPECT_EQ(AnnouncedGroup(Enrol(kPc1, master, renamed)), kLab);
    }
    EXPECT_TRUE(Events(kIdentityRecoveredLog).empty());
}

}  // namespace
}  // namespace Brix::Testing::Enrollment
