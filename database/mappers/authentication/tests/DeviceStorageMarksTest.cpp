// Master images, malformed and unreliable hardware and the re-attachment of
// devices in the device storage on MariaDB, with the console users' rights
// from the access hierarchy and the aggregated computer rows that follow.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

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
using Brix::Common::Services::Authentication::CloningValidation;
using Brix::Common::Services::Authentication::HardwareDetectionReliability;
using testing::ElementsAre;
using testing::ThrowsMessage;

// The hardware status of each reliability in tbl_computers_aggr.
constexpr std::int64_t kStatusOfNoInformation = 0x71000000000078C;

// The whole message expected when a user lacks rights on an object. ThrowsMessage with a string
// compares the text exactly, so user, object and the closing list of rights must match to the last
// space. The list is fixed because the calls tested with it need read and write together.
std::string Refusal(const std::string& user, const std::string& object)
{
    return "AuthorizeUser: User " + user + " is not authorized to access object " + object +
           " for: read write";
}

// Sets is_master inside the settings too, so that a test can see the storage clear this inner flag
// when it unmarks a device while the handling and the naming pattern stay as given.
ComputerMasterSettings Settings(HardwareCollisionHandling handling, const std::string& pattern)
{
    ComputerMasterSettings settings;
    settings.set_is_master(true);
    settings.set_hardware_collision_handling(handling);
    settings.add_computer_clone_naming_pattern(pattern);
    return settings;
}

// Ticket answers travel through the helpers as plain numbers with -1 for an open ticket, so a test
// can write the state before and after a call as two short lists in the same order.
class DeviceStorageMarksTest : public DeviceStorageTest
{
protected:
    /// Gives the computer's tickets these answers in order (-1: none) and
    /// returns their uuids.
    std::vector<std::string> Tickets(const std::string& computer, const std::vector<int>& answers)
    {
        std::vector<std::string> uuids;
        for (const int answer : answers)
        {
            // The ticket names UuidText(3) as its hardware, which these tests do not store, so
            // what happens to the tickets depends on the computer alone.
            uuids.push_back(storage->AddCloningValidationQuestion(computer, UuidText(3), "clone"));
            // An open ticket is one whose answer was never set, so -1 leaves the ticket as it was
            // created: {-1, 2, 4} gives one open ticket and two answered ones.
            if (answer < 0)
                continue;
            // The stored ticket is read back first, so that the update is handed the complete
            // record with nothing but the answer changed.
            CloningValidation ticket;
            EXPECT_TRUE(storage->GetValidation(uuids.back(), ticket));
            ticket.set_answer(static_cast<CloningTicketAnswer>(answer));
            storage->UpdateValidation(ticket);
        }
        return uuids;
    }
    /// The answers of the tickets in order, -1 for none.
    std::vector<int> Answers(const std::vector<std::string>& uuids)
    {
        std::vector<int> answers;
        for (const auto& uuid : uuids)
        {
            // A new message for each uuid keeps an answer read for one ticket from being taken for
            // the answer of the next.
            CloningValidation ticket;
            EXPECT_TRUE(storage->GetValidation(uuid, ticket));
            // An unset protobuf field reads as its default value, which could pass for a real
            // answer; has_answer() tells an open ticket from an answered one.
            answers.push_back(ticket.has_answer() ? ticket.answer() : -1);
        }
        return answers;
    }
    // Writes the hardware table directly, past the storage, so a test can put hardware into a
    // state that enrolling its fingerprint would not give. The statement names no other table: the
    // computers' aggregated rows are left for the storage to bring up to date.
    static void SetReliability(const std::string& hardware, HardwareDetectionReliability reliability)
    {
        Execute("UPDATE tbl_authentication_hardware SET reliability = " + std::to_string(reliability) +
                " WHERE hardware_uuid = " + UuidLiteral(hardware));
    }
    static std::string Status(HardwareDetectionReliability reliability)
    {
        // The status is the base number plus the reliability's enum number. It is written in
        // decimal because ComputerRow returns the status column that way.
        return std::to_string(kStatusOfNoInformation + reliability);
    }
};

