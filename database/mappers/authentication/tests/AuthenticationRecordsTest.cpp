/*
 * Checks that the records of the authentication tables survive the trip to the database and back,
 * and that their lookups, updates and removals touch the right rows. The tests with a connection
 * write through Store, Insert or Update and then read through the records' own loads or, with
 * Rows, through plain SQL. Their row counts assume that the tables are empty when a test starts.
 * The last test needs no connection: it compares the generated SQL Server calls with the routine
 * script.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "Services/Authentication/hardware.pb.h"
#include "database/mappers/authentication/AuthenticatorRecord.h"
#include "database/mappers/authentication/CloningValidationRecord.h"
#include "database/mappers/authentication/ComputerAggregatedRecord.h"
#include "database/mappers/authentication/DeviceFingerprintHashRecord.h"
#include "database/mappers/authentication/DeviceFingerprintSaltRecord.h"
#include "database/mappers/authentication/DeviceRecord.h"
#include "database/mappers/authentication/HardwareMapper.h"
#include "database/mappers/authentication/HardwareRecord.h"
#include "database/mappers/authentication/tests/RolledBackSession.h"
#include "database/routines/RoutineScripts.h"
#include "database/testing/SqlServerCallCheck.h"

namespace Brix::Testing
{
namespace
{

using namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication;

// March and April differ in every part but the year, so a value left over from the other row shows
// up in a comparison.
const otl_datetime kMarch(2024, 3, 1, 10, 20, 30);
const otl_datetime kApril(2024, 4, 2, 11, 21, 31);
// What lastLogin holds after a row with a null login was loaded.
const otl_datetime kDefaultTime;

// The secondary key uses the next character: 'a' gives twenty 'a' and twenty 'b'. Callers
// therefore pick keys two apart, such as 'a' and 'c', to keep the keys of two records distinct.
// The malformed flag is set for reliability 2 only, and the uuid is left unset so that Insert
// chooses one.
CHardwareRecord Hardware(const otl_datetime& created, char key, int reliability, const std::string& blob)
{
    CHardwareRecord record;
    record.createdAt = created;
    record.searchKeyPrimary = std::string(20, key);
    record.searchKeySecondary = std::string(20, static_cast<char>(key + 1));
    record.reliability = reliability;
    record.fingerprintBlob = blob;
    record.isMalformed = reliability == 2;
    return record;
}

// Leaves out id, which the database assigns and the expected record need not know.
void ExpectSameHardware(const CHardwareRecord& actual, const CHardwareRecord& expected)
{
    EXPECT_EQ(actual.uuid, expected.uuid);
    EXPECT_EQ(actual.createdAt, expected.createdAt);
    EXPECT_EQ(actual.searchKeyPrimary, expected.searchKeyPrimary);
    EXPECT_EQ(actual.searchKeySecondary, expected.searchKeySecondary);
    EXPECT_EQ(actual.reliability, expected.reliability);
    EXPECT_EQ(actual.fingerprintBlob, expected.fingerprintBlob);
    EXPECT_EQ(actual.isMalformed, expected.isMalformed);
}

using AuthenticationRecordsTest = RolledBackSessionTest;

TEST_F(AuthenticationRecordsTest, HardwareInsertGivesAFreshUuidAndStoringAgainOverwritesTheRow)
{
    // A blob near the long-value limit of a statement, with every byte value.
    std::string blob;
    // 7 and 256 share no factor, so every 256 steps run through all byte values once, zero
    // included.
    for (int i = 0; i < 30000; ++i)
        blob += static_cast<char>(i * 7);
    CHardwareRecord first = Hardware(kMarch, 'a', 1, blob);
    std::string uuid;
    first.Insert(connection, kMySql, uuid);
    // The pattern accepts lower-case random uuids only: version digit 4, then 8, 9, a or b as the
    // variant digit.
    EXPECT_TRUE(std::regex_match(
        uuid, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << uuid;
    // Insert hands the new uuid to the caller and also keeps it in the record, which the
    // comparison with loaded rows below relies on.
    EXPECT_EQ(first.uuid, uuid);
    EXPECT_EQ(Rows("SELECT HEX(hardware_uuid) FROM tbl_authentication_hardware"), Hex(uuid));

    // The load types must all return the same row. A fresh record in each pass keeps values of the
    // pass before from hiding a column that was not read.
    for (const auto loadType : {RecordLoadType::Plain, RecordLoadType::Shared, RecordLoadType::Exclusive})
    {
        CHardwareRecord loaded;
        ASSERT_TRUE(loaded.Load(connection, kMySql, uuid, loadType));
        ExpectSameHardware(loaded, first);
        EXPECT_GT(loaded.id, 0);
    }

    // With a uuid already set, Insert keeps it and replaces the row. The second record differs
    // from the first in every other compared field, so a column missed by the overwrite would fail
    // the comparison.
    CHardwareRecord second = Hardware(kApril, 'c', 2, "second");
    second.uuid = uuid;
    std::string again;
    second.Insert(connection, kMySql, again);
    EXPECT_EQ(again, uuid);
    CHardwareRecord loaded;
    ASSERT_TRUE(loaded.Load(connection, kMySql, uuid, RecordLoadType::Plain));
    ExpectSameHardware(loaded, second);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tbl_authentication_hardware"), "1");

    // An update of a uuid that is not stored creates nothing.
    CHardwareRecord missing = Hardware(kApril, 'e', 1, "never");
    missing.uuid = UuidText(99);
    missing.Update(connection, kMySql);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tbl_authentication_hardware"), "1");
    // The counterpart to the missing uuid: on a stored row the same call does change the blob.
    second.fingerprintBlob = "updated";
    second.Update(connection, kMySql);
    ASSERT_TRUE(loaded.Load(connection, kMySql, uuid, RecordLoadType::Plain));
    EXPECT_EQ(loaded.fingerprintBlob, "updated");

    // The old element must disappear, because LoadAllUuids replaces the content of the vector
    // instead of appending to it.
    std::vector<std::string> uuids{"left over"};
    CHardwareRecord::LoadAllUuids(connection, kMySql, uuids);
    EXPECT_THAT(uuids, testing::ElementsAre(uuid));

    // The row is chosen by the uuid argument, not by the record's own fields. The second call
    // names a uuid that was never stored and must pass without an error.
    loaded.Remove(connection, kMySql, uuid);
    loaded.Remove(connection, kMySql, UuidText(98));
    // A failed Load returns false and leaves the record's fields as they were, so callers have to
    // check the result before using them.
    CHardwareRecord untouched = Hardware(kMarch, 'x', 3, "kept");
    EXPECT_FALSE(untouched.Load(connection, kMySql, uuid, RecordLoadType::Plain));
    EXPECT_EQ(untouched.fingerprintBlob, "kept");
    // A text that is no uuid matches no row.
    EXPECT_FALSE(untouched.Load(connection, kMySql, "not a uuid", RecordLoadType::Plain));
    // The vector still holds the removed uuid here, so this also shows that an empty table clears
    // it.
    CHardwareRecord::LoadAllUuids(connection, kMySql, uuids);
    EXPECT_TRUE(uuids.empty());
}

// The device starts without a login. A test that sets lastLogin has to clear lastLoginIsNull as
// well.
CDeviceRecord Device(int number, const std::string& hardware)
{
    CDeviceRecord device;
    device.uuid = UuidText(number);
    device.hardwareUuid = hardware;
    device.createdAt = kMarch;
    device.lastLoginIsNull = true;
    return device;
}

TEST_F(AuthenticationRecordsTest, DeviceNullsRoundTripAndDevicesOfAHardwareComeLatestLoginFirst)
{
    const std::string hardware = UuidText(500);
    CDeviceRecord bare = Device(1, hardware);
    bare.Store(connection, kMySql);
    // The login and the master device are stored as null, but empty settings are stored as an
    // empty value: a null would not give the length 0.
    EXPECT_EQ(Rows("SELECT last_login IS NULL, master_device_uuid IS NULL, LENGTH(master_settings) FROM "
                   "tbl_authentication_device"),
              "1|1|0");
    CDeviceRecord loaded;
    // Set beforehand to prove that loading a null login resets the time as well as raising the
    // flag.
    loaded.lastLogin = kApril;
    ASSERT_TRUE(loaded.Load(connection, kMySql, bare.uuid, RecordLoadType::Plain));
    EXPECT_TRUE(loaded.lastLoginIsNull);
    EXPECT_EQ(loaded.lastLogin, kDefaultTime);
    EXPECT_EQ(loaded.masterDeviceUuid, "");
    EXPECT_EQ(loaded.hardwareUuid, hardware);
    EXPECT_EQ(loaded.createdAt, kMarch);

    CDeviceRecord full = Device(2, hardware);
    full.isMaster = true;
    // The length 14 counts 8 characters, the zero byte and 5 more. Without it the string would end
    // after "settings", and the test would not notice a value cut at the zero byte.
    full.masterSettings = std::string("settings\0bytes", 14);
    full.lastLoginIsNull = false;
    full.lastLogin = kApril;
    full.isHardwareMalformed = true;
    full.masterDeviceUuid = UuidText(1);
    full.Store(connection, kMySql);
    // The record still holds the values of the bare device, so the first pass also shows that null
    // fields are replaced by real ones.
    for (const auto loadType : {RecordLoadType::Plain, RecordLoadType::Exclusive})
    {
        ASSERT_TRUE(loaded.Load(connection, kMySql, full.uuid, loadType));
        EXPECT_TRUE(loaded.isMaster);
        EXPECT_EQ(loaded.masterSettings, full.masterSettings);
        EXPECT_FALSE(loaded.lastLoginIsNull);
        EXPECT_EQ(loaded.lastLogin, kApril);
        EXPECT_TRUE(loaded.isHardwareMalformed);
        EXPECT_EQ(loaded.masterDeviceUuid, UuidText(1));
    }

    // Storing a device again overwrites its row.
    CDeviceRecord again = full;
    again.isHardwareMalformed = false;
    again.Store(connection, kMySql);
    ASSERT_TRUE(loaded.Load(connection, kMySql, full.uuid, RecordLoadType::Plain));
    EXPECT_FALSE(loaded.isHardwareMalformed);
    // Puts the malformed flag back. After four stores there are still two rows, one for each uuid.
    full.Store(connection, kMySql);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tbl_authentication_device"), "2");

    // The latest login, 2025 against April 2024 for device 2, though it is stored last; the order
    // checked below therefore cannot come from the order of insertion.
    CDeviceRecord latest = Device(3, hardware);
    latest.lastLoginIsNull = false;
    latest.lastLogin = otl_datetime(2025, 1, 1, 0, 0, 0);
    latest.Store(connection, kMySql);
    // Stored under another hardware first, so that the update below has something to move.
    Device(4, UuidText(501)).Store(connection, kMySql);
    // Update rewrites a stored device only.
    CDeviceRecord moved = Device(4, hardware);
    // Moves device 4 from hardware 501 to 500, where the lookup must now find it. Device 5 was
    // never stored, so its update must not add a fifth device to the result.
    moved.Update(connection, kMySql);
    Device(5, hardware).Update(connection, kMySql);

    // Starts with one blank element, which the lookup has to drop: four devices are expected, not
    // five.
    std::vector<CDeviceRecord> devices(1);
    CDeviceRecord::GetByHardware(connection, kMySql, hardware, devices);
    std::vector<std::string> order;
    for (const auto& device : devices)
        order.push_back(device.uuid);
    // An assertion rather than an expectation, because the lines below index the vector and must
    // not run on a shorter one.
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[0], UuidText(3));
    EXPECT_EQ(order[1], UuidText(2));
    // Devices 1 and 4 have no login and come after those that have one. Their order among
    // themselves is not fixed, so either is accepted.
    EXPECT_THAT((std::vector<std::string>{order[2], order[3]}),
                testing::UnorderedElementsAre(UuidText(1), UuidText(4)));

    std::vector<std::string> uuids{"left over"};
    CDeviceRecord::LoadAllUuids(connection, kMySql, uuids);
    EXPECT_THAT(uuids, testing::UnorderedElementsAre(UuidText(1), UuidText(2), UuidText(3), UuidText(4)));
    loaded.Remove(connection, kMySql, UuidText(4));
    EXPECT_FALSE(loaded.Load(connection, kMySql, UuidText(4), RecordLoadType::Plain));
}

// Leaves authenticatorType at its default, which the loaded row is expected to show as 0.
CAuthenticatorRecord Authenticator(int uuid, int entity, int entityType, const std::string& value)
{
    CAuthenticatorRecord record;
    record.uuid = UuidText(uuid);
    record.entityUuid = UuidText(entity);
    record.entityType = entityType;
    record.value = value;
    return record;
}

// Entity uuid, entity type and authenticator type identify a row here, while the authenticator's
// own uuid is fixed by the first store. Four stores thus leave three rows, with the uuids 1, 3 and
// 4.
TEST_F(AuthenticationRecordsTest, AuthenticatorsKeepOneRowPerEntityAndTypeWithTheFirstUuid)
{
    Authenticator(1, 100, 1, "first").Store(connection, kMySql);
    Authenticator(2, 100, 1, std::string("second\0value", 12)).Store(connection, kMySql);
    // The same entity uuid as another entity type is a row of its own.
    Authenticator(3, 100, 2, "user").Store(connection, kMySql);
    Authenticator(4, 200, 1, "other").Store(connection, kMySql);

    CAuthenticatorRecord loaded;
    // The second store replaced the value of row 1, and its own uuid was dropped, so nothing can
    // be loaded under uuid 2.
    EXPECT_FALSE(loaded.Load(connection, kMySql, UuidText(2), RecordLoadType::Plain));
    ASSERT_TRUE(loaded.Load(connection, kMySql, UuidText(1), RecordLoadType::Exclusive));
    EXPECT_GT(loaded.id, 0);
    EXPECT_EQ(loaded.uuid, UuidText(1));
    EXPECT_EQ(loaded.authenticatorType, 0);
    EXPECT_EQ(loaded.entityUuid, UuidText(100));
    EXPECT_EQ(loaded.entityType, 1);
    EXPECT_EQ(loaded.value, std::string("second\0value", 12));

    // Update finds the row by type and entity and replaces only the value.
    CAuthenticatorRecord update = Authenticator(9, 100, 2, "changed");
    update.Update(connection, kMySql);
    ASSERT_TRUE(loaded.Load(connection, kMySql, UuidText(3), RecordLoadType::Plain));
    EXPECT_EQ(loaded.value, "changed");
    EXPECT_EQ(loaded.entityType, 2);

    // Unlike LoadAllUuids, this lookup appends, so the element already there must survive.
    std::vector<std::string> uuids{"kept"};
    CAuthenticatorRecord::GetUuidsByEntity(connection, kMySql, UuidText(100), uuids);
    EXPECT_THAT(uuids, testing::UnorderedElementsAre("kept", UuidText(1), UuidText(3)));
    std::vector<CAuthenticatorRecord> authenticators;
    // The lookup goes by entity uuid alone and returns the rows of both entity types.
    CAuthenticatorRecord::GetByEntity(connection, kMySql, UuidText(100), authenticators);
    ASSERT_EQ(authenticators.size(), 2u);
    for (const auto& authenticator : authenticators)
    {
        EXPECT_TRUE(authenticator.value == "changed" || authenticator.value.starts_with("second"));
        // GetByEntity does not fill in the entity uuid. A caller that needs it has to take it from
        // its own argument.
        EXPECT_EQ(authenticator.entityUuid, "");
    }

    loaded.Remove(connection, kMySql, UuidText(1));
    // Rows 3 and 4 remain of the three.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tbl_authentication_credential"), "2");
}

// Hash rows are replaced by their hash and salt rows by their hardware uuid, so a hardware may
// have many hashes but only one salt.
TEST_F(AuthenticationRecordsTest, FingerprintHashesAndSaltsAreReplacedByTheirKeys)
{
    const std::string hash(32, '\x01');
    CDeviceFingerprintHashRecord record;
    record.hash = hash;
    record.hardwareId = 7;
    record.hardwareUuid = UuidText(1);
    record.lastSeen = kMarch;
    record.Store(connection, kMySql);
    // The same hash now belongs to hardware 2: the store below must move the row instead of adding
    // one.
    record.hardwareId = 8;
    record.hardwareUuid = UuidText(2);
    record.lastSeen = kApril;
    record.Store(connection, kMySql);
    // The copy keeps hardware 2 and changes only the hash, which makes it a second row for that
    // hardware.
    CDeviceFingerprintHashRecord other = record;
    other.hash = std::string(32, '\x02');
    other.Store(connection, kMySql);

    CDeviceFingerprintHashRecord loaded;
    ASSERT_TRUE(loaded.Load(connection, kMySql, hash, RecordLoadType::Shared));
    EXPECT_GT(loaded.hashId, 0);
    EXPECT_EQ(loaded.hash, hash);
    EXPECT_EQ(loaded.hardwareId, 8);
    EXPECT_EQ(loaded.hardwareUuid, UuidText(2));
    EXPECT_EQ(loaded.lastSeen, kApril);
    std::vector<CDeviceFingerprintHashRecord> hashes;
    // Nothing may be left under hardware 1 after the move; hardware 2 then has the moved row and
    // the copy.
    CDeviceFingerprintHashRecord::GetByHardware(connection, kMySql, UuidText(1), hashes);
    EXPECT_TRUE(hashes.empty());
    CDeviceFingerprintHashRecord::GetByHardware(connection, kMySql, UuidText(2), hashes);
    EXPECT_EQ(hashes.size(), 2u);
    loaded.Remove(connection, kMySql, hash);
    EXPECT_FALSE(loaded.Load(connection, kMySql, hash, RecordLoadType::Plain));

    const std::string salt = "salt-of-16-bytes";
    CDeviceFingerprintSaltRecord stored;
    stored.hardwareUuid = UuidText(1);
    stored.salt = "older-salt-bytes";
    stored.lastSeen = kMarch;
    stored.Store(connection, kMySql);
    // The hardware uuid is unchanged, so this store replaces the older salt, which can no longer
    // be found afterwards.
    stored.salt = salt;
    stored.lastSeen = kApril;
    stored.Store(connection, kMySql);
    CDeviceFingerprintSaltRecord found;
    EXPECT_FALSE(found.LoadBySalt(connection, kMySql, "older-salt-bytes", RecordLoadType::Plain));
    ASSERT_TRUE(found.LoadBySalt(connection, kMySql, salt, RecordLoadType::Exclusive));
    EXPECT_EQ(found.hardwareUuid, UuidText(1));
    EXPECT_EQ(found.lastSeen, kApril);
    CDeviceFingerprintSaltRecord byHardware;
    ASSERT_TRUE(byHardware.LoadByHardware(connection, kMySql, UuidText(1)));
    EXPECT_EQ(byHardware.salt, salt);
    byHardware.RemoveBySalt(connection, kMySql, salt);
    EXPECT_FALSE(byHardware.LoadByHardware(connection, kMySql, UuidText(1)));
    // RemoveBySalt has just deleted the row. It is stored again so that RemoveByHardware has
    // something to delete.
    stored.Store(connection, kMySql);
    byHardware.RemoveByHardware(connection, kMySql, UuidText(1));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tbl_authentication_device_fingerprint_salt"), "0");
}

TEST_F(AuthenticationRecordsTest, AggregatedComputerRowKeepsItsHardwareColumnsAndANullHardware)
{
    AddComputerRow(41, UuidText(1));
    // A second computer that the test never updates, to show that Update stays within its own row.
    AddComputerRow(42, UuidText(2));
    CComputerAggregatedRecord computer;
    ASSERT_TRUE(computer.Load(connection, kMySql, UuidText(1)));
    EXPECT_EQ(computer.computerUuid, UuidText(1));
    // The null hardware uuid of a new row is read as an empty text.
    EXPECT_EQ(computer.hardwareUuid, "");
    // The table's default status: no hardware information.
    EXPECT_EQ(computer.hardwareStatus, 0x71000000000078C);

    computer.isMaster = true;
    computer.hasCloningTickets = true;
    computer.hardwareUuid = UuidText(9);
    computer.hardwareStatus = 0x71000000000078E;
    computer.Update(connection, kMySql);
    CComputerAggregatedRecord loaded;
    ASSERT_TRUE(loaded.Load(connection, kMySql, UuidText(1)));
    EXPECT_TRUE(loaded.isMaster);
    EXPECT_TRUE(loaded.hasCloningTickets);
    EXPECT_EQ(loaded.hardwareUuid, UuidText(9));
    EXPECT_EQ(loaded.hardwareStatus, 0x71000000000078E);

    // The way back: an empty text must be written as null. The cloning flag is left set, so the
    // expected row for computer 41 reads null hardware, no master, tickets present, and 42 is
    // unchanged.
    loaded.hardwareUuid.clear();
    loaded.isMaster = false;
    loaded.Update(connection, kMySql);
    EXPECT_EQ(
        Rows("SELECT computer_id, hardware_uuid IS NULL, computer_is_master, computer_has_cloning_tickets "
             "FROM tbl_computers_aggr ORDER BY computer_id"),
        "41|1|0|1;42|1|0|0");
    EXPECT_FALSE(loaded.Load(connection, kMySql, UuidText(3)));
}

// Checks the calls without a SQL Server: their text is built and compared with the script that
// creates the routines.
TEST(AuthenticationRoutineCallsTest, SqlServerCallsMatchTheRoutineScript)
{
    const std::string& script = Brix::Database::Routines::GetMsSqlRoutineScript();
    std::vector<Brix::Database::Common::DAL::OdbcOtl::ProcedureCall> calls{
        Brix::Database::Common::DAL::OdbcOtl::Server::Authentication::CHardwareMapper::CleanupRoutine()};
    for (const auto& routines :
         {CHardwareRecord::Routines(), CDeviceRecord::Routines(), CAuthenticatorRecord::Routines(),
          CDeviceFingerprintHashRecord::Routines(), CDeviceFingerprintSaltRecord::Routines(),
          CCloningValidationRecord::Routines()})
        calls.insert(calls.end(), routines.begin(), routines.end());
    // One cleanup call and 31 from the six record classes. The fixed number catches a routine
    // dropped from a list; whoever adds one has to raise it.
    EXPECT_EQ(calls.size(), 32u);
    // An empty result means that the call fits the script; on a mismatch the procedure's name is
    // printed.
    for (const auto& call : calls)
        EXPECT_THAT(SqlServerCallFaults(script, call.Sql(kMsSql)), testing::IsEmpty()) << call.procedure;
    // Pins the exact text, since the order, type and size of the placeholders must fit the values
    // bound to them: raw[20], for instance, is the length of the search keys that Hardware fills.
    // front() and back() also tie the test to the order within Routines().
    EXPECT_EQ(CHardwareRecord::Routines().front().Sql(kMsSql),
              "EXEC dbo.usp_authentication_hardware_store :p1<raw[16]>, :p2<timestamp>, :p3<raw[20]>, "
              ":p4<raw[20]>, :p5<int>, :p6<int>, :p7<raw_long>;");
    // A routine without parameters keeps the space before the semicolon.
    EXPECT_EQ(CDeviceRecord::Routines().back().Sql(kMsSql),
              "EXEC dbo.usp_authentication_load_all_device_uuids ;");
}

}  // namespace
}  // namespace Brix::Testing
