// Hardware recognition of the device storage on MariaDB: enrolments of known
// and new machines, the candidate search by BIOS identifiers with its cache
// and its second search by BIOS uuid, the hint form of establishing a
// fingerprint and the repair of a device whose hardware is gone; and, in
// memory, the choice among candidates, the fingerprint hash and the
// reliability of a fingerprint's identifiers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "database/mappers/authentication/CurrentUtcTime.h"
#include "database/mappers/authentication/DeviceFingerprintHashMapper.h"
#include "database/mappers/authentication/FingerprintHash.h"
#include "database/mappers/authentication/tests/DeviceStorageFixture.h"
#include "database/transactions/Transaction.h"

namespace Brix::Testing::Devices
{
namespace
{

using Brix::Common::Services::Authentication::HardwareDetectionReliability;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::Server::Authentication::ComputeFingerprintHash;

constexpr auto kReliable = HardwareDetectionReliability::RELIABLE;
constexpr auto kDisabled = HardwareDetectionReliability::DETECTION_DISABLED;
constexpr auto kNoInformation = HardwareDetectionReliability::NO_INFORMATION;

/// The serial number of boards whose makers left it at its default: on the
/// built-in blacklist.
constexpr const char* kDefaultSerial = "To be filled by O.E.M.";

// The storage logs this line when it asks the database for candidates, so counting it tells a real
// search from one answered by the cache or by a hash. Count() compares whole lines, which makes
// the level name and the closing full stop part of the text.
std::string BySerialLine(std::size_t count)
{
    return "info: GetHardwareBySmbiosData: " + std::to_string(count) +
           " HW candidates found by smbios serial number.";
}

// The line of the second search, by BIOS uuid, which follows when the list found by serial number
// is full.
std::string ByUuidLine(std::size_t count)
{
    return "info: GetHardwareBySmbiosData: " + std::to_string(count) + " HW candidates found by smbios uuid.";
}

// Builds hardware to be stored directly through the mapper, without an enrolment. No hash or salt
// row goes with it, so a search for its fingerprint has to go through the candidates. The uuid
// follows from the number, so tests can name the expected hit.
Hardware StoredCandidate(int number, const DeviceFingerprint& fingerprint)
{
    Hardware hardware;
    hardware.mutable_uuid()->set_uuid(UuidText(number));
    Brix::Database::Common::DAL::OdbcOtl::Server::Authentication::SetToCurrentUtcTime(
        *hardware.mutable_created_at());
    hardware.set_reliability(kReliable);
    *hardware.mutable_device_fingerprint() = fingerprint;
    return hardware;
}

/// Machines that share the serial number and manufacturer and differ in
/// everything else, so that none matches another.
std::vector<Hardware> Decoys(int count, const std::string& serial, int first = 1)
{
    // The loop number gives both the uuid and the machine's name, so lists put into the same table
    // need ranges that do not overlap: Decoys(999, ...) takes 1 to 999, and a start at 1000
    // continues it. The targets use numbers outside the ranges stored with them.
    std::vector<Hardware> decoys;
    for (int i = first; i < first + count; ++i)
        decoys.push_back(StoredCandidate(i, WithSerial(Machine("decoy-" + std::to_string(i)), serial)));
    return decoys;
}

class DeviceStorageRecognitionTest : public DeviceStorageTest
{
protected:
    /// What an enrolment ends with.
    struct Outcome
    {
        std::string hardware;
        std::string device;
    };