TEST_F(DeviceStorageMarksTest, OnlyADeviceOnReliableHardwareBecomesAMasterImage)
{
    for (const auto reliability :
         {HardwareDetectionReliability::RELIABLE, HardwareDetectionReliability::UNRELIABLE,
          HardwareDetectionReliability::NO_INFORMATION, HardwareDetectionReliability::DETECTION_DISABLED})
    {
        SCOPED_TRACE(reliability);
        // SetUp prepares the tables once per test, not once per loop pass. Without this reset the
        // next reliability would start with the device, the master mark and the tickets of the one
        // before.
        ResetTables();
        const std::string hardware = Enrol(kPc1, Machine("pc-1")).uuid().uuid();
        // Enrolling this machine gives reliable hardware, so the reliability under test has to be
        // forced afterwards and before the mark is tried.
        SetReliability(hardware, reliability);
        // One open ticket and two answered ones show that a successful mark overwrites given
        // answers too, and that a refused one touches none of them.
        const auto tickets = Tickets(kPc1, {-1, 2, 4});
        const bool reliable = reliability == HardwareDetectionReliability::RELIABLE;
        const auto mark = [&]
        {
            storage->MarkDeviceAsMasterImage(kWriter, kPc1,
                                             Settings(HardwareCollisionHandling::RECOVER_COMPUTER, "vdi-%d"));
        };
        if (reliable)
            mark();
        else
        {
            // A plain try block instead of ThrowsMessage, because the localized text id is checked
            // as well as the message. ADD_FAILURE reports a call that returns normally; an
            // exception of another type leaves the block and fails the test.
            try
            {
                mark();
                ADD_FAILURE() << "no exception";
            }
            catch (const Brix::Common::Module::CLocalizedException& error)
            {
                EXPECT_STREQ(error.what(),
                             "CDeviceStorage::MarkDeviceAsMasterImage: hardware is not reliable.");
                EXPECT_EQ(error.GetLocalizedTextId(), 0x40000002Fu);
            }
        }
        const DeviceEntity device = Device(kPc1);
        EXPECT_EQ(device.is_master(), reliable);
        // The call asked for RECOVER_COMPUTER, so reading NEW_COMPUTER after a refusal shows that
        // none of the requested settings were stored.
        EXPECT_EQ(
            device.master_settings().hardware_collision_handling(),
            reliable ? HardwareCollisionHandling::RECOVER_COMPUTER : HardwareCollisionHandling::NEW_COMPUTER);
        // Every ticket, answered or not, reads IS_MASTER, and the computer has none open.
        EXPECT_THAT(Answers(tickets), reliable ? ElementsAre(5, 5, 5) : ElementsAre(-1, 2, 4));
        // The first four characters are the master flag and the ticket flag. "1|0|" is a master
        // image without open tickets; "0|1|" is the refused case, where the first ticket is still
        // unanswered.
        EXPECT_EQ(ComputerRow(kPc1).substr(0, 4), reliable ? "1|0|" : "0|1|");
    }
}

TEST_F(DeviceStorageMarksTest, MasterImageMarksNeedReadAndWriteOnTheDevice)
{
    Enrol(kPc1, Machine("pc-1"));
    Enrol(kPc3, Machine("pc-3"));
    const ComputerMasterSettings settings = Settings(HardwareCollisionHandling::NEW_COMPUTER, "clone");
    const struct
    {
        // Each pair breaks one side of the right: kWriter may change kPc1, so the first row fails
        // because of the user, and the second fails because of the device.
        std::string user;
        std::string device;
    } refused[] = {{kReader, kPc1}, {kWriter, kPc3}};
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.user + " on " + c.device);
        // The calls capture the loop's row by reference and run within the same pass. The last one
        // passes a callback that does nothing, because an empty one would throw
        // std::bad_function_call and hide a missing refusal.
        const std::vector<std::function<void()>> calls = {
            [&] { storage->MarkDeviceAsMasterImage(c.user, c.device, settings); },
            [&] { storage->UnmarkDeviceAsMasterImage(c.user, c.device); },
            [&] { storage->MarkDeviceHardwareAsUnreliable(c.user, c.device, [](const auto&) {}); },
        };
        for (const auto& call : calls)
            EXPECT_THAT(call,
                        ThrowsMessage<Brix::Common::Security::CSecurityException>(Refusal(c.user, c.device)));
        // Checked after all three calls: a refusal must come before anything is written, so the
        // device is no master image and its hardware is still reliable.
        EXPECT_FALSE(Device(c.device).is_master());
        EXPECT_EQ(StoredHardware(Device(c.device).hw_uuid().uuid()).reliability(),
                  HardwareDetectionReliability::RELIABLE);
    }
}

