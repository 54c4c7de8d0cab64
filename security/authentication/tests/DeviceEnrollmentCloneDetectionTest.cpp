// A known device that presents a fingerprint of other hardware: what the
// hardware's reliability makes of it without a master image, and the steps
// a clone of a master image goes through before it is registered (naming
// patterns, the wait for the end of its customisation, the FQDN mechanism).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DataDefinition/Authentication/computer_master_settings_proto.pb.h"
#include "database/security/DeviceStorage.h"
#include "security/authentication/tests/DeviceEnrollmentHarness.h"

namespace Brix::Testing::Enrollment
{
namespace
{

using Brix::Common::DataDefinition::Authentication::ComputerMasterSettings;

// The single id given to FixedUuids, so a test recognises a newly created device by comparing ids,
// and DeviceExists(kGenerated) shows whether one was created at all.
const std::string kGenerated = "0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3";

// Compared as a whole with the error description in the response, so any change of wording,
// spacing or punctuation on either side fails the test.
const char* const kCustomizationText =
    "Cloned machine's customization process has yet to finish; therefore, computer enrolment is postponed "
    "till "
    "the customization end is detected.";
const char* const kPatternMismatchText =
    "Cloned machine's hostname does not match hostname naming pattern; therefore, computer enrolment is "
    "postponed till the hostname and naming patter match.";

// Protobuf getters return defaults for unset submessages, so a response without a failure yields
// an empty string here instead of crashing.
std::string Description(const RPCEnrollmentResponse& response)
{
    return response.failure_response().enrollment_result().error_description();
}

// The reference points into the response, so the response must outlive it. That is why callers
// keep the result of Enrol in a named local before asking for the device failure.
const Brix::Common::Services::Authentication::DeviceEnrollmentFailureResult& DeviceFailure(
    const RPCEnrollmentResponse& response)
{
    return response.failure_response().enrollment_result().device_failure_result();
}

class CloneDetectionTest : public DeviceEnrollmentTest
{
protected:
    void SetUp() override
    {
        DeviceEnrollmentTest::SetUp();
        RegisterPc1();
    }

    /// pc-1 enrolled with its own fingerprint, and a handler whose new
    /// device ids are kGenerated.
    void RegisterPc1()
    {
        // The handler has to exist before pc-1 enrols. Both members below are overwritten on each
        // call, so a test may reset the database and call this again.
        MakeHandler(FixedUuids({kGenerated}));
        credential = Register(kPc1, Machine("pc-1"));
        hardware = StoredDevice(kPc1).hw_uuid().uuid();
    }

    // The statement has no WHERE clause, so it changes every hardware row present and none added
    // later. Call it after the registration whose hardware it should affect.
    static void SetReliability(int reliability)
    {
        Database().Execute("UPDATE tbl_authentication_hardware SET reliability = " +
                           std::to_string(reliability));
    }

    /// Makes pc-1 a master image with these settings (on reliable hardware).
    void MakeMaster(const ComputerMasterSettings& settings)
    {
        SetReliability(Brix::Common::Services::Authentication::RELIABLE);
        Database().Devices()->MarkDeviceAsMasterImage(kWriter, kPc1, settings);
    }

    // Whatever the arguments, a hardware collision is to be handled as a new computer, which is
    // why accepted clones in these tests end with a new device id and not with pc-1's.
    static ComputerMasterSettings Settings(bool delayed, const std::string& pattern)
    {
        ComputerMasterSettings settings;
        settings.set_is_master(true);
        settings.set_hardware_collision_handling(Brix::Common::DataDefinition::Authentication::NEW_COMPUTER);
        settings.set_delayed_hardware_fingerprint(delayed);
        // An empty pattern leaves the list empty, which is different from adding one pattern with
        // no text.
        if (!pattern.empty())
            settings.add_clone_naming_pattens()->set_computer_clone_naming_pattern(pattern);
        return settings;
    }

    /// A clone of pc-1 (its credential) on other hardware.
    RPCEnrollmentRequest Clone(const std::string& name, const std::string& enrollmentId = {},
                               bool enrollmentReset = false)
    {
        // The id and credential belong to pc-1 while the fingerprint comes from the named machine;
        // that mismatch is what makes the request a clone. Passing "pc-1" as the name gives the
        // device its own fingerprint again.
        auto request = Request(kPc1, Machine(name), credential, enrollmentId);
        request.mutable_request()
            ->mutable_device_request()
            ->mutable_agent_fingerprint()
            ->set_enrollment_reset(enrollmentReset);
        return request;
    }

