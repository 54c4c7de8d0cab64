// The cloning validation tickets of the device storage on MariaDB: opening,
// rewriting and listing them, and the life cycle of a console user's answer
// with the rights of the access hierarchy and the aggregated computer rows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "DataDefinition/Common/uuid_protobuf.pb.h"
#include "Services/Authentication/cloning_validation.pb.h"
#include "database/mappers/authentication/tests/DeviceStorageFixture.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/SecurityException.h"

namespace Brix::Testing::Devices
{
namespace
{

using Brix::Common::DataDefinition::Authentication::CloningTicketAnswer;
using Brix::Common::DataDefinition::Authentication::ComputerMasterSettings;
using Brix::Common::DataDefinition::Authentication::HardwareCollisionHandling;
using Brix::Common::Security::CSecurityException;
using Brix::Common::Services::Authentication::CloningValidation;
using Brix::Common::Services::Authentication::HardwareDetectionReliability;
using testing::ElementsAre;
using testing::ThrowsMessage;

// The refusal text for a ticket that is in process, missing or already answered as unreliable.
// ThrowsMessage compares the whole text, so the brackets and the final full stop count.
std::string Insufficient(const std::string& ticket)
{
    return "CDeviceStorage::ResolveCloningValidationAnswer: Insufficient rights to modify cloning ticket "
           "with uuid=[" +
           ticket + "].";
}

// Starts each test with kPc1 enrolled and one unanswered ticket on it. Tests answer through Answer
// and then look at three places: the stored ticket, the device with its hardware, and the lists
// collected in told.
class DeviceStorageTicketsTest : public DeviceStorageTest
{
protected:
    // Also called by hand for each case of a table-driven test, after ResetTables. It does not
    // empty told, so such a caller has to do that itself.
    void SetUp() override
    {
        DeviceStorageTest::SetUp();
        hardware = Enrol(kPc1, Machine("pc-1")).uuid().uuid();
        ticket = storage->AddCloningValidationQuestion(kPc1, hardware, "pc-1-clone");
        // The ticket's update time lies in the past, so that a rewrite shows.
        Execute("UPDATE tblf_computercloningtickets_status SET UpdatedAt = '2001-02-03 04:05:06'");
    }

    /// Answers the ticket in the user's name; the callback's lists are kept.
    void Answer(CloningTicketAnswer answer, const std::string& user = kWriter,
                const ComputerMasterSettings& settings = ComputerMasterSettings())
    {
        // Each call of the callback appends one entry, even when its list is empty. The size of
        // told is therefore the number of notifications, and an answer that notifies nobody leaves
        // it unchanged.
        storage->ResolveCloningValidationAnswer(user, ticket, answer, settings,
                                                [this](const auto& devices) { told.push_back(devices); });
    }
    CloningValidation Ticket(const std::string& uuid)
    {
        CloningValidation found;
        // EXPECT, since ASSERT cannot be used in a function that returns a value. For a missing
        // ticket the failure is recorded and an empty message is returned.
        EXPECT_TRUE(storage->GetValidation(uuid, found));
        return found;
    }
    // Gives the stored answer as a number, or -1 when the field is not set, which keeps an open
    // ticket apart from any answer under test.
    int AnswerOf(const std::string& uuid)
    {
        const CloningValidation found = Ticket(uuid);
        return found.has_answer() ? found.answer() : -1;
    }
    /// Whether the ticket was written since SetUp.
    static bool Rewritten()
    {
        // The query has no filter on the uuid and expects a single 1, so it suits tests whose
        // table holds just one ticket.
        return Rows("SELECT UpdatedAt > '2001-02-03 04:05:06' FROM tblf_computercloningtickets_status") ==
               "1";
    }