TEST_F(DeviceStorageMarksTest, UnmarkingKeepsTheSettingsAndReopensTheTicketsOfTheMasterAnswers)
{
    Enrol(kPc1, Machine("pc-1"));
    storage->MarkDeviceAsMasterImage(kWriter, kPc1,
                                     Settings(HardwareCollisionHandling::RECOVER_COMPUTER, "vdi"));
    // The tickets are made after the mark, because marking sets the computer's existing tickets to
    // the master answer and would wipe out the answers chosen here.
    const auto tickets = Tickets(kPc1, {0, 1, 2, 3, 4, 5, -1});
    storage->UnmarkDeviceAsMasterImage(kWriter, kPc1);
    const DeviceEntity device = Device(kPc1);
    EXPECT_FALSE(device.is_master());
    // Settings() had set this inner flag to true, so the unmarking has to clear it in the stored
    // settings as well as on the device.
    EXPECT_FALSE(device.master_settings().is_master());
    EXPECT_EQ(device.master_settings().hardware_collision_handling(),
              HardwareCollisionHandling::RECOVER_COMPUTER);
    EXPECT_THAT(device.master_settings().computer_clone_naming_pattern(), ElementsAre("vdi"));
    // Answers 0, 1 and 5 are taken back and their tickets are open again; 2, 3 and 4 stand, and
    // the ticket that was never answered stays open.
    EXPECT_THAT(Answers(tickets), ElementsAre(-1, -1, 2, 3, 4, -1, -1));
    EXPECT_EQ(ComputerRow(kPc1).substr(0, 4), "0|1|");
}

TEST_F(DeviceStorageMarksTest, MarksOfMissingDevicesAndHardwareFail)
{
    // Leaves two kinds of gap: kPc1 was never enrolled, so its device is missing, while kPc2 has a
    // device whose hardware row is deleted next. The uuid kept here then names no stored hardware.
    const std::string hardware = Enrol(kPc2, Machine("pc-2")).uuid().uuid();
    Execute("DELETE FROM tbl_authentication_hardware");
    const ComputerMasterSettings settings;
    const struct
    {
        std::function<void()> call;
        // Compared as a whole, so the uneven spacing before the colons is part of what is
        // expected. ReattachToNewHardware reports the text of MapDeviceToHardware, since the
        // missing device is noticed when the hardware is mapped to it.
        std::string error;
    } cases[] = {
        {[&] { storage->MarkDeviceAsMasterImage(kWriter, kPc1, settings); },
         "CDeviceStorage::MarkDeviceAsMasterImage: device does not exist."},
        {[&] { storage->MarkDeviceAsMasterImage(kWriter, kPc2, settings); },
         "CDeviceStorage::MarkDeviceAsMasterImage: hardware does not exist."},
        {[&] { storage->UnmarkDeviceAsMasterImage(kWriter, kPc1); },
         "CDeviceStorage::UnmarkDeviceAsMasterImage : device does not exist."},
        {[&] { storage->MarkDeviceHardwareAsUnreliable(kWriter, kPc1, [](const auto&) {}); },
         "CDeviceStorage::MarkDeviceHardwareAsUnreliable: device with given uuid does not exist."},
        {[&] { storage->MarkDeviceHardwareAsUnreliable(kWriter, kPc2, [](const auto&) {}); },
         "CDeviceStorage::MarkDeviceHardwareAsUnreliable: hardware with given uuid does not exist."},
        {[&] { storage->MarkDeviceAsHardwareMalformed(kPc1); },
         "CDeviceStorage::MarkDeviceAsHardwareMalformed : device does not exist."},
        {[&] { storage->UnmarkDeviceAsHardwareMalformed(kPc1); },
         "CDeviceStorage::UnmarkDeviceAsHardwareMalformed : device does not exist."},
        {[&] { storage->ReattachToMalformedHardware(kPc1, hardware, ""); },
         "CDeviceStorage::ReattachToMalformedHardware : device does not exist."},
        {[&] { storage->ReattachToMalformedHardware(kPc2, hardware, ""); },
         "CDeviceStorage::ReattachToMalformedHardware : hardware does not exist."},
        {[&] { storage->ReattachFromMalformedHardware(kPc1, hardware); },
         "CDeviceStorage::ReattachFromMalformedHardware : Device with uuid: " + kPc1 + " doesnt exist."},
        {[&] { storage->ReattachFromMalformedHardware(kPc2, hardware); },
         "CDeviceStorage::ReattachFromMalformedHardware : hardware with uuid " + hardware +
             " does not exist."},
        {[&] { storage->MapDeviceToHardware(kPc1, hardware, std::nullopt); },
         "CDeviceStorage::MapDeviceToHardware : Device with uuid: " + kPc1 + " doesnt exist."},
        {[&] { storage->ReattachToNewHardware(Machine("pc-1"), kPc1, ""); },
         "CDeviceStorage::MapDeviceToHardware : Device with uuid: " + kPc1 + " doesnt exist."},
    };
    for (const auto& c : cases)
        EXPECT_THAT(c.call, ThrowsMessage<std::runtime_error>(c.error));
    // Every failure rolled its transaction back.
    EXPECT_EQ(Device(kPc2).hw_uuid().uuid(), hardware);
    // ReattachToMalformedHardware found this device but not the hardware, and must not leave the
    // device marked behind.
    EXPECT_FALSE(Device(kPc2).is_hardware_malformed());
    // Covers ReattachToNewHardware too: hardware made for the new fingerprint may not outlive the
    // failed mapping to the missing device.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tbl_authentication_hardware"), "0");
}

