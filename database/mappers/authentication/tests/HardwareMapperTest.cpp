/*
 * Runs CHardwareMapper against an installed MySQL schema and checks what its writes, searches and
 * clean-up leave in the tables, in the entities handed back and in the log. The fixture's one
 * transaction is rolled back after each test, so tests can reuse the same small uuid numbers and
 * count whole tables. Rows come from the mapper itself or, where a test needs bulk, a chosen age
 * or a missing fingerprint, from plain SQL on the same connection. Table contents are compared as
 * text, with binary columns shown as upper-case hex.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Services/Authentication/hardware.pb.h"
#include "database/mappers/authentication/HardwareMapper.h"
#include "database/mappers/authentication/tests/RolledBackSession.h"

namespace Brix::Testing
{
namespace
{

using namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication;
using Brix::Common::Services::Authentication::Hardware;
using Brix::Common::Services::Authentication::HardwareDetectionReliability;

// Upper-case digits, because the result is compared with the output of MySQL's HEX(): the byte
// 0xA9 gives "A9".
std::string HexOf(const std::string& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string hex;
    // The unsigned type matters: with a signed char, a byte from 0x80 up would be negative and its
    // shifted value would index before the digits.
    for (const unsigned char c : bytes)
    {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// The serial number also goes into the host name and the disk serial, so a fingerprint read back
// can be traced to the machine it was built for. Minute and second of the creation time stay
// unset.
Hardware Machine(const std::string& uuid, const std::string& serial, const std::string& manufacturer,
                 const std::string& biosUuid, HardwareDetectionReliability reliability)
{
    Hardware hardware;
    // An empty uuid leaves the field unset instead of storing an empty text; the load test uses
    // this to have Insert supply the uuid.
    if (!uuid.empty())
        hardware.mutable_uuid()->set_uuid(uuid);
    auto& created = *hardware.mutable_created_at();
    created.set_year(2024);
    created.set_month(6);
    created.set_day(1);
    created.set_hour(12);
    hardware.set_reliability(reliability);
    auto& fingerprint = *hardware.mutable_device_fingerprint();
    fingerprint.set_fqdn("pc-" + serial);
    fingerprint.mutable_bios_data()->set_serial_number(serial);
    fingerprint.mutable_bios_data()->set_manufacturer(manufacturer);
    fingerprint.mutable_bios_data()->set_uuid(biosUuid);
    fingerprint.add_hdd_data()->set_serial_number("disk-" + serial);
    return hardware;
}

class HardwareMapperTest : public RolledBackSessionTest
{
protected:
    std::string Keys(const std::string& uuid)
    {
        return Rows(
            "SELECT HEX(search_key_primary), HEX(search_key_secondary) FROM tbl_authentication_hardware "
            "WHERE hardware_uuid = " +
            UuidLiteral(uuid));
    }
    // The ordering makes the joined text stable, so one comparison covers the computers that must
    // change and those that must not.
    std::string Statuses()
    {
        return Rows("SELECT computer_id, HEX(hardware_status) FROM tbl_computers_aggr ORDER BY computer_id");
    }
    // The number serves as device uuid and as computer id. Without a computer row the device still
    // names the hardware, which is the case the mapper warns about.
    void AddDevice(int number, const std::string& hardware, bool withComputerRow)
    {
        Exec("INSERT INTO tbl_authentication_device (device_uuid, hardware_uuid) VALUES (" +
             UuidLiteral(UuidText(number)) + ", " + UuidLiteral(hardware) + ")");
        if (withComputerRow)
            AddComputerRow(number, UuidText(number));
    }

    CHardwareMapper mapper{kMySql, nullptr, logger};
};

TEST_F(HardwareMapperTest, SearchKeysHashTheBiosFieldsJoinedWithoutSeparators)
{
    struct Case
    {
        std::string serial, manufacturer, biosUuid, primary, secondary;
    };
    const std::string empty = "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709";
    const std::string abc = "A9993E364706816ABA3E25717850C26C9CD0D89D";
    // The primary key covers serial number and manufacturer, the secondary key appends the BIOS
    // uuid. With no separators, "a" + "bc" and "ab" + "c" both hash "abc" and so share a key. In
    // the last case the primary input is just "a", while the secondary is again "abc".
    const std::vector<Case> cases{
        {"", "", "", empty, empty},
        {"a", "bc", "", abc, abc},
        {"ab", "c", "", abc, abc},
        {"", "", "abc", empty, abc},
        {"a", "", "bc", HexOf(CHardwareMapper::SearchKey({"a"})), abc},
    };
    int number = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.serial + "|" + c.manufacturer + "|" + c.biosUuid);
        std::string uuid;
        mapper.Insert(Machine(UuidText(number++), c.serial, c.manufacturer, c.biosUuid,
                              Brix::Common::Services::Authentication::RELIABLE),
                      uuid, connection);
        EXPECT_EQ(Keys(uuid), c.primary + "|" + c.secondary);
    }
    // A hardware without fingerprint hashes the empty input; without a
    // creation time it holds the time of no value.
    Hardware bare;
    // After the five cases the number stands at 6, a uuid that no earlier row uses.
    bare.mutable_uuid()->set_uuid(UuidText(number));
    std::string uuid;
    mapper.Insert(bare, uuid, connection);
    EXPECT_EQ(Keys(uuid), empty + "|" + empty);
    Hardware loaded;
    ASSERT_TRUE(mapper.Load(uuid, loaded, connection, RecordLoadType::Plain));
    EXPECT_EQ(loaded.created_at().year(), 1900);
    EXPECT_EQ(loaded.created_at().month(), 1);
}

TEST_F(HardwareMapperTest, CandidateQueriesFindHardwareByBiosIdentifiersWithTheTopSearchCapped)
{
    // 1,005 machines share serial number and manufacturer; the first five
    // have fingerprints of their own, two of them the same BIOS uuid.
    for (int i = 1; i <= 5; ++i)
    {
        std::string uuid;
        // Machines 1 and 2 get "bios-a", the others "bios-3" to "bios-5", so a search that
        // includes the BIOS uuid must narrow five fingerprints down to two.
        mapper.Insert(Machine(UuidText(i), "SN-1", "Maker", i <= 2 ? "bios-a" : "bios-" + std::to_string(i),
                              Brix::Common::Services::Authentication::RELIABLE),
                      uuid, connection);
    }
    // The other 1,000 rows go in as one statement with a ready-made key. Their secondary key
    // equals the primary one, just as for an empty BIOS uuid, so the search for "bios-a" must pass
    // them by.
    const std::string primary = HexOf(CHardwareMapper::SearchKey({"SN-1", "Maker"}));
    std::string values;
    for (int i = 6; i <= 1005; ++i)
        values += (i > 6 ? ", (" : "(") + UuidLiteral(UuidText(i)) + ", UNHEX('" + primary + "'), UNHEX('" +
                  primary + "'), 1)";
    Exec(
        "INSERT INTO tbl_authentication_hardware (hardware_uuid, search_key_primary, search_key_secondary, "
        "reliability) VALUES " +
        values);
    std::string other;
    // Same manufacturer and BIOS uuid but another serial number: both keys differ, so neither
    // search may return this machine, though it counts among all uuids.
    mapper.Insert(
        Machine(UuidText(2000), "SN-2", "Maker", "bios-a", Brix::Common::Services::Authentication::RELIABLE),
        other, connection);

    // The three blank entries show that a search replaces the vector's contents: the capped search
    // must give 1,000, not 1,003.
    std::vector<Hardware> found(3);
    mapper.GetByPrimaryIdentifiers("SN-1", "Maker", found, true, connection, RecordLoadType::Shared);
    EXPECT_EQ(found.size(), 1000u);
    mapper.GetByPrimaryIdentifiers("SN-1", "Maker", found, false, connection, RecordLoadType::Shared);
    EXPECT_EQ(found.size(), 1005u);
    // The search is case-sensitive, since "maker" hashes to another key. The empty result also
    // shows that the 1,005 earlier entries are dropped when nothing matches.
    mapper.GetByPrimaryIdentifiers("SN-1", "maker", found, false, connection, RecordLoadType::Plain);
    EXPECT_TRUE(found.empty());

    mapper.GetBySecondaryIdentifiers("SN-1", "Maker", "bios-a", found, connection, RecordLoadType::Shared);
    ASSERT_EQ(found.size(), 2u);
    for (const Hardware& hardware : found)
    {
        // Either uuid is accepted at either place, so the test does not depend on the order of the
        // candidates.
        EXPECT_THAT(hardware.uuid().uuid(), testing::AnyOf(UuidText(1), UuidText(2)));
        EXPECT_EQ(hardware.device_fingerprint().bios_data().uuid(), "bios-a");
        EXPECT_EQ(hardware.device_fingerprint().hdd_data(0).serial_number(), "disk-SN-1");
        // The candidates carry their uuid and fingerprint only.
        EXPECT_EQ(hardware.id(), 0);
        EXPECT_FALSE(hardware.has_created_at());
        EXPECT_EQ(hardware.reliability(), Brix::Common::Services::Authentication::NO_INFORMATION);
    }

    // The expected total is 5 + 1,000 + 1 = 1,006; keeping the old entry would make it 1,007. The
    // count covers the whole table, so it holds only while the installed database brings no
    // hardware of its own.
    std::vector<std::string> uuids{"left over"};
    mapper.GetAllUuids(uuids, connection);
    EXPECT_EQ(uuids.size(), 1006u);
}

TEST_F(HardwareMapperTest, LoadFillsTheEntityAndAMissingHardwareLeavesItAsItWas)
{
    Hardware stored =
        Machine("", "SN", "Maker", "bios", Brix::Common::Services::Authentication::DETECTION_DISABLED);
    stored.set_is_malformed(true);
    std::string uuid;
    mapper.Insert(stored, uuid, connection);
    ASSERT_FALSE(uuid.empty());
    // The computers are looked for under the uuid that the entity carried: none.
    EXPECT_THAT(sink->lines,
                testing::Contains("debug: CHardwareMapper::StoreComputerRecords: found 0 device records "
                                  "for hardware UUID "));

    Hardware loaded;
    ASSERT_TRUE(mapper.Load(uuid, loaded, connection, RecordLoadType::Exclusive));
    // Brings the expected entity to the form a load returns: the uuid that Insert handed out, and
    // minute and second set explicitly, because a field that tracks presence serializes a set zero
    // differently from an unset one.
    stored.mutable_uuid()->set_uuid(uuid);
    stored.mutable_created_at()->set_minute(0);
    stored.mutable_created_at()->set_second(0);
    // The id comes from the database and cannot be predicted, so it is checked for being positive
    // and then reset, leaving the serialized comparison to cover the remaining fields.
    EXPECT_GT(loaded.id(), 0);
    loaded.set_id(0);
    EXPECT_EQ(loaded.SerializeAsString(), stored.SerializeAsString());

    // A row without fingerprint gives an empty one.
    Exec("INSERT INTO tbl_authentication_hardware (hardware_uuid, fingerprint_blob) VALUES (" +
         UuidLiteral(UuidText(9)) + ", '')");
    // The entity still holds the first machine's fingerprint here, so a size of zero proves that
    // the load overwrites it.
    ASSERT_TRUE(mapper.Load(UuidText(9), loaded, connection, RecordLoadType::Plain));
    EXPECT_EQ(loaded.device_fingerprint().ByteSizeLong(), 0u);

    mapper.Remove(uuid, connection);
    Hardware untouched = stored;
    EXPECT_FALSE(mapper.Load(uuid, untouched, connection, RecordLoadType::Plain));
    EXPECT_EQ(untouched.SerializeAsString(), stored.SerializeAsString());
}

TEST_F(HardwareMapperTest, WritesGiveTheComputersOnTheHardwareItsReliabilityAsHardwareStatus)
{
    const std::string machine = UuidText(100);
    // Devices 1 to 3 name the hardware, but device 3 has no computer row; device 4 sits on other
    // hardware and must keep its status throughout.
    AddDevice(1, machine, true);
    AddDevice(2, machine, true);
    AddDevice(3, machine, false);
    AddDevice(4, UuidText(200), true);
    std::string uuid;
    mapper.Insert(Machine(machine, "SN", "Maker", "bios", Brix::Common::Services::Authentication::RELIABLE),
                  uuid, connection);
    // 0x71000000000078D is 508906757892867981, the resource ID in the log line expected below.
    // Computer 4 still shows the status its row was created with.
    EXPECT_EQ(Statuses(), "1|71000000000078D;2|71000000000078D;4|71000000000078C");
    // Device 3 is included in the three: devices are counted before the absence of a computer row
    // is noticed, and that absence is a warning, not a failure.
    EXPECT_EQ(
        Lines("debug: CHardwareMapper::StoreComputerRecords: found 3 device records for hardware UUID " +
              machine),
        1u);
    EXPECT_EQ(
        Lines("warning: CHardwareMapper::StoreComputerRecords: missing aggregated record with device UUID " +
              UuidText(3) + " and hardware UUID " + machine),
        1u);
    EXPECT_EQ(
        Lines("debug: CHardwareMapper::StoreComputerRecords: updating aggregated record with device UUID " +
              UuidText(1) + " with hardware UUID " + machine +
              " to reliability resource ID 508906757892867981 (reliability is RELIABLE)"),
        1u);

    mapper.Update(Machine(machine, "SN", "Maker", "bios", Brix::Common::Services::Authentication::UNRELIABLE),
                  connection);
    EXPECT_EQ(Statuses(), "1|71000000000078E;2|71000000000078E;4|71000000000078C");
    // One row is expected although two hardware uuids are in use, because the second exists only
    // as a reference in device 4.
    EXPECT_EQ(Rows("SELECT reliability FROM tbl_authentication_hardware"), "2");

    // An unknown reliability stops before any computer row is rewritten.
    Hardware unknown =
        Machine(machine, "SN", "Maker", "bios", Brix::Common::Services::Authentication::RELIABLE);
    unknown.set_reliability(static_cast<HardwareDetectionReliability>(7));
    EXPECT_THAT([&] { mapper.Update(unknown, connection); },
                testing::ThrowsMessage<std::runtime_error>(
                    "CDeviceMapper::HardwareDetectionReliabilityToHardwareStatus : unknown enum value."));
    EXPECT_EQ(Statuses(), "1|71000000000078E;2|71000000000078E;4|71000000000078C");
}

TEST_F(HardwareMapperTest, CleanupRemovesOnlyDayOldReliableOrUndetectedHardwareThatNothingNames)
{
    struct Case
    {
        int hoursOld;
        int reliability;
        bool device;
        bool ticket;
        bool removed;
    };
    // The first two rows qualify, with reliability 1 and 3. Each later row differs from the first
    // in one condition: age, reliability 0, reliability 2, a device, or a ticket. The ages 25 and
    // 23 lie on either side of the one-day limit.
    const std::vector<Case> cases{
        {25, 1, false, false, true},  {25, 3, false, false, true},  {23, 1, false, false, false},
        {25, 0, false, false, false}, {25, 2, false, false, false}, {25, 1, true, false, false},
        {25, 1, false, true, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        const std::string uuid = UuidLiteral(UuidText(static_cast<int>(i + 1)));
        Exec("INSERT INTO tbl_authentication_hardware (hardware_uuid, created_at, reliability) VALUES (" +
             uuid + ", NOW() - INTERVAL " + std::to_string(cases[i].hoursOld) + " HOUR, " +
             std::to_string(cases[i].reliability) + ")");
        // Repeating the digit 64 times gives a 32-byte hash of its own per case. This works up to
        // nine cases; a two-digit number would double the length.
        Exec(
            "INSERT INTO tbl_authentication_device_fingerprint_hash (`hash`, hardware_uuid) VALUES "
            "(UNHEX(REPEAT('" +
            std::to_string(i + 1) + "', 64)), " + uuid + ")");
        Exec("INSERT INTO tbl_authentication_device_fingerprint_salt (hardware_uuid, salt) VALUES (" + uuid +
             ", " + uuid + ")");
        if (cases[i].device)
            Exec("INSERT INTO tbl_authentication_device (device_uuid, hardware_uuid) VALUES (" +
                 UuidLiteral(UuidText(900)) + ", " + uuid + ")");
        if (cases[i].ticket)
            Exec("INSERT INTO tblf_computercloningtickets_status (CSN, HardwareUuid) VALUES (1, " + uuid +
                 ")");
    }
    mapper.CleanupOrphanedHardwares(connection);
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE(i);
        const std::string uuid = UuidLiteral(UuidText(static_cast<int>(i + 1)));
        // Hash and salt rows must share the fate of their hardware: gone with it, or untouched
        // when it stays.
        const std::string left = cases[i].removed ? "0" : "1";
        EXPECT_EQ(Rows("SELECT COUNT(*) FROM tbl_authentication_hardware WHERE hardware_uuid = " + uuid),
                  left);
        EXPECT_EQ(
            Rows("SELECT COUNT(*) FROM tbl_authentication_device_fingerprint_hash WHERE hardware_uuid = " +
                 uuid),
            left);
        EXPECT_EQ(
            Rows("SELECT COUNT(*) FROM tbl_authentication_device_fingerprint_salt WHERE hardware_uuid = " +
                 uuid),
            left);
    }
}

}  // namespace
}  // namespace Brix::Testing