    std::string hardware;
    std::string ticket;
    // One inner list per notification, in the order of the calls.
    std::vector<std::vector<std::string>> told;
};

TEST_F(DeviceStorageTicketsTest, AQuestionOpensAnUnansweredTicketOnAStoredDevice)
{
    const CloningValidation opened = Ticket(ticket);
    // The text form of a uuid: 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(opened.uuid().uuid().size(), 36u);
    EXPECT_FALSE(opened.has_answer());
    EXPECT_EQ(opened.device_uuid().uuid(), kPc1);
    EXPECT_EQ(opened.hardware_uuid().uuid(), hardware);
    EXPECT_EQ(opened.target_device_name(), "pc-1-clone");
    EXPECT_GE(opened.created_at().year(), 2024);
    // Only the first two columns of the aggregated row are compared. The first turns 1 for a
    // master image, the second is 1 while the computer has an open question.
    EXPECT_EQ(ComputerRow(kPc1).substr(0, 4), "0|1|");
    EXPECT_EQ(Rows("SELECT HEX(SourceUuid) = HEX(" + UuidLiteral(kServer) +
                   "), SourceUuid_id > 0, Severity FROM "
                   "tblf_computercloningtickets_status"),
              "1|1|3");

    // kPc2 is not enrolled in SetUp. The count below confirms that the refused question left no
    // row behind.
    EXPECT_THAT(
        [&] { storage->AddCloningValidationQuestion(kPc2, hardware, "none"); },
        ThrowsMessage<std::runtime_error>(
            "CDeviceStorage::AddCloningValidationQuestion: Device with uuid=" + kPc2 + " does not exist."));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tblf_computercloningtickets_status"), "1");

    // A rewrite stamps the update time; a removal closes the computer's question.
    CloningValidation changed = opened;
    // The copy keeps the uuid and all other fields, so the update hits the same ticket and differs
    // in the name alone.
    changed.set_target_device_name("renamed");
    storage->UpdateValidation(changed);
    EXPECT_TRUE(Rewritten());
    EXPECT_EQ(Ticket(ticket).target_device_name(), "renamed");
    // The creation time must survive a rewrite. The messages are compared in serialized form
    // because protobuf messages have no equality operator.
    EXPECT_EQ(Ticket(ticket).created_at().SerializeAsString(), opened.created_at().SerializeAsString());
    storage->RemoveValidation(ticket);
    CloningValidation gone;
    EXPECT_FALSE(storage->GetValidation(ticket, gone));
    EXPECT_EQ(ComputerRow(kPc1).substr(0, 4), "0|0|");
    // Inserting keeps the uuid of the given message, so the removed ticket is found under its old
    // uuid, with its first name, and the computer's question is open again.
    storage->InsertValidation(opened);
    EXPECT_EQ(Ticket(ticket).target_device_name(), "pc-1-clone");
    EXPECT_EQ(ComputerRow(kPc1).substr(0, 4), "0|1|");
}

// Takes each answer from a fresh, unanswered ticket and checks its effect on the ticket, on a
// second ticket of the same device, on the device's master settings, on the hardware and on the
// callback.
TEST_F(DeviceStorageTicketsTest, AnswersFromAnUnansweredTicket)
{
    const struct
    {
        CloningTicketAnswer answer;
        // The number the ticket reads back as, which need not identify the answer given: all three
        // master answers read 5, and their differences show only in the device's settings.
        int reads;
        bool master;
        HardwareCollisionHandling handling;
        HardwareDetectionReliability reliability;
    } cases[] = {
        {CloningTicketAnswer::CLONING_PERFORMED_CREATE_COMPUTER, 2, false,
         HardwareCollisionHandling::NEW_COMPUTER, HardwareDetectionReliability::RELIABLE},
        {CloningTicketAnswer::NO_CLONING_REMAP_HW, 4, false, HardwareCollisionHandling::NEW_COMPUTER,
         HardwareDetectionReliability::RELIABLE},
        {CloningTicketAnswer::NO_CLONING_SET_HW_UNRELIABLE, 3, false, HardwareCollisionHandling::NEW_COMPUTER,
         HardwareDetectionReliability::UNRELIABLE},
        {CloningTicketAnswer::SET_MASTER_WITH_HW_COLLISION_CREATE_NEW, 5, true,
         HardwareCollisionHandling::NEW_COMPUTER, HardwareDetectionReliability::RELIABLE},
        {CloningTicketAnswer::SET_MASTER_WITH_HW_COLLISION_RECOVER, 5, true,
         HardwareCollisionHandling::RECOVER_COMPUTER, HardwareDetectionReliability::RELIABLE},
        {CloningTicketAnswer::IS_MASTER, 5, true, HardwareCollisionHandling::RECOVER_COMPUTER,
         HardwareDetectionReliability::RELIABLE},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.answer);
        // The framework runs SetUp once per test and not once per case, so each case rebuilds its
        // state here. Otherwise it would start from a ticket that is already answered.
        ResetTables();
        SetUp();
        told.clear();
        const std::string other = storage->AddCloningValidationQuestion(kPc1, hardware, "other");
        ComputerMasterSettings given;
        given.set_is_master(true);
        // The settings ask for recovery in every case, yet SET_MASTER_WITH_HW_COLLISION_CREATE_NEW
        // must end with NEW_COMPUTER: there the answer decides. Only IS_MASTER takes over the
        // given vdi environment.
        given.set_hardware_collision_handling(HardwareCollisionHandling::RECOVER_COMPUTER);
        given.set_vdi_environment("pool");
        Answer(c.answer, kWriter, given);
        EXPECT_EQ(AnswerOf(ticket), c.reads);
        // Making a master image answers the device's other tickets too.
        EXPECT_EQ(AnswerOf(other), c.master ? 5 : -1);
        const DeviceEntity device = Device(kPc1);
        EXPECT_EQ(device.is_master(), c.master);
        EXPECT_EQ(device.master_settings().hardware_collision_handling(), c.handling);
        EXPECT_EQ(device.master_settings().vdi_environment(),
                  c.answer == CloningTicketAnswer::IS_MASTER ? "pool" : "");
        EXPECT_EQ(StoredHardware(hardware).reliability(), c.reliability);
        // Without a master mark the second column stays 1 although the ticket is answered, because
        // the other ticket is still open. A master image answers both, which leaves 1|0|.
        EXPECT_EQ(ComputerRow(kPc1).substr(0, 4), c.master ? "1|0|" : "0|1|");
        // Guards the access to told[0]. The callback runs once for every answer, but its list
        // names a device only when the hardware became unreliable.
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0], c.answer == CloningTicketAnswer::NO_CLONING_SET_HW_UNRELIABLE
                               ? std::vector<std::string>{kPc1}
                               : std::vector<std::string>{});
    }
}