    /// The enrolment's use of the storage: an agent that names its device
    /// attaches the fingerprint to the device's hardware when it belongs
    /// there and otherwise raises a cloning question about the device; a new
    /// agent takes over the newest device of known hardware, or becomes a new
    /// device (the computer "PC-Lab").
    Outcome EnrolAgent(const DeviceFingerprint& fingerprint, bool namesPc1)
    {
        if (namesPc1)
        {
            const DeviceEntity known = Device(kPc1);
            std::string hardware;
            // The device's present hardware is the hint. The last argument returns the hint's uuid
            // if the fingerprint belongs there and another hardware's uuid if not; the device
            // itself is not moved.
            storage->EstablishFingerprint(fingerprint, known.hw_uuid().uuid(), hardware);
            if (hardware != known.hw_uuid().uuid())
                storage->AddCloningValidationQuestion(kPc1, hardware, fingerprint.fqdn());
            return {hardware, kPc1};
        }
        // The newest device is looked up only after hardware was found. Known hardware without a
        // device ends like unknown hardware, with the enrolment of the lab computer.
        Hardware found;
        DeviceEntity newest;
        if (storage->FindHardware(fingerprint, found) &&
            storage->GetNewestDeviceByHardware(found.uuid().uuid(), "", newest))
            return {found.uuid().uuid(), newest.uuid().uuid()};
        return {Enrol(kPcLab, fingerprint).uuid().uuid(), kPcLab};
    }
};

TEST_F(DeviceStorageRecognitionTest, EnrolmentsFindTheirHardwareDeviceReliabilityAndCloningTicket)
{
    // One disk of the known machine is replaced. It still counts as the same machine, but the
    // changed fingerprint has a hash of its own, hence the two hashes expected in its row.
    DeviceFingerprint changedDisk = Machine("pc-1");
    changedDisk.mutable_hdd_data(1)->set_serial_number(Digest("disk-new"));
    DeviceFingerprint malformed = Machine("pc-1");
    malformed.mutable_bios_data()->add_malformed_data(DeviceFingerprint::BIOS_SERIAL_NUMBER);
    DeviceFingerprint noData = Machine("pc-8");
    noData.set_version(0);
    const struct Case
    {
        const char* name;
        DeviceFingerprint presented;
        bool namesPc1;
        // "pc-1", "pc-2", "pc-3": the hardware of that enrolment; "new": new hardware.
        std::string hardware;
        std::string device;
        HardwareDetectionReliability reliability;
        bool malformed;
        // True where a named device presents a fingerprint that does not belong to its hardware,
        // as the cloned image does; the ticket flag of kPc1 is expected to follow.
        bool ticket;
        // Hash and salt rows expected on the resulting hardware. In these cases a salted
        // fingerprint leaves one salt row and no hash, and an unsalted one leaves a hash and no
        // salt.
        int hashes;
        int salts;
    } cases[] = {
        {"the same computer re-installed", Machine("pc-1"), false, "pc-1", kPc1, kReliable, false, false, 1,
         0},
        {"a changed disk", changedDisk, true, "pc-1", kPc1, kReliable, false, false, 2, 0},
        {"a cloned image with the same BIOS serial number", WithSerial(Machine("pc-1-clone"), "serial-pc-1"),
         true, "new", kPc1, kReliable, false, true, 1, 0},
        {"malformed BIOS data", malformed, false, "new", kPcLab, kReliable, true, false, 1, 0},
        {"a blacklisted serial number that another machine shares",
         WithSerial(Machine("pc-9"), kDefaultSerial), false, "new", kPcLab, kReliable, false, false, 1, 0},
        {"a known salt with everything else changed", WithSalt(Machine("pc-3-changed"), "salt-of-pc-3"),
         false, "pc-3", kPc3, kDisabled, false, false, 0, 1},
        {"a new salt", WithSalt(Machine("pc-7"), "salt-of-pc-7"), false, "new", kPcLab, kDisabled, false,
         false, 0, 1},
        {"no fingerprint data", noData, false, "new", kPcLab, kNoInformation, false, false, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ResetTables();
        // Maps the hardware uuids to the short names used in the table. The second machine carries
        // the blacklisted serial number, so a later machine with that number has something it
        // could wrongly be matched to.
        const std::map<std::string, std::string> enrolled = {
            {Enrol(kPc1, Machine("pc-1")).uuid().uuid(), "pc-1"},
            {Enrol(kPc2, WithSerial(Machine("pc-2"), kDefaultSerial)).uuid().uuid(), "pc-2"},
            {Enrol(kPc3, WithSalt(Machine("pc-3"), "salt-of-pc-3")).uuid().uuid(), "pc-3"}};
        // Two enrolments landing on the same hardware would share a key and leave fewer than three
        // entries, and the names would no longer be clear.
        ASSERT_EQ(enrolled.size(), 3u);

        const Outcome outcome = EnrolAgent(c.presented, c.namesPc1);
        const auto name = enrolled.find(outcome.hardware);
        EXPECT_EQ(name == enrolled.end() ? "new" : name->second, c.hardware);
        EXPECT_EQ(outcome.device, c.device);
        const Hardware hardware = StoredHardware(outcome.hardware);
        EXPECT_EQ(hardware.reliability(), c.reliability);
        EXPECT_EQ(hardware.is_malformed(), c.malformed);
        // The device takes over the mark of its hardware: one enrolled with malformed BIOS data is
        // itself marked as having malformed hardware.
        EXPECT_EQ(Device(outcome.device).is_hardware_malformed(), c.malformed);
        // A device that named itself stays on its hardware until its ticket is answered.
        const auto onHardware = enrolled.find(Device(outcome.device).hw_uuid().uuid());
        EXPECT_EQ(onHardware == enrolled.end() ? "new" : onHardware->second,
                  c.namesPc1 ? "pc-1" : c.hardware);
        const std::string hardwareLiteral = UuidLiteral(outcome.hardware);
        EXPECT_EQ(
            Rows("SELECT COUNT(*) FROM tbl_authentication_device_fingerprint_hash WHERE hardware_uuid = " +
                 hardwareLiteral),
            std::to_string(c.hashes));
        EXPECT_EQ(
            Rows("SELECT COUNT(*) FROM tbl_authentication_device_fingerprint_salt WHERE hardware_uuid = " +
                 hardwareLiteral),
            std::to_string(c.salts));
        // Reads the whole ticket table, so an unexpected ticket shows up as well. No rows give an
        // empty text. The expected row is formatted by the database too, and its 1 means that the
        // answer is still NULL.
        EXPECT_EQ(Rows("SELECT HEX(ComputerUuid), HEX(HardwareUuid), Answer IS NULL, TargetComputerName FROM "
                       "tblf_computercloningtickets_status"),
                  c.ticket ? Rows("SELECT HEX(" + UuidLiteral(kPc1) + "), HEX(" + hardwareLiteral +
                                  "), 1, 'pc-1-clone'")
                           : "");
        EXPECT_EQ(ComputerRow(kPc1).substr(0, 4), c.ticket ? "0|1|" : "0|0|");
    }
}

TEST_F(DeviceStorageRecognitionTest, AHashNamesItsHardwareOnlyWhileTheBiosSerialNumberAgrees)
{
    const std::string known = Enrol(kPc1, Machine("pc-1")).uuid().uuid();
    // Drops what the enrolment logged, so that the counts below belong to the searches of this
    // test.
    lines->Clear();
    const struct
    {
        // Both fingerprints differ from the stored one. The first has another serial number and
        // its hash is rejected; the second shares "serial-pc-1", which is enough for the hash to
        // be believed.
        DeviceFingerprint presented;
        bool found;
    } cases[] = {{Machine("unlike-pc-1"), false}, {WithSerial(Machine("unlike-pc-1"), "serial-pc-1"), true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.found);
        // A hash record that names the known hardware for a fingerprint unlike its own.
        {
            Brix::Database::Common::DAL::OdbcOtl::CTransaction transaction(Pool(), "test");
            Brix::Common::Services::Authentication::DeviceFingerprintHash hash;
            hash.set_hash(ComputeFingerprintHash(c.presented));
            hash.mutable_hw_uuid()->set_uuid(known);
            Brix::Database::Common::DAL::OdbcOtl::Server::Authentication::SetToCurrentUtcTime(
                *hash.mutable_last_seen());
            Brix::Database::Common::DAL::OdbcOtl::Server::Authentication::CDeviceFingerprintHashMapper(
                DatabaseType::MySQL, Pool())
                .InsertHash(hash, transaction.GetConnection());
            // Committed, and the block closed, before the search, so that the search sees the row
            // whichever pooled connection it runs on.
            transaction.Commit();
        }
        Hardware found;
        EXPECT_EQ(storage->FindHardware(c.presented, found), c.found);
        // The hardware passed in is new for each case, so an empty uuid shows that a failed search
        // left it unfilled.
        EXPECT_EQ(found.uuid().uuid(), c.found ? known : "");
        // A rejected hash leaves the decision to the candidate search, which finds no candidate.
        EXPECT_EQ(lines->Count(BySerialLine(0)), c.found ? 0u : 1u);
        lines->Clear();
    }
}

TEST_F(DeviceStorageRecognitionTest, CandidateListsOfTwentyOrMoreServeTheNextSearchesUntilARemovalClearsThem)
{
    const DeviceFingerprint target = WithSerial(Machine("target"), "shared");
    // The target is added to the decoys: 18 give 19 candidates, one too few for the cache, and 19
    // give exactly 20, the smallest list that is kept.
    for (const int decoys : {18, 19})
    {
        const std::size_t candidates = static_cast<std::size_t>(decoys) + 1;
        const bool cached = candidates >= 20;
        SCOPED_TRACE(candidates);
        ResetTables();
        auto stored = Decoys(decoys, "shared");
        stored.push_back(StoredCandidate(500, target));
        StoreHardware(stored);

        // FindHardware stores no hash for what it finds. Otherwise the second search would be
        // answered by the hash and log no line, and the short list would look cached too.
        for (int search = 0; search < 3; ++search)
        {
            Hardware found;
            ASSERT_TRUE(storage->FindHardware(target, found));
            EXPECT_EQ(found.uuid().uuid(), UuidText(500));
            // The stored row, not the candidate's uuid and fingerprint only.
            EXPECT_GT(found.id(), 0);
            EXPECT_EQ(found.reliability(), kReliable);
        }
        // Three searches cause three queries for 19 candidates, but one for 20, where the second
        // and third are served from the cache.
        EXPECT_EQ(lines->Count(BySerialLine(candidates)), cached ? 1u : 3u);

        // Both removals empty the cache: the next search asks the database again.
        storage->RemoveOrphanedHardwares();
        Hardware found;
        EXPECT_TRUE(storage->FindHardware(target, found));
        // One query more than before in both cases. The candidate count is unchanged, so the
        // removal left these freshly created rows in place although no device uses them.
        EXPECT_EQ(lines->Count(BySerialLine(candidates)), cached ? 2u : 4u);
        storage->RemoveAllHardwares();
        // With the rows gone, a list kept in the cache would still offer the target; the search
        // must miss and log zero candidates.
        EXPECT_FALSE(storage->FindHardware(target, found));
        EXPECT_EQ(lines->Count(BySerialLine(0)), 1u);
    }
}

TEST_F(DeviceStorageRecognitionTest, NewHardwareJoinsACachedListAndAnExpiredListIsDropped)
{
    storage = MakeStorage({5, 1000});
    StoreHardware(Decoys(20, "shared"));
    const DeviceFingerprint first = WithSerial(Machine("first"), "shared");
    Hardware found;
    // No decoy matches, but the list of 20 that was read is cached even though the search failed.
    EXPECT_FALSE(storage->FindHardware(first, found));
    EXPECT_EQ(lines->Count(BySerialLine(20)), 1u);

    // Created while the list is cached: it is found in the list without a new search.
    std::string created;
    // False means that new hardware was created. The uuid was passed in empty and comes back
    // filled.
    EXPECT_FALSE(storage->EstablishFingerprint(first, created));
    // The new hardware got a hash row, which would answer the next search by itself. Deleting it
    // forces the search through the cached candidate list.
    Execute("DELETE FROM tbl_authentication_device_fingerprint_hash");
    ASSERT_TRUE(storage->FindHardware(first, found));
    EXPECT_EQ(found.uuid().uuid(), created);
    EXPECT_EQ(lines->Count(BySerialLine(20)), 1u);
    // A line with 21 would mean a new query after the insert. Its absence, with the hit above,
    // shows that the new hardware was added to the list already held.
    EXPECT_EQ(lines->Count(BySerialLine(21)), 0u);

    // Created after the entry expired (a salted fingerprint, found by its salt alone, does not search
    // first): the entry is dropped, the next search reads the rows.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    std::string salted;
    EXPECT_FALSE(
        storage->EstablishFingerprint(WithSalt(WithSerial(Machine("second"), "shared"), "salt"), salted));
    // Still no line with 21: creating the salted hardware caused no search by serial number.
    EXPECT_EQ(lines->Count(BySerialLine(21)), 0u);
    ASSERT_TRUE(storage->FindHardware(first, found));
    EXPECT_EQ(found.uuid().uuid(), created);
    // The 22 are the 20 decoys, the first machine and the salted one. Salted hardware is counted
    // among the rows found, although it is not picked as the best candidate.
    EXPECT_EQ(lines->Count(BySerialLine(22)), 1u);
}

TEST_F(DeviceStorageRecognitionTest, AFullFirstListIsFollowedByTheSearchByBiosUuid)
{
    const DeviceFingerprint target = WithSerial(Machine("target"), "shared");
    // 999 rows are one short of a full list, so a miss is final and the search by BIOS uuid does
    // not follow.
    StoreHardware(Decoys(999, "shared"));
    Hardware found;
    EXPECT_FALSE(storage->FindHardware(target, found));
    EXPECT_EQ(lines->Count(BySerialLine(999)), 1u);
    EXPECT_EQ(lines->Count(ByUuidLine(1)) + lines->Count(ByUuidLine(0)), 0u);

    // The machine stored after a thousand others is beyond the first search's limit.
    StoreHardware({Decoys(1, "shared", 1000)[0], StoredCandidate(5000, target)});
    // The old storage still holds the list of 999 in its cache; a new one starts empty and has to
    // read the rows again.
    storage = MakeStorage();
    lines->Clear();
    ASSERT_TRUE(storage->FindHardware(target, found));
    EXPECT_EQ(found.uuid().uuid(), UuidText(5000));
    EXPECT_EQ(lines->Count(BySerialLine(1000)), 1u);
    // The decoys differ from the target in their BIOS uuid, so the second search returns the
    // target alone.
    EXPECT_EQ(lines->Count(ByUuidLine(1)), 1u);
}

TEST_F(DeviceStorageRecognitionTest, AMalformedOrVanishedCandidateGivesWayToTheNextBest)
{
    const DeviceFingerprint target = WithSerial(Machine("target"), "shared");
    DeviceFingerprint near = target;
    // One changed network address makes this candidate slightly worse than an exact copy, yet
    // close enough to be chosen when the better ones drop out.
    near.mutable_networ_adapter_data(0)->set_mac_address(Digest("other mac"));
    // 20 candidates, so that the list is cached: the best one is marked malformed, the next is gone.
    auto stored = Decoys(17, "shared");
    // Candidates 600 and 601 have the same fingerprint, so the earlier one wins the tie; 602 is
    // the next best. With 17 decoys that makes the 20 needed for caching.
    stored.push_back(StoredCandidate(600, target));
    stored.push_back(StoredCandidate(601, target));
    stored.push_back(StoredCandidate(602, near));
    StoreHardware(stored);
    Hardware found;
    ASSERT_TRUE(storage->FindHardware(target, found));
    EXPECT_EQ(found.uuid().uuid(), UuidText(600));

    // Changed by a statement behind the storage's back, so the cached copy still looks well
    // formed. The search has to check the stored row of its choice and go on to 601.
    Execute("UPDATE tbl_authentication_hardware SET is_malformed = 1 WHERE hardware_uuid = " +
            UuidLiteral(UuidText(600)));
    ASSERT_TRUE(storage->FindHardware(target, found));
    EXPECT_EQ(found.uuid().uuid(), UuidText(601));
    // Deleted directly as well, because a removal through the storage would empty the cache and
    // the list would no longer name a row that is gone.
    Execute("DELETE FROM tbl_authentication_hardware WHERE hardware_uuid = " + UuidLiteral(UuidText(601)));
    ASSERT_TRUE(storage->FindHardware(target, found));
    EXPECT_EQ(found.uuid().uuid(), UuidText(602));
    // A single query for all three searches: the fallbacks worked on the cached list and did not
    // read the candidates again.
    EXPECT_EQ(lines->Count(BySerialLine(20)), 1u);
}

TEST_F(DeviceStorageRecognitionTest, AFingerprintJoinsItsHintWhenItBelongsThere)
{
    const DeviceFingerprint plain = Machine("pc-1");
    const DeviceFingerprint salted = WithSalt(Machine("pc-1"), "salt-1");
    const struct
    {
        const char* name;
        DeviceFingerprint stored;
        DeviceFingerprint presented;
        // A malformed hint is not joined even by an identical fingerprint.
        bool malformedHint;
        bool joinsHint;
    } cases[] = {
        {"alike, both unsalted", plain, WithSerial(plain, "serial-pc-1"), false, true},
        {"unalike, both unsalted", plain, Machine("pc-2"), false, false},
        {"the same salt, everything else changed", salted, WithSalt(Machine("pc-2"), "salt-1"), false, true},
        {"another salt", salted, WithSalt(plain, "salt-2"), false, false},
        {"unsalted on salted hardware", salted, plain, false, false},
        {"a hint marked malformed", plain, plain, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ResetTables();
        // The hint is stored without a hash row, so a hash found on it later can only come from
        // the call under test.
        Hardware hint = StoredCandidate(700, c.stored);
        hint.set_is_malformed(c.malformedHint);
        StoreHardware({hint});
        // A leftover value to be overwritten in each case, by the hint's uuid or by that of other
        // hardware; the check on the stored hardware below would fail if it stayed.
        std::string attached = "stale";
        storage->EstablishFingerprint(c.presented, UuidText(700), attached);
        EXPECT_EQ(attached == UuidText(700), c.joinsHint) << attached;
        EXPECT_TRUE(StoredHardware(attached).has_uuid());
        // Joining the hint stores the fingerprint's hash there, salted or not.
        EXPECT_EQ(
            Rows("SELECT COUNT(*) FROM tbl_authentication_device_fingerprint_hash WHERE hardware_uuid = " +
                 UuidLiteral(UuidText(700))),
            c.joinsHint ? "1" : "0");
    }
    // Starts from empty tables, so that the hint 701 names nothing and the count at the end shows
    // whether the failed call left hardware behind.
    ResetTables();
    std::string attached = "kept";
    EXPECT_THAT(
        [&] { storage->EstablishFingerprint(plain, UuidText(701), attached); },
        testing::ThrowsMessage<std::runtime_error>(
            "CHardwareStorage::EstablishFingerprint : hardware with given hwHintUuid does not exist"));
    // The caller's variable is assigned only on success, so it still has its old value after the
    // exception.
    EXPECT_EQ(attached, "kept");
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tbl_authentication_hardware"), "0");
}

TEST_F(DeviceStorageRecognitionTest, EstablishingUnderAGivenUuidAndAgainByHash)
{
    // The uuid is both input and output: new hardware is stored under the given uuid, while known
    // hardware replaces it with its own. That is why 801 below comes back as 800.
    std::string uuid = UuidText(800);
    EXPECT_FALSE(storage->EstablishFingerprint(Machine("pc-1"), uuid));
    EXPECT_EQ(uuid, UuidText(800));
    // Moves the time far into the past, so that a rewrite of the hash row can be seen without
    // waiting for the clock.
    Execute("UPDATE tbl_authentication_device_fingerprint_hash SET last_seen = '2001-01-01 00:00:00'");
    uuid = UuidText(801);
    // True means that the hardware was already known, in contrast to the false of the first call.
    EXPECT_TRUE(storage->EstablishFingerprint(Machine("pc-1"), uuid));
    EXPECT_EQ(uuid, UuidText(800));
    // Found by its hash, which was written again.
    EXPECT_EQ(lines->Count(BySerialLine(0)), 1u);
    // The first column shows that the row was updated and not joined by a second one, the second
    // column that its time is new again.
    EXPECT_EQ(Rows("SELECT COUNT(*), MIN(last_seen) > '2001-01-01 00:00:00' FROM "
                   "tbl_authentication_device_fingerprint_hash"),
              "1|1");
}

TEST_F(DeviceStorageRecognitionTest, ADeviceWhoseHardwareIsGoneGetsTheHardwareOfItsFingerprint)
{
    const struct
    {
        const char* name;
        DeviceFingerprint presented;
        // Asks for the whole fingerprint to be stored. It has no effect for version 0, which is
        // reduced in any case and ends with no information about its reliability.
        bool useFull;
        HardwareDetectionReliability reliability;
    } cases[] = {
        {"the whole fingerprint", Machine("pc-1"), true, kReliable},
        {"detection off: platform, name and salt only", Machine("pc-1"), false, kNoInformation},
        {"the whole fingerprint of version 0 is reduced too",
         []
         {
             auto old = Machine("pc-1");
             old.set_version(0);
             return old;
         }(),
         true, kNoInformation},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ResetTables();
        const std::string lost = Enrol(kPc1, Machine("old-pc-1")).uuid().uuid();
        // The device row stays and still names the deleted hardware, which is the state the call
        // has to repair.
        Execute("DELETE FROM tbl_authentication_hardware");
        // Creates hardware for the presented fingerprint and maps the device to it; the checks
        // below follow the new uuid into the device and the aggregated row.
        const Hardware hardware = storage->ResolveNonExistingHardware(Device(kPc1), c.presented, c.useFull);
        EXPECT_NE(hardware.uuid().uuid(), lost);
        EXPECT_EQ(hardware.reliability(), c.reliability);
        EXPECT_EQ(hardware.device_fingerprint().fqdn(), "pc-1");
        // BIOS data is kept with the whole fingerprint alone; the reduced form has none, which
        // also explains why its reliability is unknown.
        EXPECT_EQ(hardware.device_fingerprint().has_bios_data(), c.reliability == kReliable);
        EXPECT_EQ(Device(kPc1).hw_uuid().uuid(), hardware.uuid().uuid());
        EXPECT_EQ(ComputerRow(kPc1), "0|0|" +
                                         Rows("SELECT HEX(" + UuidLiteral(hardware.uuid().uuid()) + ")") +
                                         "|" + std::to_string(0x71000000000078C + c.reliability));
    }
    // A device that is not stored: the hardware made for it is rolled back.
    ResetTables();
    // Exists in memory only and has nothing but a uuid, so hardware can be made for it but the
    // mapping finds no stored device.
    DeviceEntity missing;
    missing.mutable_uuid()->set_uuid(kPc2);
    EXPECT_THAT([&] { storage->ResolveNonExistingHardware(missing, Machine("pc-2"), true); },
                testing::ThrowsMessage<std::runtime_error>(
                    "CDeviceStorage::MapDeviceToHardware : Device with uuid: " + kPc2 + " doesnt exist."));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tbl_authentication_hardware"), "0");
}

TEST_F(DeviceStorageRecognitionTest, TheBestCandidateIsTheClosestUnsaltedWellFormedOneAndTheEarlierOnATie)
{
    const DeviceFingerprint presented = Machine("pc-1");
    // One replaced disk leaves the fingerprint alike enough to be chosen, but farther away than an
    // exact copy.
    DeviceFingerprint otherDisk = presented;
    otherDisk.mutable_hdd_data(0)->set_serial_number(Digest("replaced"));
    const auto candidate = [](int number, const DeviceFingerprint& fingerprint, bool malformed = false)
    {
        Hardware hardware = StoredCandidate(number, fingerprint);
        hardware.set_is_malformed(malformed);
        return hardware;
    };
    const struct
    {
        const char* name;
        std::vector<Hardware> candidates;
        // Empty when no candidate may be chosen; the call is then expected to return false and
        // leave the hardware without a uuid. In the first case the closer candidate comes second,
        // so picking the first alike one would fail.
        std::string chosen;
    } cases[] = {
        {"the closer of two", {candidate(1, otherDisk), candidate(2, presented)}, UuidText(2)},
        {"the earlier of two alike", {candidate(1, otherDisk), candidate(2, otherDisk)}, UuidText(1)},
        {"salted and malformed ones never, even alone",
         {candidate(1, WithSalt(presented, "salt")), candidate(2, presented, true)},
         ""},
        {"none alike", {candidate(1, Machine("pc-2"))}, ""},
        {"no candidates", {}, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Hardware best;
        EXPECT_EQ(storage->SelectBestCandidate(presented, c.candidates, best), !c.chosen.empty());
        EXPECT_EQ(best.uuid().uuid(), c.chosen);
    }
}

TEST(FingerprintHashTest, IsTheSha256OfTheSerializationAndZerosForAnEmptyFingerprint)
{
    // An empty fingerprint gets 32 zero bytes as a fixed value, not the SHA-256 of an empty input,
    // which is not zero.
    EXPECT_EQ(ComputeFingerprintHash(DeviceFingerprint()), std::string(32, '\0'));
    DeviceFingerprint versionOne;
    // Protobuf writes the tag 0x18, field 3 as a varint (3 * 8 + 0), and then the value 1. A
    // change to the field number or to the serialization would change the hash, and stored hashes
    // would no longer be found.
    versionOne.set_version(1);
    // The serialization is the two bytes 18 01.
    const std::string expected = {'\xd8', '\xff', '\xb4', '\x1f', '\x97', '\x85', '\xcc', '\x16',
                                  '\x6b', '\xa6', '\xd9', '\x23', '\xdd', '\x20', '\x94', '\x02',
                                  '\x95', '\x9c', '\x6d', '\xcd', '\xf7', '\x97', '\xa4', '\xfd',
                                  '\x52', '\x6a', '\x4c', '\xf7', '\x7a', '\xec', '\x28', '\x9d'};
    EXPECT_EQ(ComputeFingerprintHash(versionOne), expected);
    EXPECT_NE(ComputeFingerprintHash(Machine("pc-1")), ComputeFingerprintHash(Machine("pc-2")));
}

TEST_F(DeviceStorageRecognitionTest, AFingerprintIsReliableWithAUsableSerialOrEnoughDisksAndAdapters)
{
    // The identifiers are passed through Digest before they are set, so the blacklist has to
    // recognise a default serial number or a blank address in that form, not as plain text.
    const auto fingerprint = [](const std::string& serial, const std::string& uuid,
                                std::vector<std::string> disks, std::vector<std::string> macs)
    {
        DeviceFingerprint made;
        made.mutable_bios_data()->set_serial_number(Digest(serial));
        made.mutable_bios_data()->set_uuid(Digest(uuid));
        for (const auto& disk : disks)
            made.add_hdd_data()->set_serial_number(Digest(disk));
        for (const auto& mac : macs)
            made.add_networ_adapter_data()->set_mac_address(Digest(mac));
        return made;
    };
    const std::string blankUuid = "00000000-0000-0000-0000-000000000000";
    // A usable serial number is enough. Without one, usable disks and adapters are added up: two
    // suffice with a usable BIOS uuid, three are needed without. So {"a", "b"} and {"m"} make 3
    // and pass with a blank uuid, while the two disks alone fail.
    const struct
    {
        const char* name;
        DeviceFingerprint presented;
        bool reliable;
    } cases[] = {
        {"a usable serial number alone", fingerprint("serial", blankUuid, {}, {}), true},
        {"blacklisted serial and uuid, three disks and adapters",
         fingerprint(kDefaultSerial, blankUuid, {"a", "b"}, {"m"}), true},
        {"blacklisted serial and uuid, two disks", fingerprint(kDefaultSerial, blankUuid, {"a", "b"}, {}),
         false},
        {"a usable uuid and two", fingerprint(kDefaultSerial, "uuid", {"a"}, {"m"}), true},
        {"a usable uuid and one", fingerprint(kDefaultSerial, "uuid", {"a"}, {}), false},
        {"the same disk twice counts twice", fingerprint(kDefaultSerial, "uuid", {"a", "a"}, {}), true},
        {"blacklisted disks and adapters do not count",
         fingerprint(kDefaultSerial, "uuid", {"0", ""}, {"00:00:00:00:00:00"}), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(storage->IsFingerprintReliable(c.presented), c.reliable);
    }
    // The malformed test is the comparer's: a salt overrides the marks.
    DeviceFingerprint malformed = Machine("pc-1");
    malformed.mutable_bios_data()->add_malformed_data(DeviceFingerprint::BIOS_UUID);
    EXPECT_TRUE(storage->IsFingerprintMalformed(malformed));
    EXPECT_FALSE(storage->IsFingerprintMalformed(WithSalt(malformed, "salt")));
}

}  // namespace
}  // namespace Brix::Testing::Devices
