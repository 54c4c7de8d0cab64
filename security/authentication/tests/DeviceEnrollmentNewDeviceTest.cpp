// Registration of new devices and hardware that needs a salt, on MariaDB
// with the real storages, cache and publisher.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "database/logs/SymbolContainer.h"
#include "database/security/CredentialStorage.h"
#include "database/security/DeviceStorage.h"
#include "security/authentication/interfaces/IStaticGroupsStorage.h"
#include "security/authentication/tests/DeviceEnrollmentHarness.h"

namespace Brix::Testing::Enrollment
{
namespace
{

using Brix::Common::Services::Authentication::Authenticator;

// Not among the computers the static groups know, unlike kPc1 and kPc2; the tests below depend on
// that difference.
const std::string kUnknown = "7e000000-0000-4000-8000-000000000001";
const std::string kGroupToken = "initial-group-token";

// The event record's symbols of an enrolled computer.
constexpr std::int32_t kComputerUuidSymbol = 4330;
constexpr std::int32_t kHardwareUuidSymbol = 4332;
constexpr std::int32_t kIsHardwareReliableSymbol = 4333;

// Takes the request by value and returns the changed copy. Request has already filled the agent
// fingerprint, so its version is kept and only the token is added.
RPCEnrollmentRequest WithGroup(RPCEnrollmentRequest request)
{
    request.mutable_request()
        ->mutable_device_request()
        ->mutable_agent_fingerprint()
        ->set_initial_static_group(kGroupToken);
    return request;
}

// Gives an empty string when the response carries no id, since unset protobuf messages read as
// defaults. Use HasNewDeviceUuid to tell a missing id from an empty one.
std::string NewDeviceUuid(const RPCEnrollmentResponse& response)
{
    return response.failure_response().enrollment_result().device_failure_result().new_device_uuid().uuid();
}

bool HasNewDeviceUuid(const RPCEnrollmentResponse& response)
{
    return response.failure_response().enrollment_result().device_failure_result().has_new_device_uuid();
}

// Registration takes two steps for such a computer: enrolment announces it and keeps its group
// token, and the agent must ask again once the computer exists. Until then there is no device row
// and no event record.
TEST_F(DeviceEnrollmentTest, AComputerUnknownToTheStaticGroupsIsAnnouncedAndAnsweredPending)
{
    const auto response = Enrol(WithGroup(Request(kUnknown, Machine("pc-x"))));
    EXPECT_EQ(ErrorTypeName(response), "DEVICE_REGISTRATION_PENDING");
    EXPECT_EQ(NewDeviceUuid(response), kUnknown);
    EXPECT_EQ(response.failure_response().enrollment_result().error_description(),
              "Waiting for confirmation that device was created.");
    EXPECT_FALSE(DeviceExists(kUnknown));
    EXPECT_EQ(staticGroups->FindInitialStaticGroup(kUnknown), kGroupToken);

    // The announcement travels over the bus and may arrive after the response, so the recorder is
    // read only after this.
    Drain();
    const auto computers = recorder->NewComputers();
    ASSERT_EQ(computers.size(), 1u);
    EXPECT_EQ(computers[0]->GetComputerUuid().uuid(), kUnknown);
    // Two names are announced: the computer name is the host of the connection, and the preferred
    // name is the one from the fingerprint, "pc-x".
    EXPECT_EQ(computers[0]->GetComputerName(), kAgentHost);
    EXPECT_EQ(computers[0]->GetInitialStaticGroupToken().value_or(""), kGroupToken);
    EXPECT_EQ(computers[0]->GetPreferredComputerName().value_or(""), "pc-x");
    EXPECT_TRUE(recorder->EventLogTypes().empty());
}

TEST_F(DeviceEnrollmentTest, AComputerOfTheStaticGroupsGetsItsDeviceCredentialAndHardware)
{
    const auto response = Enrol(Request(kPc1, Machine("pc-1")));
    ASSERT_EQ(ErrorTypeName(response), "SUCCESS/OK");
    const Credential& credential = response.success_response().enrollment_result().credential();
    EXPECT_EQ(credential.entity_id().uuid().uuid(), kPc1);
    ASSERT_EQ(credential.authenticators_size(), 1);
    EXPECT_EQ(credential.authenticators(0).type(), Authenticator::SHARED_PASSWORD);

    std::map<std::int32_t, std::string> stored;
    // The password handed to the agent has to be exactly the one stored, and the only
    // authenticator of the device. Comparing the whole map also catches a surplus entry.
    Database().Credentials()->GetAuthenticatorsByEntity(credential.entity_id(), stored);
    EXPECT_EQ(stored, (std::map<std::int32_t, std::string>{{0, credential.authenticators(0).value()}}));
    const DeviceEntity device = StoredDevice(kPc1);
    // The device row holds only a reference to its hardware, so the fingerprint is found in two
    // steps: device uuid to hardware uuid, then hardware uuid to hardware.
    const Hardware hardware = StoredHardware(device.hw_uuid().uuid());
    EXPECT_EQ(hardware.device_fingerprint().bios_data().serial_number(), Digest("serial-pc-1"));

    Drain();
    // The static groups know this computer already, so nothing is announced; one event record
    // reports the enrolment instead.
    EXPECT_TRUE(recorder->NewComputers().empty());
    const auto events = recorder->Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->GetSymbolType(), kNewComputerEnrolledLog);
    const auto& symbols = *events[0]->GetSymbolContainer();
    EXPECT_EQ(symbols.GetUuid(kComputerUuidSymbol).uuid(), kPc1);
    EXPECT_EQ(symbols.GetUuid(kHardwareUuidSymbol).uuid(), hardware.uuid().uuid());
    // The event is compared with the stored reliability and not with a fixed value, so the test
    // demands that the two agree, whichever rating the hardware gets.
    EXPECT_EQ(symbols.GetBool(kIsHardwareReliableSymbol),
              hardware.reliability() == Brix::Common::Services::Authentication::RELIABLE);