TEST_F(DeviceStorageTicketsTest, AUserWithoutReadAndWriteOnTheComputerIsRefused)
{
    // The refusal is the same for answers that touch only the ticket, the device or the hardware.
    // The message names kPc1, so the rights are checked on the computer and not on the ticket.
    for (const auto answer :
         {CloningTicketAnswer::CLONING_PERFORMED_CREATE_COMPUTER, CloningTicketAnswer::IS_MASTER,
          CloningTicketAnswer::NO_CLONING_SET_HW_UNRELIABLE})
        EXPECT_THAT([&] { Answer(answer, kReader); },
                    ThrowsMessage<CSecurityException>("AuthorizeUser: User " + kReader +
                                                      " is not authorized to access object " + kPc1 +
                                                      " for: read write"));
    // A refused answer must leave no trace: no answer, no new update time, no master mark, no
    // change of the hardware and no notification.
    EXPECT_EQ(AnswerOf(ticket), -1);
    EXPECT_FALSE(Rewritten());
    EXPECT_FALSE(Device(kPc1).is_master());
    EXPECT_EQ(StoredHardware(hardware).reliability(), HardwareDetectionReliability::RELIABLE);
    EXPECT_TRUE(told.empty());
}

TEST_F(DeviceStorageTicketsTest, TheTicketInProcessAMissingTicketAndATicketAnsweredUnreliableAreRefused)
{
    storage->SetCloningTicketInProcess(ticket);
    EXPECT_THAT([&] { Answer(CloningTicketAnswer::NO_CLONING_REMAP_HW); },
                ThrowsMessage<CSecurityException>(Insufficient(ticket)));
    // Marking another uuid takes the place of the first mark, so the ticket can be answered again
    // even though some ticket is in process.
    storage->SetCloningTicketInProcess(UuidText(1));
    Answer(CloningTicketAnswer::NO_CLONING_SET_HW_UNRELIABLE);
    // With the mark cleared, the refusals below can come only from the stored answer. Once a
    // ticket is answered as unreliable, no other choice is accepted.
    storage->ClearCloningTicketInProcess();
    for (const auto answer : {CloningTicketAnswer::NO_CLONING_REMAP_HW, CloningTicketAnswer::IS_MASTER})
        EXPECT_THAT([&] { Answer(answer); }, ThrowsMessage<CSecurityException>(Insufficient(ticket)));
    EXPECT_EQ(AnswerOf(ticket), 3);
    // No ticket has this uuid. The text is the same as for a refused ticket, so a caller cannot
    // tell the two apart by it.
    EXPECT_THAT(
        [&]
        {
            storage->ResolveCloningValidationAnswer(kWriter, UuidText(2), CloningTicketAnswer::IS_MASTER,
                                                    ComputerMasterSettings(), [](const auto&) {});
        },
        ThrowsMessage<CSecurityException>(Insufficient(UuidText(2))));
    EXPECT_EQ(told.size(), 1u);
}