    // What pc-1 received at enrolment; clones present it as their own.
    Credential credential;
    // Id of the hardware pc-1 was attached to right after enrolment, the baseline for telling
    // whether a later request moved it.
    std::string hardware;
};

TEST_F(CloneDetectionTest, WithoutAMasterImageTheReliabilityOfTheDevicesHardwareDecides)
{
    const struct
    {
        const char* name;
        int reliability;
        const char* fingerprint;
        const char* answer;
    } cases[] = {
        {"reliable hardware", Brix::Common::Services::Authentication::RELIABLE, "pc-1-copy",
         "DEVICE_CREATION_SUSPENDED"},
        {"hardware without information", Brix::Common::Services::Authentication::NO_INFORMATION, "pc-1-copy",
         "DEVICE_CREATION_SUSPENDED"},
        {"unreliable unsalted hardware", Brix::Common::Services::Authentication::UNRELIABLE, "pc-1-copy",
         "SUCCESS/OK"},
        {"detection disabled", Brix::Common::Services::Authentication::DETECTION_DISABLED, "pc-1-copy",
         "INVALID_DEVICE_HARDWARE_SALT"},
        {"the attached unreliable hardware itself", Brix::Common::Services::Authentication::UNRELIABLE,
         "pc-1", "INVALID_DEVICE_HARDWARE_SALT"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each row starts from a fresh database, because an earlier row may have moved pc-1 to
        // other hardware or created the device kGenerated.
        Database().Reset();
        RegisterPc1();
        SetReliability(c.reliability);
        // Drained before counting, so that what the registration itself caused is not mistaken for
        // an effect of the request below.
        Drain();
        const std::size_t announced = recorder->NewComputers().size();
        const std::size_t events = recorder->Events().size();

        const auto response = Enrol(Clone(c.fingerprint));
        // An assertion rather than an expectation, since the branches below choose their checks by
        // the expected answer and would mean nothing after another one.
        ASSERT_EQ(ErrorTypeName(response), c.answer) << response.ShortDebugString();
        Drain();
        const std::string answer = c.answer;
        const std::string attached = StoredDevice(kPc1).hw_uuid().uuid();
        if (answer == "DEVICE_CREATION_SUSPENDED")
        {
            // A ticket asks the administrator; the device stays where it was.
            EXPECT_FALSE(DeviceFailure(response).clonning_validation().uuid().uuid().empty());
            EXPECT_EQ(attached, hardware);
            ASSERT_EQ(recorder->Events().size(), events + 1);
            EXPECT_EQ(recorder->EventLogTypes().back(), kCloningTicketCreatedLog);
        }
        else if (answer == "SUCCESS/OK")
        {
            // Here the device is moved to the presented hardware and keeps its identity: the
            // credential returned is the old one. Messages have no equality operator, so their
            // serialised bytes are compared.
            EXPECT_NE(attached, hardware);
            EXPECT_EQ(response.success_response().enrollment_result().credential().SerializeAsString(),
                      credential.SerializeAsString());
        }
        else if (std::string(c.fingerprint) == "pc-1")
        {
            EXPECT_FALSE(DeviceFailure(response).has_new_device_uuid());
            EXPECT_EQ(recorder->NewComputers().size(), announced);
        }
        else
        {
            // A new device with a generated id, announced, must bring a salt.
            EXPECT_EQ(DeviceFailure(response).new_device_uuid().uuid(), kGenerated);
            // Checked with an assertion because back() on an empty list is undefined.
            ASSERT_EQ(recorder->NewComputers().size(), announced + 1);
            EXPECT_EQ(recorder->NewComputers().back()->GetComputerUuid().uuid(), kGenerated);
        }
    }
}

TEST_F(CloneDetectionTest, AClonePostponedForItsCustomizationIsRegisteredOnceTheWaitIsOver)
{
    MakeMaster(Settings(true, "clone-#"));

    // The name fits the pattern and the enrolment reset is set, so the unfinished customisation is
    // the only reason left to postpone.
    const auto first = Enrol(Clone("clone-7", "clone-enrolment", true));
    EXPECT_EQ(ErrorTypeName(first), "TEMPORARILY_UNAVAILABLE");
    EXPECT_EQ(Description(first), kCustomizationText);
    // The same fingerprint a minute later: still waiting.
    now += std::chrono::minutes(1);
    EXPECT_EQ(ErrorTypeName(Enrol(Clone("clone-7", "clone-enrolment", true))), "TEMPORARILY_UNAVAILABLE");

    // Past the longest wait the clone becomes a new computer.
    now += std::chrono::minutes(5);
    // This attempt comes six minutes after the first and five after the second, with the same name
    // and enrolment id throughout.
    const auto registered = Enrol(Clone("clone-7", "clone-enrolment", true));
    // Pending still arrives as a failure response, so the new id is read from the device failure
    // result.
    EXPECT_EQ(ErrorTypeName(registered), "DEVICE_REGISTRATION_PENDING") << registered.ShortDebugString();
    EXPECT_EQ(DeviceFailure(registered).new_device_uuid().uuid(), kGenerated);
}

TEST_F(CloneDetectionTest, DelayedFingerprintsPostponeClonesThatNeedANewEnrollmentIdOrAMatchingName)
{
    MakeMaster(Settings(true, "clone-#"));
    // Each row breaks one condition: the first has a fitting name but no reset, the second has the
    // reset but a name outside "clone-#".
    const struct
    {
        const char* name;
        RPCEnrollmentRequest request;
        const char* answer;
        const char* description;
    } cases[] = {
        {"matching name without enrolment reset", Clone("clone-7", "id-1", false),
         "ENROLLMENT_RESET_REQUIRED", "Enrollment reset required."},
        {"name matching no pattern", Clone("other-host", "id-2", true), "TEMPORARILY_UNAVAILABLE",
         kPatternMismatchText},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Every attempt gets the same answer until something changes.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            const auto response = Enrol(c.request);
            EXPECT_EQ(ErrorTypeName(response), c.answer);
            EXPECT_EQ(Description(response), c.description);
        }
        // Neither postponed attempt may leave a new device behind.
        EXPECT_FALSE(DeviceExists(kGenerated));
    }
}

TEST_F(CloneDetectionTest, WithTheFqdnMechanismOnlyTheNameTellsAClone)
{
    // No delay and no pattern, so neither kind of postponement can hide the decision made by name.
    ComputerMasterSettings settings = Settings(false, "");
    settings.set_disable_clone_hardware_detection(true);
    MakeMaster(settings);

    // Other hardware, but the computer's own name in other letter case.
    auto sameName = Clone("pc-1-copy");
    // Only the FQDN is replaced; the rest of the fingerprint stays that of pc-1-copy. Success
    // therefore shows that differing hardware is ignored and that "PC-1" equals "pc-1".
    sameName.mutable_request()->mutable_device_request()->mutable_fingerprint()->set_fqdn("PC-1");
    EXPECT_EQ(ErrorTypeName(Enrol(sameName)), "SUCCESS/OK");

    const auto otherName = Enrol(Clone("pc-9"));
    EXPECT_EQ(ErrorTypeName(otherName), "DEVICE_REGISTRATION_PENDING") << otherName.ShortDebugString();
    EXPECT_EQ(DeviceFailure(otherName).new_device_uuid().uuid(), kGenerated);
}

TEST_F(CloneDetectionTest, ADeviceMarkedMalformedOnOtherSoundHardwareIsUnmarkedAndItsAgentAskedToReport)
{
    Database().Devices()->MarkDeviceAsHardwareMalformed(kPc1);
    SetReliability(Brix::Common::Services::Authentication::RELIABLE);

    const auto response = Enrol(Clone("pc-1-copy"));
    EXPECT_FALSE(StoredDevice(kPc1).is_hardware_malformed());
    Drain();
    // Comparing the whole list also proves that the refresh was requested exactly once and for no
    // other computer.
    EXPECT_EQ(recorder->RefreshedComputers(), std::vector<std::string>{kPc1});
    // Then it is judged as any device on other hardware.
    EXPECT_EQ(ErrorTypeName(response), "DEVICE_CREATION_SUSPENDED");
}

}  // namespace
}  // namespace Brix::Testing::Enrollment
