/*
 * Runs the device, fingerprint hash and fingerprint salt mappers against MySQL tables and checks
 * both what they return and what they leave behind. The tests build protobuf entities with the
 * small helpers below, pass the fixture's connection to the mapper calls and compare the result as
 * single fields, as serialized messages or as column text read back with SQL. Device writes have a
 * side effect on tbl_computers_aggr, so one test follows that row and the log lines that go with
 * it. Expectations build on rows stored earlier in the same test, so the order of calls inside a
 * test matters.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Services/Authentication/entity.pb.h"
#include "Services/Authentication/fingerprint.pb.h"
#include "Services/Authentication/hardware.pb.h"
#include "database/mappers/authentication/DeviceFingerprintHashMapper.h"
#include "database/mappers/authentication/DeviceFingerprintSaltMapper.h"
#include "database/mappers/authentication/DeviceMapper.h"
#include "database/mappers/authentication/HardwareMapper.h"
#include "database/mappers/authentication/tests/RolledBackSession.h"
#include "database/security/RecordNotFoundException.h"

namespace Brix::Testing
{
namespace
{

using namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication;
using Brix::Common::Services::Authentication::DeviceEntity;
using Brix::Common::Services::Authentication::DeviceFingerprintHash;
using Brix::Common::Services::Authentication::DeviceFingerprintSalt;
using Brix::Common::Services::Authentication::Hardware;
using Brix::Database::Common::Dal::OdbcOtl::Server::CRecordNotFoundException;
using testing::ThrowsMessage;

// Only the day varies, so two times made here order by their day number: day 20 is later than day
// 5. The other parts are all different and not zero, so a lost or swapped part shows when whole
// messages are compared.
void SetTime(Brix::Common::DataDefinition::Common::UTCTime& time, int day)
{
    time.set_year(2024);
    time.set_month(7);
    time.set_day(day);
    time.set_hour(8);
    time.set_minute(9);
    time.set_second(10);
}

// An empty uuid leaves the field unset instead of setting it to empty text; that is the state in
// which InsertDevice has to make a uuid and UpdateDevice has to refuse. The last login and the
// master fields stay unset, so a test that needs them must add them.
DeviceEntity Device(const std::string& uuid, const std::string& hardware)
{
    DeviceEntity device;
    if (!uuid.empty())
        device.mutable_uuid()->set_uuid(uuid);
    device.mutable_hw_uuid()->set_uuid(hardware);
    SetTime(*device.mutable_created_at(), 1);
    return device;
}

class DeviceMappersTest : public RolledBackSessionTest
{
protected:
    // Writes the row with plain SQL instead of the hardware mapper, so a reliability number
    // outside the enum can be stored as well.
    void StoreHardware(const std::string& uuid,
                       Brix::Common::Services::Authentication::HardwareDetectionReliability reliability)
    {
        Exec("INSERT INTO tbl_authentication_hardware (hardware_uuid, reliability) VALUES (" +
             UuidLiteral(uuid) + ", " + std::to_string(reliability) + ")");
    }
    // Gives the row as text with '|' between the columns, for example 0|0|NULL|71000000000078C for
    // a computer without hardware. The status is read in hex because the resource ids are large
    // numbers that differ only in their last digits.
    std::string Computer(int id)
    {
        return Rows(
            "SELECT computer_is_master, computer_has_cloning_tickets, HEX(hardware_uuid), "
            "HEX(hardware_status) "
            "FROM tbl_computers_aggr WHERE computer_id = " +
            std::to_string(id));
    }

    // The pool argument is null, so the tests name the connection in each call. The logger passed
    // here receives the lines that the computer row test counts.
    CDeviceMapper devices{kMySql, nullptr, logger};
};

TEST_F(DeviceMappersTest, GenericOperationsInsertUnderANewUuidAndRefuseToUpdateWhatIsNotStored)
{
    std::string uuid;
    // The entity has no uuid, so the mapper makes one and returns it through the second argument.
    // 36 is the length of a uuid in text form, 32 hex digits and 4 hyphens.
    devices.InsertDevice(Device("", UuidText(100)), uuid, connection);
    ASSERT_EQ(uuid.size(), 36u);
    std::string given;
    // A uuid that the entity already carries is kept and handed back unchanged.
    devices.InsertDevice(Device(UuidText(1), UuidText(100)), given, connection);
    EXPECT_EQ(given, UuidText(1));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tbl_authentication_device"), "2");

    // The two refusals differ: a uuid that is not stored is named in the message, while an entity
    // without a uuid gets a message of its own.
    EXPECT_THAT(
        [&] { devices.UpdateDevice(Device(UuidText(2), UuidText(100)), connection); },
        ThrowsMessage<CRecordNotFoundException>("CGenericMapper::Update: Cannot update object with uuid: " +
                                                UuidText(2) + ", it doesn`t exist."));
    EXPECT_THAT([&] { devices.UpdateDevice(Device("", UuidText(100)), connection); },
                ThrowsMessage<CRecordNotFoundException>(
                    "CGenericMapper::Update: Cannot update object without uuid."));
    DeviceEntity changed = Device(UuidText(1), UuidText(101));
    devices.UpdateDevice(changed, connection);
    // Without the check a missing device is not reported and not created.
    devices.UpdateDeviceWithoutCheck(Device(UuidText(3), UuidText(101)), connection);

    // Filled with unrelated values to show that a miss leaves the output as it was. The salt
    // mapper's lookups behave differently, as the last test shows. The miss on device 3 also
    // proves that the unchecked update above stored nothing.
    DeviceEntity loaded = Device(UuidText(50), UuidText(50));
    const DeviceEntity before = loaded;
    EXPECT_FALSE(devices.GetDevice(UuidText(3), loaded, connection, RecordLoadType::Plain));
    EXPECT_EQ(loaded.SerializeAsString(), before.SerializeAsString());
    ASSERT_TRUE(devices.GetDevice(UuidText(1), loaded, connection, RecordLoadType::Exclusive));
    EXPECT_EQ(loaded.hw_uuid().uuid(), UuidText(101));

    devices.RemoveDevice(UuidText(1), connection);
    // Device 4 was never stored; removing it passes without an exception.
    devices.RemoveDevice(UuidText(4), connection);
    // The old entry has to disappear, since the list is replaced and not appended to. Device 1 is
    // removed and device 3 never existed, so the generated uuid is the one left.
    std::vector<std::string> uuids{"left over"};
    devices.GetDeviceUuids(uuids, connection);
    EXPECT_THAT(uuids, testing::ElementsAre(uuid));
}

TEST_F(DeviceMappersTest, DeviceFieldsRoundTripWithNullLoginAndMaster)
{
    DeviceEntity plain = Device(UuidText(1), UuidText(100));
    std::string uuid;
    devices.InsertDevice(plain, uuid, connection);
    EXPECT_EQ(Rows("SELECT last_login IS NULL, master_device_uuid IS NULL FROM tbl_authentication_device"),
              "1|1");
    DeviceEntity loaded;
    // Preset so that the load has something to clear: a NULL last login must remove the field, not
    // leave day 9 standing.
    SetTime(*loaded.mutable_last_login(), 9);
    ASSERT_TRUE(devices.GetDevice(uuid, loaded, connection, RecordLoadType::Plain));
    EXPECT_FALSE(loaded.has_last_login());
    EXPECT_FALSE(loaded.has_master_settings());
    // The two NULL columns come back differently. The last login is absent, but the master uuid is
    // present with empty text, so callers must test the text and not the presence. A plain device
    // therefore does not serialize to the same bytes after a round trip.
    EXPECT_TRUE(loaded.has_master_uuid());
    EXPECT_EQ(loaded.master_uuid().uuid(), "");

    DeviceEntity full = Device(UuidText(2), UuidText(100));
    full.set_is_master(true);
    full.set_is_hardware_malformed(true);
    SetTime(*full.mutable_last_login(), 5);
    full.mutable_master_uuid()->set_uuid(UuidText(1));
    full.mutable_master_settings()->set_is_master(true);
    full.mutable_master_settings()->add_computer_clone_naming_pattern("clone-%n");
    devices.InsertDevice(full, uuid, connection);
    // The output still holds device 1 here, so byte equality also shows that its old values are
    // overwritten. It can hold because this device sets a master uuid and so avoids the empty
    // message that a NULL column gives.
    ASSERT_TRUE(devices.GetDevice(UuidText(2), loaded, connection, RecordLoadType::Shared));
    EXPECT_EQ(loaded.SerializeAsString(), full.SerializeAsString());

    DeviceEntity newest = Device(UuidText(3), UuidText(100));
    SetTime(*newest.mutable_last_login(), 20);
    devices.InsertDevice(newest, uuid, connection);
    // The two blank entries must be replaced, which the size of 3 shows. The order is newest login
    // first: day 20, then day 5, then the device whose login is NULL.
    std::vector<DeviceEntity> onHardware(2);
    devices.GetDevicesByHardware(UuidText(100), onHardware, connection);
    ASSERT_EQ(onHardware.size(), 3u);
    EXPECT_EQ(onHardware[0].uuid().uuid(), UuidText(3));
    EXPECT_EQ(onHardware[1].uuid().uuid(), UuidText(2));
    EXPECT_EQ(onHardware[2].uuid().uuid(), UuidText(1));
    EXPECT_FALSE(onHardware[2].has_last_login());
}

TEST_F(DeviceMappersTest, WritesBringTheComputerRowInLineWithTheDeviceAndItsHardware)
{
    StoreHardware(UuidText(100), Brix::Common::Services::Authentication::UNRELIABLE);
    StoreHardware(UuidText(101), Brix::Common::Services::Authentication::DETECTION_DISABLED);
    // The value 9 is one that the mapper's conversion does not know. The insert of device 2
    // further down needs it to make that conversion throw.
    StoreHardware(UuidText(102),
                  static_cast<Brix::Common::Services::Authentication::HardwareDetectionReliability>(9));
    AddComputerRow(1, UuidText(1));
    AddComputerRow(2, UuidText(2));
    // Set by hand to show that device writes leave the ticket flag alone: it stays 1 in every
    // later check of computer 1.
    Exec("UPDATE tbl_computers_aggr SET computer_has_cloning_tickets = 1 WHERE computer_id = 1");

    DeviceEntity master = Device(UuidText(1), UuidText(100));
    master.set_is_master(true);
    std::string uuid;
    devices.InsertDevice(master, uuid, connection);
    // The insert copies the master flag and the hardware uuid and turns the reliability into a
    // status. UNRELIABLE gives hex 71000000000078E, the same number that the log line below prints
    // in decimal as 508906757892867982.
    EXPECT_EQ(Computer(1), "1|1|" + Hex(UuidText(100)) + "|71000000000078E");
    EXPECT_EQ(
        Lines("debug: CDeviceMapper::UpdateAggregatedRecord: updating aggregated record with device UUID " +
              UuidText(1) + " with hardware UUID " + UuidText(100) +
              " to reliability resource ID 508906757892867982 (reliability is UNRELIABLE)"),
        1u);

    master.set_is_master(false);
    master.mutable_hw_uuid()->set_uuid(UuidText(101));
    devices.UpdateDevice(master, connection);
    EXPECT_EQ(Computer(1), "0|1|" + Hex(UuidText(101)) + "|71000000000078F");

    // A hardware that is not stored gives the status of no information.
    master.mutable_hw_uuid()->set_uuid(UuidText(199));
    // The unchecked update maintains the computer row too. The uuid of the absent hardware is
    // still written; only the status falls back, to the value ending in 78C.
    devices.UpdateDeviceWithoutCheck(master, connection);
    EXPECT_EQ(Computer(1), "0|1|" + Hex(UuidText(199)) + "|71000000000078C");
    EXPECT_EQ(
        Lines("debug: CDeviceMapper::UpdateAggregatedRecord: hardware record not present for device UUID " +
              UuidText(1) + " and hardware UUID " + UuidText(199) +
              " - setting reliability to 'no hardware info'"),
        1u);

    // A device without computer row is stored; the miss is a warning.
    devices.InsertDevice(Device(UuidText(3), UuidText(100)), uuid, connection);
    // Only computers 1 and 2 have a row, so device 3 finds none to update. The insert still
    // succeeds, which makes devices 1 and 3 the two counted below.
    EXPECT_EQ(
        Lines("warning: CDeviceMapper::UpdateAggregatedRecord: missing aggregated record with deviceUuid "
              "parameter " +
              UuidText(3) + " and UUID in device entity " + UuidText(3)),
        1u);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tbl_authentication_device"), "2");

    // A missing device and an unknown reliability leave the computer row.
    EXPECT_THROW(devices.UpdateDevice(Device(UuidText(2), UuidText(100)), connection),
                 CRecordNotFoundException);
    // Hardware 102 exists, so there is no fallback as for absent hardware: its reliability of 9
    // reaches the conversion, which throws and fails the insert.
    EXPECT_THAT([&] { devices.InsertDevice(Device(UuidText(2), UuidText(102)), uuid, connection); },
                ThrowsMessage<std::runtime_error>(
                    "CDeviceMapper::HardwareDetectionReliabilityToHardwareStatus : unknown enum value."));
    // These are the values the row started with, so neither the refused update nor the failed
    // insert reached it.
    EXPECT_EQ(Computer(2), "0|0|NULL|71000000000078C");
    // Removing a device leaves its computer row.
    devices.RemoveDevice(UuidText(1), connection);
    // The row goes on naming hardware 199 after its device is gone, so a filled hardware uuid here
    // does not prove that the device still exists.
    EXPECT_EQ(Computer(1), "0|1|" + Hex(UuidText(199)) + "|71000000000078C");
}

TEST_F(DeviceMappersTest, HashesAreReplacedByInsertAndHaveNoUpdate)
{
    CDeviceFingerprintHashMapper hashes(kMySql, nullptr);
    DeviceFingerprintHash hash;
    hash.set_hash(std::string(32, 'h'));
    // Larger than 2147483647, so a conversion through a signed 32-bit number on the way in or out
    // would change it.
    hash.set_hw_id(4000000000u);
    hash.mutable_hw_uuid()->set_uuid(UuidText(100));
    SetTime(*hash.mutable_last_seen(), 3);
    hashes.InsertHash(hash, connection);
    // The same hash now points to other hardware. The second insert replaces the row instead of
    // failing on the duplicate, which is why the list for hardware 100 is empty later and the one
    // for 101 has a single entry.
    hash.mutable_hw_uuid()->set_uuid(UuidText(101));
    hashes.InsertHash(hash, connection);

    DeviceFingerprintHash found;
    ASSERT_TRUE(hashes.GetHash(hash.hash(), found, connection));
    EXPECT_EQ(found.SerializeAsString(), hash.SerializeAsString());
    // The check for existence comes first: a stored hash gets as far as the update that is not
    // implemented, a missing one is refused before that. The generic message says uuid, but the
    // key it prints is the hash.
    EXPECT_THAT([&] { hashes.UpdateHash(hash, connection); },
                ThrowsMessage<std::runtime_error>("Method not implemented."));
    DeviceFingerprintHash missing = hash;
    missing.set_hash(std::string(32, 'm'));
    EXPECT_THAT(
        [&] { hashes.UpdateHash(missing, connection); },
        ThrowsMessage<CRecordNotFoundException>("CGenericMapper::Update: Cannot update object with uuid: " +
                                                std::string(32, 'm') + ", it doesn`t exist."));
    ASSERT_TRUE(hashes.GetHash(hash.hash(), found, connection));
    EXPECT_EQ(found.hw_uuid().uuid(), UuidText(101));

    // Starts with three blank entries, so the empty result also shows that a search without hits
    // clears the list.
    std::vector<DeviceFingerprintHash> list(3);
    hashes.GetHashesByHardware(UuidText(100), list, connection);
    EXPECT_TRUE(list.empty());
    hashes.GetHashesByHardware(UuidText(101), list, connection);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].hw_id(), 4000000000u);
    hashes.RemoveHash(hash.hash(), connection);
    EXPECT_FALSE(hashes.GetHash(hash.hash(), found, connection));
}

TEST_F(DeviceMappersTest, SaltLookupsOverwriteTheOutputAlsoOnAMiss)
{
    CDeviceFingerprintSaltMapper salts(kMySql, nullptr);
    DeviceFingerprintSalt salt;
    salt.set_salt("0123456789abcdef");
    salt.mutable_hw_uuid()->set_uuid(UuidText(100));
    SetTime(*salt.mutable_last_seen(), 4);
    salts.StoreSalt(salt, connection);

    DeviceFingerprintSalt found;
    ASSERT_TRUE(salts.GetSaltByHardware(UuidText(100), found, connection));
    EXPECT_EQ(found.SerializeAsString(), salt.SerializeAsString());
    ASSERT_TRUE(salts.GetSaltBySalt(salt.salt(), found, connection));
    EXPECT_EQ(found.hw_uuid().uuid(), UuidText(100));

    // The output still holds the salt found above, so the blank fields below prove that a miss
    // overwrites it. Callers must go by the return value and cannot keep an earlier result in the
    // same object.
    EXPECT_FALSE(salts.GetSaltByHardware(UuidText(101), found, connection));
    EXPECT_EQ(found.salt(), "");
    EXPECT_EQ(found.hw_uuid().uuid(), "");
    // After a miss the time reads as 1900-01-01 at hour 0 and not as year 0, so a test for a zero
    // year would not detect the miss.
    EXPECT_EQ(found.last_seen().year(), 1900);
    EXPECT_EQ(found.last_seen().month(), 1);
    EXPECT_EQ(found.last_seen().day(), 1);
    EXPECT_EQ(found.last_seen().hour(), 0);

    salts.RemoveSaltBySalt(salt.salt(), connection);
    EXPECT_FALSE(salts.GetSaltBySalt(salt.salt(), found, connection));
    // Stored again because the removal by salt has taken the row; without it the removal by
    // hardware would have nothing to delete and its check would pass regardless.
    salts.StoreSalt(salt, connection);
    salts.RemoveSaltByHardware(UuidText(100), connection);
    EXPECT_FALSE(salts.GetSaltByHardware(UuidText(100), found, connection));
}

}  // namespace
}  // namespace Brix::Testing