TEST_F(DeviceStorageTicketsTest, TheSameAnswerAgainWritesNothingAndTellsNobody)
{
    Answer(CloningTicketAnswer::CLONING_PERFORMED_CREATE_COMPUTER);
    ASSERT_TRUE(Rewritten());
    // Puts the update time back into the past. Without this, Rewritten would still report the
    // first answer and could not show that the second wrote nothing.
    Execute("UPDATE tblf_computercloningtickets_status SET UpdatedAt = '2001-02-03 04:05:06'");
    Answer(CloningTicketAnswer::CLONING_PERFORMED_CREATE_COMPUTER);
    EXPECT_FALSE(Rewritten());
    EXPECT_EQ(told.size(), 1u);
    EXPECT_EQ(
        lines->Count("debug: CDeviceStorage::ResolveCloningValidationAnswer: Cloning ticket with uuid = " +
                     ticket + " already answered with the same choice."),
        1u);
}

TEST_F(DeviceStorageTicketsTest, AChangedAnswerTakesAMasterImageMarkAway)
{
    ComputerMasterSettings given;
    given.set_is_master(true);
    given.add_computer_clone_naming_pattern("vdi-%d");
    Answer(CloningTicketAnswer::IS_MASTER, kWriter, given);
    ASSERT_TRUE(Device(kPc1).is_master());
    EXPECT_EQ(ComputerRow(kPc1).substr(0, 4), "1|0|");
    Answer(CloningTicketAnswer::NO_CLONING_REMAP_HW);
    EXPECT_EQ(AnswerOf(ticket), 4);
    const DeviceEntity device = Device(kPc1);
    EXPECT_FALSE(device.is_master());
    EXPECT_FALSE(device.master_settings().is_master());
    // Losing the mark clears is_master but keeps the rest of the settings, here the naming pattern
    // given with the first answer.
    EXPECT_THAT(device.master_settings().computer_clone_naming_pattern(), ElementsAre("vdi-%d"));
    // This computer has a single ticket and it is answered, so no question is open either and both
    // columns are 0.
    EXPECT_EQ(ComputerRow(kPc1).substr(0, 4), "0|0|");

    // A changed answer needs the device and its hardware.
    Execute("DELETE FROM tbl_authentication_hardware");
    EXPECT_THAT([&] { Answer(CloningTicketAnswer::CLONING_PERFORMED_CREATE_COMPUTER); },
                ThrowsMessage<std::runtime_error>(
                    "CDeviceStorage::ResolveCloningValidationAnswer: hardware does not exist."));
    Execute("DELETE FROM tbl_authentication_device");
    // Now the device and its hardware are both gone and the message is about the device, so the
    // device is looked up first. The expected text has a space before the second colon, unlike the
    // one for the hardware.
    EXPECT_THAT([&] { Answer(CloningTicketAnswer::CLONING_PERFORMED_CREATE_COMPUTER); },
                ThrowsMessage<std::runtime_error>(
                    "CDeviceStorage::ResolveCloningValidationAnswer : device does not exist."));
    EXPECT_EQ(AnswerOf(ticket), 4);
    // One notification for IS_MASTER and one for the remap; the two failed answers added none.
    EXPECT_EQ(told.size(), 2u);
}

