// Devices and hardware in the device storage on MariaDB: adding, finding and
// removing them, their lookups through the access hierarchy, and the removal
// of a removed computer's device inside the change's work.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/uuid/string_generator.hpp>

#include "database/hierarchy/Computer.h"
#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/mappers/authentication/tests/DeviceStorageFixture.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Testing::Devices
{
namespace
{

using Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using testing::ElementsAre;
using testing::ThrowsMessage;

// ThrowsMessage compares the whole text here, so any change to the wording of the exception has to
// be made in this constant too.
constexpr const char* kInUse =
    "CDeviceStorage::RemoveHardware: Unable to remove hardware - one or more devices using it!";

// Used on group uuids to show that they are compared with exact case, unlike computer names. The
// cast to unsigned char is needed because std::toupper is undefined for negative values, which a
// plain char can hold.
std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Adds counts of dependent rows to the storage fixture, so that one short text shows which rows of
// a device or hardware survived a removal.
class DeviceStorageDevicesTest : public DeviceStorageTest
{
protected:
    /// The device's rows: its own, its tickets and its credentials.
    static std::string DeviceRows(const std::string& device)
    {
        // An enrolled device with a credential and no open ticket gives 1/0/1; after its removal
        // the text is 0/0/0.
        return Rows("SELECT COUNT(*) FROM tbl_authentication_device WHERE device_uuid = " +
                    UuidLiteral(device)) +
               "/" +
               Rows("SELECT COUNT(*) FROM tblf_computercloningtickets_status WHERE ComputerUuid = " +
                    UuidLiteral(device)) +
               "/" +
               Rows("SELECT COUNT(*) FROM tbl_authentication_credential WHERE entity_uuid = " +
                    UuidLiteral(device));
    }
    /// The hardware's rows: its own, its salts and its hashes.
    static std::string HardwareRows(const std::string& hardware)
    {
        // One condition serves all three queries because the tables share the column name
        // hardware_uuid. Hardware with a hash but no salt gives 1/0/1.
        const std::string where = " WHERE hardware_uuid = " + UuidLiteral(hardware);
        return Rows("SELECT COUNT(*) FROM tbl_authentication_hardware" + where) + "/" +
               Rows("SELECT COUNT(*) FROM tbl_authentication_device_fingerprint_salt" + where) + "/" +
               Rows("SELECT COUNT(*) FROM tbl_authentication_device_fingerprint_hash" + where);
    }
};

TEST_F(DeviceStorageDevicesTest, AddedDevicesGetTheirHardwareTimesAndSettingsAndConsumeTheirTicket)
{
    const std::string known = Enrol(kPc1, Machine("pc-1")).uuid().uuid();
    // This ticket is never passed to AddDevice, so it must outlive the one made in the second
    // case. The query after the loop has no condition and expects a single 1, so it also fails if
    // a second ticket is left over.
    const std::string kept = storage->AddCloningValidationQuestion(kPc1, known, "kept");
    const struct
    {
        const char* name;
        std::string computer;
        DeviceFingerprint fingerprint;
        bool withTicket;
        bool withTimesAndSettings;
    } cases[] = {
        {"a new machine, no ticket", kPc2, Machine("pc-2"), false, false},
        {"a malformed machine with times, settings and a ticket", kPc3,
         []
         {
             // One malformed entry in the BIOS data is enough to have both the hardware and the
             // device flagged as malformed.
             auto malformed = Machine("pc-3");
             malformed.mutable_bios_data()->add_malformed_data(DeviceFingerprint::BIOS_UUID);
             return malformed;
         }(),
         true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The ticket is opened for kPc1 although kPc3 is being enrolled. The kept ticket belongs
        // to kPc1 as well and stays, so the ticket's own uuid decides which one is consumed, not
        // its computer.
        const std::string ticket =
            c.withTicket ? storage->AddCloningValidationQuestion(kPc1, known, "pc") : "";
        DeviceEntity device;
        device.mutable_uuid()->set_uuid(c.computer);
        if (c.withTimesAndSettings)
        {
            device.mutable_created_at()->set_year(2020);
            device.mutable_created_at()->set_month(2);
            device.mutable_created_at()->set_day(3);
            device.mutable_master_settings()->set_is_master(true);
            device.mutable_master_settings()->add_computer_clone_naming_pattern("clone-%d");
        }
        Hardware hardware;
        // An impossible id, so that the check for a positive one below proves that AddDevice fills
        // the output.
        hardware.set_id(-5);
        storage->AddDevice(device, hardware, c.fingerprint, ticket, Credential(c.computer));
        // One flag stands for both properties because the second case combines them. A new case
        // that has only one of them needs a field of its own in the table.
        const bool malformed = c.withTimesAndSettings;

        EXPECT_EQ(device.hw_uuid().uuid(), hardware.uuid().uuid());
        EXPECT_EQ(device.is_hardware_malformed(), malformed);
        EXPECT_EQ(hardware.is_malformed(), malformed);
        EXPECT_GT(hardware.id(), 0);
        // The caller's device keeps its own times; the stored one gets them when it has none.
        EXPECT_EQ(device.has_created_at(), c.withTimesAndSettings);
        const DeviceEntity stored = Device(c.computer);
        EXPECT_EQ(stored.hw_uuid().uuid(), hardware.uuid().uuid());
        EXPECT_EQ(stored.is_hardware_malformed(), malformed);
        // A creation time from the caller is stored as it is. Otherwise the storage supplies one,
        // of which this line only demands that the year is not 2020.
        EXPECT_EQ(stored.created_at().year() == 2020, c.withTimesAndSettings);
        // The last login is filled in only together with a missing creation time: the device that
        // brings 2020-02-03 and no login is stored without a login.
        EXPECT_EQ(stored.has_last_login(), !c.withTimesAndSettings);
        if (!c.withTimesAndSettings)
        {
            // Both times come out equal to the last field, so they must be taken from one reading
            // of the clock and not from two.
            EXPECT_EQ(stored.last_login().SerializeAsString(), stored.created_at().SerializeAsString());
        }
        EXPECT_EQ(stored.master_settings().is_master(), c.withTimesAndSettings);
        EXPECT_EQ(stored.master_settings().computer_clone_naming_pattern_size(),
                  c.withTimesAndSettings ? 1 : 0);
        // The zero counts tickets of the enrolled computer. The ticket used here was opened for
        // kPc1, so its removal is shown by the check after the loop and not by this one.
        EXPECT_EQ(DeviceRows(c.computer), "1/0/1");
        // The uuid goes through the same SQL literal and HEX as the column, so both sides have the
        // same form. The status is converted to decimal text because ComputerRow casts it to
        // characters.
        EXPECT_EQ(ComputerRow(c.computer),
                  "0|0|" + Rows("SELECT HEX(" + UuidLiteral(hardware.uuid().uuid()) + ")") + "|" +
                      std::to_string(0x71000000000078D));
    }
    // Only the ticket an enrolment waited on is gone.
    EXPECT_EQ(Rows("SELECT HEX(TicketUuid) = HEX(" + UuidLiteral(kept) +
                   ") FROM tblf_computercloningtickets_status"),
              "1");
}

TEST_F(DeviceStorageDevicesTest, DevicesAreFoundByUuidAndTheirHardwareThroughThem)
{
    Enrol(kPc2, Machine("pc-2"));
    const std::string third = Enrol(kPc3, Machine("pc-3")).uuid().uuid();
    DeviceEntity device;
    EXPECT_FALSE(storage->GetDeviceByUuid({}, device));
    // Neither computer is enrolled in this test. The search then reports false and leaves the
    // output without a uuid.
    EXPECT_FALSE(storage->GetDeviceByUuid({kPc1, kPcLab}, device));
    EXPECT_FALSE(device.has_uuid());
    // Both kPc3 and kPc2 have a device, and kPc2 is returned although it comes last in the list,
    // so the order of the argument does not decide.
    ASSERT_TRUE(storage->GetDeviceByUuid({kPc3, kPc1, kPc2}, device));
    EXPECT_EQ(device.uuid().uuid(), kPc2);

    Hardware hardware;
    EXPECT_FALSE(storage->GetHardwareByDevice(kPc1, hardware));
    ASSERT_TRUE(storage->GetHardwareByDevice(kPc3, hardware));
    EXPECT_EQ(hardware.uuid().uuid(), third);
    EXPECT_EQ(hardware.device_fingerprint().fqdn(), "pc-3");
    // Deletes the hardware under a device that still refers to it: the lookup then returns false,
    // the same answer as for a computer without a device.
    Execute("DELETE FROM tbl_authentication_hardware WHERE hardware_uuid = " + UuidLiteral(third));
    EXPECT_FALSE(storage->GetHardwareByDevice(kPc3, hardware));

    std::vector<std::string> uuids{"left over"};
    storage->GetDeviceUuids(uuids);
    // ElementsAre compares position by position, so sorting keeps the check independent of the
    // order in which the storage lists the uuids.
    std::sort(uuids.begin(), uuids.end());
    EXPECT_THAT(uuids, ElementsAre(kPc2, kPc3));
    std::vector<DeviceEntity> devices(3);
    storage->GetDevicesByHardware(third, devices);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].uuid().uuid(), kPc3);
    // kPcLab has no device in this test and its name is still found, so the lookup does not depend
    // on enrolment. An unknown uuid gives empty text instead of an exception.
    EXPECT_EQ(storage->GetDeviceFQDNByUuid(kPcLab), "PC-Lab");
    EXPECT_EQ(storage->GetDeviceFQDNByUuid(UuidText(42)), "");
}

TEST_F(DeviceStorageDevicesTest, DevicesAreFoundByComputerNameInAGroupOrBelowIt)
{
    // The computers behind the first two share their name apart from case but sit in different
    // groups, so the group has to decide between them. The fingerprints carry other names, which
    // shows that the search goes by the computer's name.
    Enrol(kPcLab, Machine("lab"));
    Enrol(kPcLabElsewhere, Machine("elsewhere"));
    Enrol(kPc2, Machine("pc-2"));
    // Names match in any case, but a group must match exactly, so the upper-cased kLab finds
    // nothing. An empty group finds nothing either, while GetNewestDeviceByHardware takes it as no
    // restriction. The computer pc-1 has no device here, and pc-2 has one that lies outside
    // kElsewhere.
    const struct
    {
        std::string name;
        std::string group;
        std::string found;
    } cases[] = {
        {"pc-lab", kLab, kPcLab},
        {"PC-LAB", kOffice, kPcLab},
        {"pc-lab", kElsewhere, kPcLabElsewhere},
        // Both qualify: the computer whose uuid comes first.
        {"Pc-Lab", kRoot, kPcLab},
        {"pc-lab", "", ""},
        {"pc-lab", Upper(kLab), ""},
        {"pc-2", kElsewhere, ""},
        {"pc-1", kOffice, ""},
        {"nobody", kRoot, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name + " in " + c.group);
        // A fresh object for each case, so that the uuid of an earlier hit cannot show up in a
        // case that expects none.
        DeviceEntity device;
        EXPECT_EQ(storage->FindDeviceByFQDN(c.name, c.group, device), !c.found.empty());
        EXPECT_EQ(device.uuid().uuid(), c.found);
    }
}

TEST_F(DeviceStorageDevicesTest, TheNewestDeviceOfTheHardwareInAGroupOrBelowIt)
{
    const std::string shared = Enrol(kPc1, Machine("shared")).uuid().uuid();
    // The same fingerprint leads to the same hardware uuid, which puts all three devices on one
    // hardware. The test asserts it because the searches below would mean nothing otherwise.
    ASSERT_EQ(Enrol(kPc2, Machine("shared")).uuid().uuid(), shared);
    ASSERT_EQ(Enrol(kPc3, Machine("shared")).uuid().uuid(), shared);
    // Enrolment stamps the current time, so the logins are set apart by hand: January for kPc1,
    // March for kPc2 and May for kPc3.
    Execute("UPDATE tbl_authentication_device SET last_login = '2024-01-01 00:00:00' WHERE device_uuid = " +
            UuidLiteral(kPc1));
    Execute("UPDATE tbl_authentication_device SET last_login = '2024-03-01 00:00:00' WHERE device_uuid = " +
            UuidLiteral(kPc2));
    Execute("UPDATE tbl_authentication_device SET last_login = '2024-05-01 00:00:00' WHERE device_uuid = " +
            UuidLiteral(kPc3));
    const std::string lone = Enrol(kPcLab, Machine("lone")).uuid().uuid();
    // Deletes just the device row, which leaves hardware that no device uses.
    Execute("DELETE FROM tbl_authentication_device WHERE device_uuid = " + UuidLiteral(kPcLab));
    // The newest login wins among the devices in the group or below it. Without a group and in
    // kElsewhere that is kPc3 from May; kOffice and kLab do not contain it, so kPc2 from March is
    // returned. For the lone hardware even an unknown group gives a plain miss and no exception.
    const struct
    {
        std::string hardware;
        std::string group;
        std::string found;
    } cases[] = {
        {shared, "", kPc3},       {shared, kElsewhere, kPc3},   {shared, kOffice, kPc2},
        {shared, kLab, kPc2},     {shared, Upper(kOffice), ""}, {lone, "", ""},
        {lone, UuidText(77), ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.hardware + " in " + c.group);
        DeviceEntity device;
        EXPECT_EQ(storage->GetNewestDeviceByHardware(c.hardware, c.group, device), !c.found.empty());
        EXPECT_EQ(device.uuid().uuid(), c.found);
    }
    // A device of a computer that the hierarchy does not hold cannot be placed in a group.
    Execute("UPDATE tbl_authentication_device SET device_uuid = " + UuidLiteral(UuidText(9)) +
            " WHERE device_uuid = " + UuidLiteral(kPc3));
    // The newest device now carries uuid 9. Without a group nothing has to be placed and the
    // search succeeds; with one, the failed path lookup reaches the caller, although kPc2 on the
    // same hardware lies in kOffice.
    DeviceEntity device;
    EXPECT_TRUE(storage->GetNewestDeviceByHardware(shared, "", device));
    EXPECT_THAT([&] { storage->GetNewestDeviceByHardware(shared, kOffice, device); },
                ThrowsMessage<std::runtime_error>("GetGroupPathByComputerUuid: computer uuid not found"));
}

TEST_F(DeviceStorageDevicesTest, RemovingADeviceRemovesItsTicketsAndCredentialsOnly)
{
    const std::string hardware = Enrol(kPc1, Machine("pc-1")).uuid().uuid();
    Enrol(kPc2, Machine("pc-2"));
    storage->AddCloningValidationQuestion(kPc1, hardware, "one");
    storage->AddCloningValidationQuestion(kPc1, hardware, "two");
    // This ticket names the same hardware as the other two but another computer. It must survive,
    // so the removal goes by computer and not by hardware.
    storage->AddCloningValidationQuestion(kPc2, hardware, "other");
    // The first four characters are the master flag and the ticket flag with their separators, so
    // 0|1| means open tickets. The flag must fall back to 0 when the removal takes the last of
    // them.
    EXPECT_EQ(ComputerRow(kPc1).substr(0, 4), "0|1|");
    storage->RemoveDevice(kPc1);
    // kPc3 was never enrolled; the call passes without an exception.
    storage->RemoveDevice(kPc3);
    EXPECT_EQ(DeviceRows(kPc1), "0/0/0");
    EXPECT_EQ(DeviceRows(kPc2), "1/1/1");
    // The hardware and its hash outlive the last device that used them, so getting rid of them
    // takes a separate RemoveHardware.
    EXPECT_EQ(HardwareRows(hardware), "1/0/1");
    EXPECT_EQ(ComputerRow(kPc1).substr(0, 4), "0|0|");
}

TEST_F(DeviceStorageDevicesTest, AComputerRemovedInAWorkLosesItsDeviceDataWithTheWork)
{
    // Device data goes only when object type 11 meets operation 3 or 10 and the work commits. Each
    // of the other rows breaks one of these conditions; type 10 with operation 3, for instance,
    // leaves everything in place.
    const struct
    {
        const char* name;
        std::int32_t objectType;
        std::int32_t operation;
        bool commit;
        bool removed;
    } cases[] = {
        {"marked removed", 11, 3, true, true},
        {"deleted", 11, 10, true, true},
        {"created", 11, 1, true, false},
        {"modified", 11, 2, true, false},
        {"a static group removed", 10, 3, true, false},
        {"removed in a work that rolls back", 11, 3, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ResetTables();
        Brix::Database::Common::DAL::OdbcOtl::Server::CStaticObjectChangesMapper changes;
        // Must come after ResetTables, which puts a new object into storage; a listener registered
        // before would be the discarded one.
        changes.AddListener(storage);
        Enrol(kPc1, Machine("pc-1"));
        Enrol(kPc2, Machine("pc-2"));
        storage->AddCloningValidationQuestion(kPc1, UuidText(1), "clone");
        {
            // The inner block ends the work before the rows are counted. Without a commit it rolls
            // back on leaving the block, and the device data has to stay.
            CTransactionWork work(DatabaseType::MySQL, Pool(), "test", &changes, nullptr);
            Brix::Database::Common::DAL::OdbcOtl::Server::CComputer computer;
            computer.objectType = c.objectType;
            computer.uuid = boost::uuids::string_generator()(kPc1);
            computer.LogChange(work, kWriter, c.operation);
            if (c.commit)
                work.Commit();
        }
        EXPECT_EQ(DeviceRows(kPc1), c.removed ? "0/0/0" : "1/1/1");
        // The second computer is untouched in every case, which shows that the removal is limited
        // to the uuid in the logged change.
        EXPECT_EQ(DeviceRows(kPc2), "1/0/1");
    }
}

TEST_F(DeviceStorageDevicesTest, HardwareThatADeviceUsesKeepsItsRowSaltAndHashes)
{
    const std::string used = Enrol(kPc1, WithSalt(Machine("pc-1"), "salt-1")).uuid().uuid();
    // A hash of the used hardware, as joining its hint writes one.
    std::string attached;
    storage->EstablishFingerprint(WithSalt(Machine("pc-1"), "salt-1"), used, attached);
    ASSERT_EQ(attached, used);
    std::string free;
    // No hint and no device: this hardware is free to be removed, in contrast to the one above.
    storage->EstablishFingerprint(Machine("free"), free);
    // Asserted before any removal, because counts of zero later would prove nothing if the rows
    // had never been there.
    ASSERT_EQ(HardwareRows(used), "1/1/1");
    ASSERT_EQ(HardwareRows(free), "1/0/1");

    EXPECT_THAT([&] { storage->RemoveHardware(used); }, ThrowsMessage<std::runtime_error>(kInUse));
    // The refusal leaves salt and hash in place too, so they are not deleted ahead of a hardware
    // row that then stays.
    EXPECT_EQ(HardwareRows(used), "1/1/1");
    storage->RemoveHardware(UuidText(404));
    storage->RemoveHardware(free);
    EXPECT_EQ(HardwareRows(free), "0/0/0");

    // The earlier hardware is gone, so this makes new hardware and puts its uuid into the
    // variable.
    storage->EstablishFingerprint(Machine("free"), free);
    // The removal does not stop at hardware in use: the free one is gone afterwards, and the
    // exception reports how many were left, here 1. A caller that catches it must expect part of
    // the work to be done.
    EXPECT_THAT([&] { storage->RemoveAllHardwares(); },
                ThrowsMessage<std::runtime_error>("Failed to remove 1 hardware entries"));
    EXPECT_EQ(HardwareRows(used), "1/1/1");
    EXPECT_EQ(HardwareRows(free), "0/0/0");
    EXPECT_EQ(Device(kPc1).hw_uuid().uuid(), used);

    storage->RemoveDevice(kPc1);
    // With the device removed nothing holds the hardware any more, so the same call now succeeds.
    // The repeat at the end shows that an empty table is no error.
    storage->RemoveAllHardwares();
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tbl_authentication_hardware"), "0");
    storage->RemoveAllHardwares();
}

}  // namespace
}  // namespace Brix::Testing::Devices