TEST_F(DeviceStorageMarksTest, UnreliableHardwareLosesSaltHashesAndEveryMasterImageOnIt)
{
    const struct
    {
        const char* name;
        // The reliability just before the call. Reliable and unreliable hardware is acted on;
        // hardware without information or with detection disabled is left as it is, including the
        // master image on it.
        HardwareDetectionReliability reliability;
        // False gives the fingerprint version 0. Such hardware keeps its reliability, salt and
        // hash, yet its master images are still unmarked.
        bool withData;
        HardwareDetectionReliability after;
        bool unmarks;
    } cases[] = {
        {"reliable", HardwareDetectionReliability::RELIABLE, true, HardwareDetectionReliability::UNRELIABLE,
         true},
        {"unreliable again", HardwareDetectionReliability::UNRELIABLE, true,
         HardwareDetectionReliability::UNRELIABLE, true},
        {"reliable without fingerprint data", HardwareDetectionReliability::RELIABLE, false,
         HardwareDetectionReliability::RELIABLE, true},
        {"no information", HardwareDetectionReliability::NO_INFORMATION, true,
         HardwareDetectionReliability::NO_INFORMATION, false},
        {"detection disabled", HardwareDetectionReliability::DETECTION_DISABLED, true,
         HardwareDetectionReliability::DETECTION_DISABLED, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ResetTables();
        DeviceFingerprint fingerprint = Machine("shared");
        if (!c.withData)
            fingerprint.set_version(0);
        const std::string hardware = Enrol(kPc1, fingerprint).uuid().uuid();
        // The same fingerprint must lead all three computers to one hardware, since everything
        // below is checked through this single uuid. kWriter has no rights on kPc3: they are
        // needed on the device named in the call, not on the others sharing its hardware.
        ASSERT_EQ(Enrol(kPc2, fingerprint).uuid().uuid(), hardware);
        ASSERT_EQ(Enrol(kPc3, fingerprint).uuid().uuid(), hardware);
        // Only devices on reliable hardware can be marked, and a fingerprint of version 0 is not
        // enrolled as reliable. So the hardware is made reliable for the mark and gets the
        // reliability of the case afterwards.
        SetReliability(hardware, HardwareDetectionReliability::RELIABLE);
        storage->MarkDeviceAsMasterImage(kWriter, kPc2,
                                         Settings(HardwareCollisionHandling::NEW_COMPUTER, "m"));
        SetReliability(hardware, c.reliability);
        // The shared fingerprint has no salt, so a salt row is added by hand to have one whose
        // removal can be seen. The hash row comes from the enrolments.
        Execute(
            "INSERT INTO tbl_authentication_device_fingerprint_salt (hardware_uuid, salt, last_seen) "
            "VALUES (" +
            UuidLiteral(hardware) + ", REPEAT('s', 16), NOW())");
        // The login days make the order kPc2, kPc3, kPc1 from newest to oldest, which differs from
        // the order of enrolment, so the list handed to the callback can be checked for its
        // sorting.
        for (const auto& [computer, day] :
             {std::pair{kPc1, "01"}, std::pair{kPc3, "02"}, std::pair{kPc2, "03"}})
            Execute("UPDATE tbl_authentication_device SET last_login = '2024-01-" + std::string(day) +
                    "' WHERE device_uuid = " + UuidLiteral(computer));

        std::vector<std::vector<std::string>> told;
        // The call returns true even where it changes nothing, and the callback then runs once
        // with an empty list.
        EXPECT_TRUE(storage->MarkDeviceHardwareAsUnreliable(
            kWriter, kPc1, [&](const auto& devices) { told.push_back(devices); }));
        ASSERT_EQ(told.size(), 1u);
        // The list holds all devices on the hardware, newest login first, although only kPc2 was a
        // master image.
        const std::vector<std::string> unmarked =
            c.unmarks ? std::vector<std::string>{kPc2, kPc3, kPc1} : std::vector<std::string>{};
        EXPECT_EQ(told[0], unmarked);
        EXPECT_EQ(Device(kPc2).is_master(), !c.unmarks);
        EXPECT_EQ(Device(kPc2).master_settings().hardware_collision_handling(),
                  HardwareCollisionHandling::NEW_COMPUTER);
        const Hardware after = StoredHardware(hardware);
        EXPECT_EQ(after.reliability(), c.after);
        // Salt and hash go only when the hardware is acted on and has fingerprint data; either
        // condition alone leaves both rows in place.
        const bool stripped = c.unmarks && c.withData;
        EXPECT_EQ(Rows("SELECT COUNT(*) FROM tbl_authentication_device_fingerprint_salt"),
                  stripped ? "0" : "1");
        EXPECT_EQ(Rows("SELECT COUNT(*) FROM tbl_authentication_device_fingerprint_hash"),
                  stripped ? "0" : "1");
        // The computers' rows follow: no master, the hardware's status.
        for (const auto& computer : {kPc1, kPc2, kPc3})
            if (c.unmarks)
            {
                // Joins the master flag with the text after the last bar, leaving out the ticket
                // flag and the hardware: a row "0|0|AB|7" becomes "0|7".
                EXPECT_EQ(ComputerRow(computer).substr(0, 2) +
                              ComputerRow(computer).substr(ComputerRow(computer).rfind('|') + 1),
                          "0|" + Status(c.after));
            }
    }
    // A caller without callback learns of it after the commit.
    EXPECT_THROW(storage->MarkDeviceHardwareAsUnreliable(kWriter, kPc1, nullptr), std::bad_function_call);
}

TEST_F(DeviceStorageMarksTest, MalformedMarksOfDevicesAndReattachmentToAndFromMalformedHardware)
{
    const std::string own = Enrol(kPc1, Machine("pc-1")).uuid().uuid();
    const std::string parking = Enrol(kPc2, Machine("parking")).uuid().uuid();
    storage->MarkDeviceAsHardwareMalformed(kPc1);
    EXPECT_TRUE(Device(kPc1).is_hardware_malformed());
    // The mark belongs to the device alone; the hardware has a flag of its own, which this call
    // leaves unset.
    EXPECT_FALSE(StoredHardware(own).is_malformed());
    storage->UnmarkDeviceAsHardwareMalformed(kPc1);
    EXPECT_FALSE(Device(kPc1).is_hardware_malformed());

    const std::string waited = storage->AddCloningValidationQuestion(kPc1, parking, "waited");
    // A second ticket for the same computer and hardware, to show that only the ticket named in
    // the call is consumed.
    const std::string other = storage->AddCloningValidationQuestion(kPc1, parking, "other");
    // An empty ticket uuid moves the device without consuming a ticket. The next call repeats the
    // move for a device already there, which is allowed, and consumes the ticket it names.
    storage->ReattachToMalformedHardware(kPc1, parking, "");
    storage->ReattachToMalformedHardware(kPc1, parking, waited);
    CloningValidation ticket;
    EXPECT_FALSE(storage->GetValidation(waited, ticket));
    EXPECT_TRUE(storage->GetValidation(other, ticket));
    EXPECT_EQ(Device(kPc1).hw_uuid().uuid(), parking);
    EXPECT_TRUE(Device(kPc1).is_hardware_malformed());
    EXPECT_TRUE(StoredHardware(parking).is_malformed());
    // A failure keeps the ticket that it would have consumed.
    EXPECT_THROW(storage->ReattachToMalformedHardware(kPc3, parking, other), std::runtime_error);
    // kPc3 is not enrolled in this test, so the move failed and the removal of the ticket was
    // undone or never reached.
    EXPECT_TRUE(storage->GetValidation(other, ticket));

    storage->ReattachFromMalformedHardware(kPc1, own);
    EXPECT_EQ(Device(kPc1).hw_uuid().uuid(), own);
    EXPECT_FALSE(Device(kPc1).is_hardware_malformed());
    EXPECT_FALSE(StoredHardware(own).is_malformed());
    // The ticket flag is 1 because the second ticket is still open. The database formats the
    // expected uuid itself, so both sides have the same upper-case hexadecimal form.
    EXPECT_EQ(ComputerRow(kPc1), "0|1|" + Rows("SELECT HEX(" + UuidLiteral(own) + ")") + "|" +
                                     Status(HardwareDetectionReliability::RELIABLE));
}

TEST_F(DeviceStorageMarksTest, ReattachmentToNewHardwareAndAwayFromUnreliableHardware)
{
    const std::string previous = Enrol(kPc1, Machine("pc-1")).uuid().uuid();
    const std::string cloned = Enrol(kPc2, Machine("pc-2")).uuid().uuid();
    // Moving to the hardware of the new fingerprint consumes the ticket.
    const std::string ticket = storage->AddCloningValidationQuestion(kPc1, cloned, "moved");
    storage->ReattachToNewHardware(Machine("pc-1-new"), kPc1, ticket);
    const std::string moved = Device(kPc1).hw_uuid().uuid();
    EXPECT_NE(moved, previous);
    EXPECT_EQ(StoredHardware(moved).device_fingerprint().fqdn(), "pc-1-new");
    CloningValidation found;
    EXPECT_FALSE(storage->GetValidation(ticket, found));

    // Away from unreliable hardware: the previous hardware and the ticket's hardware lose their identifiers.
    const std::string second = storage->AddCloningValidationQuestion(kPc1, cloned, "unreliable");
    // Two hardwares are involved besides the new one: the previous hardware passed first, and the
    // one named by the ticket, which belongs to kPc2.
    storage->ReattachFromUnreliableHardware(moved, Machine("pc-1-own"), kPc1, second);
    const std::string own = Device(kPc1).hw_uuid().uuid();
    EXPECT_NE(own, moved);
    EXPECT_FALSE(storage->GetValidation(second, found));
    for (const auto& stripped : {moved, cloned})
    {
        EXPECT_EQ(StoredHardware(stripped).reliability(), HardwareDetectionReliability::UNRELIABLE);
        EXPECT_EQ(
            Rows("SELECT COUNT(*) FROM tbl_authentication_device_fingerprint_hash WHERE hardware_uuid = " +
                 UuidLiteral(stripped)),
            "0");
    }
    EXPECT_EQ(StoredHardware(own).reliability(), HardwareDetectionReliability::RELIABLE);
    // kPc2 is not named in the call, but it sits on the ticket's hardware, so its aggregated row
    // has to take over the new status.
    EXPECT_EQ(ComputerRow(kPc2).substr(ComputerRow(kPc2).rfind('|') + 1),
              Status(HardwareDetectionReliability::UNRELIABLE));

    // Without previous hardware and with a ticket whose hardware is gone: only the move and the removal.
    const std::string third = storage->AddCloningValidationQuestion(kPc1, UuidText(404), "gone");
    storage->ReattachFromUnreliableHardware("", Machine("pc-1-last"), kPc1, third);
    EXPECT_EQ(StoredHardware(Device(kPc1).hw_uuid().uuid()).device_fingerprint().fqdn(), "pc-1-last");
    // The device has just left this hardware, but the previous hardware was passed as empty, so
    // nothing says that it should be made unreliable.
    EXPECT_EQ(StoredHardware(own).reliability(), HardwareDetectionReliability::RELIABLE);
    EXPECT_FALSE(storage->GetValidation(third, found));
}

TEST_F(DeviceStorageMarksTest, MappingSetsOnlyWhatIsGiven)
{
    const std::string hardware = Enrol(kPc1, Machine("pc-1")).uuid().uuid();
    Enrol(kPc2, Machine("pc-2"));
    // With neither given nothing is read: a device that does not exist is no error.
    storage->MapDeviceToHardware(kPc3, std::nullopt, std::nullopt);
    // The third argument is the master device: its uuid is stored as the master uuid, while the
    // device stays on its own hardware.
    storage->MapDeviceToHardware(kPc2, std::nullopt, Device(kPc1));
    EXPECT_EQ(Device(kPc2).master_uuid().uuid(), kPc1);
    EXPECT_NE(Device(kPc2).hw_uuid().uuid(), hardware);
    // Now only the hardware is given, and the master uuid set by the call before has to survive.
    storage->MapDeviceToHardware(kPc2, hardware, std::nullopt);
    EXPECT_EQ(Device(kPc2).hw_uuid().uuid(), hardware);
    EXPECT_EQ(Device(kPc2).master_uuid().uuid(), kPc1);
}

}  // namespace
}  // namespace Brix::Testing::Devices