TEST_F(DeviceStorageTicketsTest, UnreliableHardwareTellsEveryDeviceOnItAndRefusesAMasterImage)
{
    // The same machine data leads to the same hardware, which puts three devices on it. The rest
    // of the test rests on that, hence ASSERT.
    ASSERT_EQ(Enrol(kPc2, Machine("pc-1")).uuid().uuid(), hardware);
    ASSERT_EQ(Enrol(kPc3, Machine("pc-1")).uuid().uuid(), hardware);
    Answer(CloningTicketAnswer::NO_CLONING_SET_HW_UNRELIABLE);
    ASSERT_EQ(told.size(), 1u);
    std::vector<std::string> devices = told[0];
    // The order in which devices are reported is not part of the expectation, so the copy is
    // sorted before it is compared.
    std::sort(devices.begin(), devices.end());
    EXPECT_THAT(devices, ElementsAre(kPc1, kPc2, kPc3));
    EXPECT_EQ(StoredHardware(hardware).reliability(), HardwareDetectionReliability::UNRELIABLE);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tbl_authentication_device_fingerprint_hash"), "0");

    // A new, unanswered ticket, so that the refusal below is due to the unreliable hardware and
    // not to an earlier answer.
    const std::string second = storage->AddCloningValidationQuestion(kPc2, hardware, "second");
    try
    {
        storage->ResolveCloningValidationAnswer(kWriter, second,
                                                CloningTicketAnswer::SET_MASTER_WITH_HW_COLLISION_CREATE_NEW,
                                                ComputerMasterSettings(), [](const auto&) { ADD_FAILURE(); });
        // Reached only when nothing was thrown. It records a failure, as the check in the catch
        // block would otherwise be skipped unnoticed.
        ADD_FAILURE() << "no exception";
    }
    catch (const Brix::Common::Module::CLocalizedException& error)
    {
        EXPECT_EQ(error.GetLocalizedTextId(), 0x40000002Fu);
    }
    // The refused answer is not stored either: the second ticket stays open.
    EXPECT_EQ(AnswerOf(second), -1);
    EXPECT_FALSE(Device(kPc2).is_master());
}

TEST_F(DeviceStorageTicketsTest, OldTicketsAreListedUnansweredOrAll)
{
    storage->AddCloningValidationQuestion(kPc1, hardware, "answered");
    storage->AddCloningValidationQuestion(kPc1, hardware, "recent");
    // Together with the one from SetUp there are three tickets. Two are now ten days old, and the
    // one named recent keeps its present time.
    Execute(
        "UPDATE tblf_computercloningtickets_status SET Occurred = NOW() - INTERVAL 10 DAY WHERE "
        "TargetComputerName <> 'recent'");
    Execute(
        "UPDATE tblf_computercloningtickets_status SET Answer = 0x710000000000797 WHERE TargetComputerName = "
        "'answered'");
    const auto uuids = [](const std::vector<Brix::Common::DataDefinition::Common::Uuid>& listed)
    {
        std::vector<std::string> texts;
        for (const auto& uuid : listed)
            texts.push_back(uuid.uuid());
        return texts;
    };
    // The first argument is a minimum age in days. With 5, the recent ticket is too young and the
    // answered one is left out, so only the ticket from SetUp remains.
    EXPECT_THAT(uuids(storage->GetAllUnansweredCloningTickets(5, 0)), ElementsAre(ticket));
    EXPECT_EQ(storage->GetAllCloningTickets(5, 0).size(), 2u);
    // The second argument limits the number of tickets: two are old enough but one is returned,
    // while 0 above sets no limit.
    EXPECT_EQ(storage->GetAllCloningTickets(5, 1).size(), 1u);
    // Ten days do not reach the required eleven, so the list is empty.
    EXPECT_EQ(storage->GetAllCloningTickets(11, 0).size(), 0u);
}

}  // namespace
}  // namespace Brix::Testing::Devices
