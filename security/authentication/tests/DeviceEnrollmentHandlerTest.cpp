// The entry of device enrolment and the known-device flow, on MariaDB with
// the real storages, cache and publisher.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "database/security/CredentialStorage.h"
#include "database/security/DeviceStorage.h"
#include "security/authentication/interfaces/IStaticGroupsStorage.h"
#include "security/authentication/tests/DeviceEnrollmentHarness.h"

namespace Brix::Testing::Enrollment
{
namespace
{

using Brix::Common::Services::Authentication::Authenticator;

// Belongs to no stored device unless a test stores one under it. It serves both as the uuid of an
// unknown computer and as a new id that is still free.
const std::string kUnknown = "7e000000-0000-4000-8000-000000000001";
// The id that the fixed generator hands out in KnownDeviceRows, which makes a generated new id
// predictable.
const std::string kGenerated = "0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3";

// Works on a copy, so the caller's credential stays valid. The credential must already hold an
// authenticator, as the first one is changed in place.
Credential WithPassword(Credential credential, const std::string& password)
{
    credential.mutable_authenticators(0)->set_value(password);
    return credential;
}

// The stored authenticator remains correct, so a refusal can come just from the additional one.
Credential WithExtraAuthenticator(Credential credential)
{
    auto& extra = *credential.add_authenticators();
    extra.set_type(Authenticator::SHARED_PASSWORD);
    extra.set_value("another");
    return credential;
}

std::string NewDeviceUuid(const RPCEnrollmentResponse& response)
{
    return response.failure_response().enrollment_result().device_failure_result().new_device_uuid().uuid();
}

std::string Description(const RPCEnrollmentResponse& response)
{
    return response.failure_response().enrollment_result().error_description();
}

// Returning false passes the request on, and the response must then be untouched: zero serialised
// bytes mean that no field was set.
TEST_F(DeviceEnrollmentTest, RequestsOfOtherKindsAreLeftToTheNextHandler)
{
    RPCEnrollmentRequest request;
    request.mutable_request()->mutable_local_user_request();
    RPCEnrollmentResponse response;
    Brix::Common::DataDefinition::Network::Connection connection;
    EXPECT_FALSE(handler->HandleEnrollment(request, connection, response));
    EXPECT_EQ(response.ByteSizeLong(), 0u);
}

// Sends each incomplete request and then a complete one under the same enrolment id. Were the
// refusal kept for the id, the second would get INVALID_REQUEST again.
TEST_F(DeviceEnrollmentTest, IncompleteRequestsAreRefusedAndTheIdIsNotAnsweredFromTheCache)
{
    // Each request has an id of its own, so no case can be answered from what another one left
    // behind.
    auto noCredential = Request(kUnknown, Machine("pc-x"), {}, "id-1");
    noCredential.mutable_request()->clear_credential();
    auto noEntity = Request(kUnknown, Machine("pc-x"), {}, "id-2");
    noEntity.mutable_request()->mutable_credential()->clear_entity_id();
    auto noFingerprint = Request(kUnknown, Machine("pc-x"), {}, "id-3");
    noFingerprint.mutable_request()->mutable_device_request()->clear_fingerprint();
    const struct
    {
        const char* name;
        RPCEnrollmentRequest request;
        const char* description;
    } cases[] = {
        {"no credential", noCredential, "Device UUID is not set"},
        {"no entity id", noEntity, "Device UUID is not set"},
        {"no fingerprint", noFingerprint, "Device fingerprint is not set"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto response = Enrol(c.request);
        EXPECT_EQ(ErrorTypeName(response), "INVALID_REQUEST");
        EXPECT_EQ(Description(response), c.description);
        // The same id with a complete request is processed.
        const auto next = Enrol(Request(kUnknown, Machine("pc-x"), {}, c.request.enrollment_id()));
        EXPECT_EQ(ErrorTypeName(next), "DEVICE_REGISTRATION_PENDING");
    }
}

// Follows one handler through its kept answers: a repeated success, a repeated pending answer, a
// repeat that no longer fits, and requests without an id. The announcements are counted along the
// way, since processing a request twice would announce its computer twice.
TEST_F(DeviceEnrollmentTest, ARepeatedEnrollmentIdGetsTheEarlierAnswerWithoutProcessing)
{
    // A success: the device is removed behind the handler's back and the
    // repeated request still gets the same credential.
    const auto first = Enrol(Request(kPc1, Machine("pc-1"), {}, "repeat-success"));
    ASSERT_EQ(ErrorTypeName(first), "SUCCESS/OK");
    // After this a processed request could not find the device, so an identical answer has to be
    // the kept one.
    Database().Devices()->RemoveDevice(kPc1);
    const auto again = Enrol(Request(kPc1, Machine("pc-1"), {}, "repeat-success"));
    EXPECT_EQ(again.SerializeAsString(), first.SerializeAsString());
    // The repeat did not register the device again either.
    EXPECT_FALSE(DeviceExists(kPc1));

    // A pending answer is repeated and the computer announced once.
    const auto pending = Enrol(Request(kUnknown, Machine("pc-x"), {}, "repeat-pending"));
    ASSERT_EQ(ErrorTypeName(pending), "DEVICE_REGISTRATION_PENDING");
    // Comparing the serialised bytes covers every field of the answer.
    EXPECT_EQ(Enrol(Request(kUnknown, Machine("pc-x"), {}, "repeat-pending")).SerializeAsString(),
              pending.SerializeAsString());
    Drain();
    EXPECT_EQ(recorder->NewComputers().size(), 1u);

    // The agent comes back with the id it was given: the kept answer no
    // longer fits and the request is answered afresh, with nothing of the
    // kept answer left in it.
    auto withId = Request(kUnknown, Blacklisted("pc-x"), {}, "repeat-pending");
    // This field is what makes the kept answer unfit, though the enrolment id is the same as
    // before.
    withId.mutable_request()->mutable_device_request()->mutable_new_device_uuid()->set_uuid(kUnknown);
    const auto fresh = Enrol(withId);
    // The blacklisted fingerprint is used so that a fresh answer looks different; with a sound
    // one, another pending answer could not be told from the kept one.
    EXPECT_EQ(ErrorTypeName(fresh), "INVALID_DEVICE_HARDWARE_SALT");
    EXPECT_FALSE(fresh.failure_response().enrollment_result().device_failure_result().has_new_device_uuid());

    // Without an enrolment id nothing is kept: each request announces again.
    Enrol(Request(kUnknown, Machine("pc-x")));
    Enrol(Request(kUnknown, Machine("pc-x")));
    Drain();
    // One from the first pending answer and one from each of the two requests without an id. The
    // repeat and the refused request added none.
    EXPECT_EQ(recorder->NewComputers().size(), 3u);
}

// Each row sends one request for pc-1 while pc-2 is stored too. A row without a new id must
// succeed with the credential the device already has; the others must be told to register, under
// either the generated or the requested id.
TEST_F(DeviceEnrollmentTest, KnownDeviceRows)
{
    const DeviceFingerprint own = Machine("pc-1");
    DeviceFingerprint noHardwareData = Machine("other");
    // Although it is built from another machine, version 0 makes it count as carrying no hardware
    // data, so it is not taken for a clone.
    noHardwareData.set_version(0);
    const struct
    {
        const char* name;
        // Builds the request from the device's credential.
        std::function<RPCEnrollmentRequest(const Credential&)> request;
        const char* answer;
        // The device id of a new-device answer: "generated", "requested" or none.
        const char* newDevice;
    } cases[] = {
        {"same fingerprint, valid credential", [&](const Credential& c) { return Request(kPc1, own, c); },
         "SUCCESS/OK", ""},
        {"no hardware data in the fingerprint",
         [&](const Credential& c) { return Request(kPc1, noHardwareData, c); }, "SUCCESS/OK", ""},
        {"wrong password", [&](const Credential& c) { return Request(kPc1, own, WithPassword(c, "wrong")); },
         "DEVICE_REGISTRATION_PENDING", "generated"},
        {"no authenticators", [&](const Credential&) { return Request(kPc1, own); },
         "DEVICE_REGISTRATION_PENDING", "generated"},
        {"one authenticator more than stored",
         [&](const Credential& c) { return Request(kPc1, own, WithExtraAuthenticator(c)); },
         "DEVICE_REGISTRATION_PENDING", "generated"},
        {"invalid credential with the device's own uuid as new id",
         [&](const Credential& c)
         {
             auto request = Request(kPc1, own, WithPassword(c, "wrong"));
             // The device's own uuid is taken by the device itself, so it cannot serve as a new id
             // and a generated one is given instead.
             request.mutable_request()->mutable_device_request()->mutable_new_device_uuid()->set_uuid(kPc1);
             return request;
         },
         "DEVICE_REGISTRATION_PENDING", "generated"},
        {"invalid credential with a new id",
         [&](const Credential& c)
         {
             auto request = Request(kPc1, own, WithPassword(c, "wrong"));
             request.mutable_request()->mutable_device_request()->mutable_new_device_uuid()->set_uuid(
                 kUnknown);
             return request;
         },
         "DEVICE_REGISTRATION_PENDING", "requested"},
        {"valid credential with a free new id assigned earlier",
         [&](const Credential& c)
         {
             auto request = Request(kPc1, own, c);
             request.mutable_request()->mutable_device_request()->mutable_new_device_uuid()->set_uuid(
                 kUnknown);
             return request;
         },
         "DEVICE_REGISTRATION_PENDING", "requested"},
        {"valid credential with a new id that is taken",
         [&](const Credential& c)
         {
             auto request = Request(kPc1, own, c);
             // pc-2 is already stored under this uuid, so the request for it is ignored and pc-1
             // is accepted as itself.
             request.mutable_request()->mutable_device_request()->mutable_new_device_uuid()->set_uuid(kPc2);
             return request;
         },
         "SUCCESS/OK", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Database().Reset();
        // Made anew for each row, so no handler state is carried over and the generated id is
        // kGenerated every time.
        MakeHandler(FixedUuids({kGenerated}));
        const Credential credential = Register(kPc1, own);
        Register(kPc2, Machine("pc-2"));
        Drain();
        // Taken after the registrations have been drained, so that their own announcements are not
        // counted against the row.
        const std::size_t announced = recorder->NewComputers().size();

        const auto response = Enrol(c.request(credential));
        EXPECT_EQ(ErrorTypeName(response), c.answer) << response.ShortDebugString();
        // Turns the row's word into the id to expect; an empty result stands for a success.
        const std::string expectedNew = std::string(c.newDevice) == "generated"   ? kGenerated
                                        : std::string(c.newDevice) == "requested" ? kUnknown
                                                                                  : "";
        Drain();
        const auto computers = recorder->NewComputers();
        if (expectedNew.empty())
        {
            EXPECT_EQ(response.success_response().enrollment_result().credential().SerializeAsString(),
                      credential.SerializeAsString());
            EXPECT_EQ(computers.size(), announced);
            continue;
        }
        EXPECT_EQ(NewDeviceUuid(response), expectedNew);
        ASSERT_EQ(computers.size(), announced + 1);
        EXPECT_EQ(computers.back()->GetComputerUuid().uuid(), expectedNew);
        // A pending answer just assigns the id: the device is not stored under it yet.
        EXPECT_FALSE(DeviceExists(expectedNew));
    }
}

// A bad fingerprint does not lock out a device whose credential is valid. It is accepted and
// marked, and a sound fingerprint later takes the mark away.
TEST_F(DeviceEnrollmentTest, AKnownDeviceWithAMalformedFingerprintIsMarkedAndRepairedLater)
{
    const Credential credential = Register(kPc1, Machine("pc-1"));

    const auto marked = Enrol(Request(kPc1, Malformed(Machine("pc-1")), credential));
    EXPECT_EQ(ErrorTypeName(marked), "SUCCESS/MALFORMED");
    EXPECT_TRUE(StoredDevice(kPc1).is_hardware_malformed());

    // The sound fingerprint of the hardware the device is on: unmarked.
    const auto fixed = Enrol(Request(kPc1, Machine("pc-1"), credential));
    EXPECT_EQ(ErrorTypeName(fixed), "SUCCESS/FIXED");
    EXPECT_FALSE(StoredDevice(kPc1).is_hardware_malformed());
    Drain();
    // The device never left its hardware, so there is nothing to publish as refreshed.
    EXPECT_TRUE(recorder->RefreshedComputers().empty());
}

// Walks through three fingerprints of the same machine: malformed is accepted with a mark,
// blacklisted is refused for lack of a salt, and sound moves the device to other hardware.
TEST_F(DeviceEnrollmentTest, ADeviceOnMalformedHardwareNeedsEnoughIdentifiersToBeMovedOff)
{
    // Registered with a malformed fingerprint, the device sits on malformed
    // hardware; its next malformed enrolment marks it.
    const Credential credential = Register(kPc1, Malformed(Machine("pc-1")));
    const std::string malformedHardware = StoredDevice(kPc1).hw_uuid().uuid();
    // Checks the starting point; on sound hardware the rest of the test would prove nothing.
    ASSERT_TRUE(StoredHardware(malformedHardware).is_malformed());
    ASSERT_EQ(ErrorTypeName(Enrol(Request(kPc1, Malformed(Machine("pc-1")), credential))),
              "SUCCESS/MALFORMED");

    EXPECT_EQ(ErrorTypeName(Enrol(Request(kPc1, Blacklisted("pc-1"), credential))),
              "INVALID_DEVICE_HARDWARE_SALT");
    // The refusal must leave the device where it was.
    EXPECT_EQ(StoredDevice(kPc1).hw_uuid().uuid(), malformedHardware);

    EXPECT_EQ(ErrorTypeName(Enrol(Request(kPc1, Machine("pc-1"), credential))), "SUCCESS/FIXED");
    // Unlike in the test above, FIXED here comes with a change of hardware, because the old one
    // was malformed itself.
    EXPECT_NE(StoredDevice(kPc1).hw_uuid().uuid(), malformedHardware);
}

// A different machine with a valid credential would otherwise be treated as a clone. With
// enrolment off it is accepted, and neither the stored hardware nor the number of recorded events
// changes.
TEST_F(DeviceEnrollmentTest, WithEnrollmentSwitchedOffAKnownDeviceIsAlwaysAccepted)
{
    const Credential credential = Register(kPc1, Machine("pc-1"));
    const std::string hardware = StoredDevice(kPc1).hw_uuid().uuid();
    SwitchEnrollmentOff();
    // The handler is built again after the switch, so the one under test starts with enrolment
    // off.
    MakeHandler();
    Drain();
    const std::size_t events = recorder->Events().size();
    const auto response = Enrol(Request(kPc1, Machine("another machine"), credential));
    EXPECT_EQ(ErrorTypeName(response), "SUCCESS/OK");
    EXPECT_EQ(StoredDevice(kPc1).hw_uuid().uuid(), hardware);
    Drain();
    EXPECT_EQ(recorder->Events().size(), events);
}

// The wrong password forces the handler to look for a new id, and the generator offers nothing but
// the uuid of pc-1, which is taken. The failure must still reach the agent as a regular answer.
TEST_F(DeviceEnrollmentTest, AStorageFailureEndsTheEnrollmentWithAServerError)
{
    // Every generated id belongs to a stored device: no new id can be found.
    const Credential credential = Register(kPc1, Machine("pc-1"));
    MakeHandler(FixedUuids({kPc1}));
    const auto response =
        Enrol(Request(kPc1, Machine("pc-1"), WithPassword(credential, "wrong"), "id-error"));
    EXPECT_EQ(ErrorTypeName(response), "SERVER_ERROR");
    EXPECT_EQ(Description(response), "Device enrollment ended because of unexpected error.");
    EXPECT_EQ(response.result_type(), Brix::Common::Services::Authentication::FAILURE);
}

// The device is put into the storage directly, without registering a computer for it. It is told
// to register under the uuid it already has and not under a generated one.
TEST_F(DeviceEnrollmentTest, AStoredDeviceThatIsNoComputerRegistersAgain)
{
    DeviceEntity device;
    device.mutable_uuid()->set_uuid(kUnknown);
    Hardware hardware;
    Database().Devices()->AddDevice(device, hardware, Machine("pc-x"), {}, DeviceCredential(kUnknown));

    const auto response = Enrol(Request(kUnknown, Machine("pc-x")));
    EXPECT_EQ(ErrorTypeName(response), "DEVICE_REGISTRATION_PENDING");
    EXPECT_EQ(NewDeviceUuid(response), kUnknown);
}

}  // namespace
}  // namespace Brix::Testing::Enrollment