    // The credential is the device's from now on.
    EXPECT_EQ(ErrorTypeName(Enrol(Request(kPc1, Machine("pc-1"), credential))), "SUCCESS/OK");
}

// Shows which fingerprints need a salt. The same weak fingerprint is refused without one and
// stored with one. Marked as malformed it is stored even without a salt, so the malformed mark
// takes precedence over the demand for a salt.
TEST_F(DeviceEnrollmentTest, RegistrationRowsOfFingerprintsAndSalts)
{
    const struct
    {
        const char* name;
        DeviceFingerprint fingerprint;
        const char* answer;
        bool stored;
    } cases[] = {
        {"too few identifiers off the blacklist", Blacklisted("pc-1"), "INVALID_DEVICE_HARDWARE_SALT", false},
        {"too few identifiers, salted", WithSalt(Blacklisted("pc-1"), "salt-1"), "SUCCESS/OK", true},
        {"malformed, too few identifiers", Malformed(Blacklisted("pc-1")), "SUCCESS/MALFORMED", true},
        {"malformed", Malformed(Machine("pc-1")), "SUCCESS/MALFORMED", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each row enrols the same kPc1. Without the reset, a device stored by one row would still
        // exist in the next, which would then no longer test a first registration.
        Database().Reset();
        MakeHandler();
        const auto response = Enrol(Request(kPc1, c.fingerprint));
        EXPECT_EQ(ErrorTypeName(response), c.answer) << response.ShortDebugString();
        EXPECT_EQ(DeviceExists(kPc1), c.stored);
        // The answer and the stored flag must agree: "SUCCESS/MALFORMED" goes with is_malformed
        // true, "SUCCESS/OK" with false. A refused row must not offer a new device id either,
        // since a salt is what is needed and not another identity.
        if (c.stored)
            EXPECT_EQ(StoredHardware(StoredDevice(kPc1).hw_uuid().uuid()).is_malformed(),
                      std::string(c.answer) == "SUCCESS/MALFORMED");
        else
            EXPECT_FALSE(HasNewDeviceUuid(response));
    }
}

TEST_F(DeviceEnrollmentTest, WithoutHardwareDataOrWithEnrollmentOffTheReducedFingerprintIsRegistered)
{
    DeviceFingerprint noHardwareData = WithSalt(Machine("pc-1"), "salt-v0");
    // Only the version number changes; the hardware data stays in the message. The checks below
    // therefore show that enrolment drops the data itself and does not just receive less of it.
    noHardwareData.set_version(0);
    const struct
    {
        const char* name;
        DeviceFingerprint fingerprint;
        bool switchedOff;
    } cases[] = {
        {"version 0", noHardwareData, false},
        {"enrolment switched off", WithSalt(Machine("pc-1"), "salt-off"), true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Database().Reset();
        // The switch is written after the reset and before MakeHandler, because the new handler's
        // settings loader is the one that has to find it.
        if (c.switchedOff)
            SwitchEnrollmentOff();
        MakeHandler();
        ASSERT_EQ(ErrorTypeName(Enrol(Request(kPc1, c.fingerprint))), "SUCCESS/OK");
        // Copied by value on purpose: device_fingerprint() returns a reference into the temporary
        // Hardware, which is gone at the end of this statement.
        const DeviceFingerprint stored =
            StoredHardware(StoredDevice(kPc1).hw_uuid().uuid()).device_fingerprint();
        // What remains is the name, the salt and the platform type, with version 0 in both rows,
        // even where the agent's fingerprint had its own version and only the switch was off.
        EXPECT_EQ(stored.version(), 0u);
        EXPECT_EQ(stored.fqdn(), "pc-1");
        EXPECT_EQ(stored.salt(), c.fingerprint.salt());
        EXPECT_EQ(stored.device_platform_type(), c.fingerprint.device_platform_type());
        EXPECT_FALSE(stored.has_bios_data());
        EXPECT_FALSE(stored.has_os_data());
        EXPECT_EQ(stored.hdd_data_size(), 0);
    }
}

// kPc1 registers hardware that is then marked as unreliable. Another computer with the same
// fingerprint can no longer be told apart by it, so it is asked for a salt; the salted fingerprint
// leads to separate hardware.
TEST_F(DeviceEnrollmentTest, UnreliableHardwareAsksNewComputersForASalt)
{
    const DeviceFingerprint shared = Machine("shared");
    Register(kPc1, shared);
    ASSERT_TRUE(Database().Devices()->MarkDeviceHardwareAsUnreliable(kWriter, kPc1, [](const auto&) {}));
    Drain();
    // The baseline for the counts below, taken after Drain so that announcements still under way
    // are not mistaken for new ones.
    const std::size_t announced = recorder->NewComputers().size();

    // A computer of the static groups learns its id; nobody is told.
    const auto known = Enrol(Request(kPc2, shared));
    EXPECT_EQ(ErrorTypeName(known), "INVALID_DEVICE_HARDWARE_SALT");
    EXPECT_EQ(NewDeviceUuid(known), kPc2);
    EXPECT_EQ(known.failure_response().enrollment_result().error_description(), "Salt required but not set.");
    // Needed although nothing is expected: without it the count could look unchanged merely
    // because a message had not arrived yet.
    Drain();
    EXPECT_EQ(recorder->NewComputers().size(), announced);

    // A computer the static groups do not hold yet is announced too.
    const auto unknown = Enrol(Request(kUnknown, shared));
    EXPECT_EQ(ErrorTypeName(unknown), "INVALID_DEVICE_HARDWARE_SALT");
    EXPECT_EQ(NewDeviceUuid(unknown), kUnknown);
    Drain();
    ASSERT_EQ(recorder->NewComputers().size(), announced + 1);
    // Messages are kept in order of arrival, so the last one is the announcement caused by the
    // request just made.
    EXPECT_EQ(recorder->NewComputers().back()->GetComputerUuid().uuid(), kUnknown);

    // With a salt the computer gets hardware of its own.
    EXPECT_EQ(ErrorTypeName(Enrol(Request(kPc2, WithSalt(shared, "salt-pc-2")))), "SUCCESS/OK");
    EXPECT_NE(StoredDevice(kPc2).hw_uuid().uuid(), StoredDevice(kPc1).hw_uuid().uuid());
}

// A wrong password for an existing device does not give access to it; the agent is offered a new
// id instead. The first generated id is kPc1, which is taken, so the second is used and comes back
// in lower case.
TEST_F(DeviceEnrollmentTest, GeneratedDeviceIdsSkipTakenOnesAndAreLowerCase)
{
    const Credential credential = Register(kPc1, Machine("pc-1"));
    // The generator is put in after Register, so that the registration cannot use up the kPc1
    // entry the test needs for the collision.
    MakeHandler(FixedUuids({kPc1, "ABCDEF01-2345-4678-9ABC-DEF012345678"}));
    auto presented = credential;
    presented.mutable_authenticators(0)->set_value("wrong");
    const auto response = Enrol(Request(kPc1, Machine("pc-1"), presented));
    EXPECT_EQ(ErrorTypeName(response), "DEVICE_REGISTRATION_PENDING");
    EXPECT_EQ(NewDeviceUuid(response), "abcdef01-2345-4678-9abc-def012345678");
}

}  // namespace
}  // namespace Brix::Testing::Enrollment
