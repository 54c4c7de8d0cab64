/*
 * Tests how recovery data blocks are stored and read back: which block counts as the latest,
 * whether its bytes survive, who may see it and what is audited. The tests store blocks through
 * the fixture's store, grant rights where the user is not the administrator, then read and compare
 * both the records and the entries of the recording audit log. That log keeps growing within a
 * test, so a test clears it before judging a later read on its own. Blocks are told apart by
 * insertion order, which makes the order of the store calls part of each test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "database/mappers/encryption/tests/RecoveryStoreFixture.h"
#include "database/pool/tests/DatabaseTestSupport.h"

namespace Brix::Testing
{
namespace
{

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

using RecoveryDataTest = RecoveryStoreTest;

// Keeps the order and any duplicates, so a caller can check the sequence of the records as well as
// their computers.
std::vector<std::string> Devices(const std::vector<CRecoveryDataRecord>& records)
{
    std::vector<std::string> devices;
    for (const auto& record : records)
        devices.push_back(record.deviceUuid);
    return devices;
}

// All three blocks share one computer and identifier, so only the insertion order can single out
// the third.
TEST_F(RecoveryDataTest, TheComputersLastStoredBlockIsReturned)
{
    store->StoreRecoveryData(kComputer1, "WS-1", Secret("first"));
    store->StoreRecoveryData(kComputer1, "WS-1", Secret("second"));
    store->StoreRecoveryData(kComputer1, "WS-1", Secret("third"));

    std::vector<CRecoveryDataRecord> records;
    store->GetRecoveryDataForComputer(audit, kAdmin, kComputer1, records);

    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].recoveryData, Secret("third"));
    EXPECT_EQ(records[0].deviceIdentifier, "WS-1");
    ASSERT_EQ(audit.entries.size(), 1u);
    // The four backslashes of the literal are two in the record, because the backslash between the
    // group names is itself escaped.
    EXPECT_EQ(audit.entries[0].detail, "ICU(4294968443;PC-1;Root\\\\Sales)");
}

// Passes each value through both tables and three reads, since the latest read uses a different
// statement from the read by computer.
TEST_F(RecoveryDataTest, TheBytesComeBackExactlyAsStored)
{
    // Starts with a zero byte, so code that treated the value as a C string would lose all of it.
    std::string everyByte;
    for (int i = 0; i < 256; ++i)
        everyByte += static_cast<char>(i);
    // Longer than one piece of a streamed read.
    std::string large = Secret("large");
    // Each pass adds one byte, so the value ends at exactly 100000 bytes. As 7 is odd, i * 7 runs
    // through all 256 byte values before it repeats.
    for (int i = 0; large.size() < 100000; ++i)
        large += static_cast<char>((i * 7) & 0xFF);
    // The value has grown since Secret() returned it, so the full text is added to the fixture's
    // collection here.
    secrets.insert(large);

    for (const std::string& value : {everyByte, large})
    {
        // Without this the second pass would find two passwords, because different bytes under one
        // index are both kept, and the size check below would fail.
        Exec({"DELETE FROM tbl_encryption_recovery_passwords", "DELETE FROM tbl_encryption_recovery_data"});
        store->StoreRecoveryData(kComputer1, "WS-1", value);
        store->StoreRecoveryPassword(kComputer1, "WS-1", "index", value);

        std::vector<CRecoveryDataRecord> data;
        store->GetRecoveryDataForComputer(audit, kAdmin, kComputer1, data);
        ASSERT_EQ(data.size(), 1u);
        EXPECT_EQ(data[0].recoveryData, value);
        Brix::Common::Database::RecoveryDataByDevice latestData;
        store->GetLatestRecoveryData(audit, kAdmin, latestData);
        ASSERT_EQ(latestData.size(), 1u);
        EXPECT_EQ(latestData.begin()->second.recoveryData, value);
        std::vector<CRecoveryPasswordRecord> passwords;
        store->GetRecoveryPasswordsForComputer(audit, kAdmin, kComputer1, passwords);
        ASSERT_EQ(passwords.size(), 1u);
        EXPECT_EQ(passwords[0].passwordData, value);
    }
}

// The user has no right on the computer itself, only read on the root group. The reads by
// workstation and the latest read accept that, while the reads by computer give nothing and don't
// throw.
TEST_F(RecoveryDataTest, ReadOnTheRootGroupStandsInForTheComputerOnlyInTheWorkstationAndLatestReads)
{
    store->StoreRecoveryData(kComputer1, "WS-1", Secret("data"));
    store->StoreRecoveryPassword(kComputer1, "WS-1", "index", Secret("password"));
    // The flags are read and use. Both are needed, as the password read by workstation demands
    // read and the two data reads demand use.
    rights->Grant(kOther, CEncryptionRecoveryDataManagementMapper::kAccessObject, {true, true});
    rights->Grant(kOther, CHierarchyMap::kRootStaticGroup, {true, false});

    std::vector<CRecoveryPasswordRecord> passwords;
    store->GetRecoveryPasswordsByWorkstationID(audit, kOther, "WS-1", passwords);
    EXPECT_EQ(passwords.size(), 1u);
    std::vector<CRecoveryDataRecord> data;
    store->GetRecoveryDataByWorkstationID(audit, kOther, "WS-1", data);
    EXPECT_EQ(data.size(), 1u);
    Brix::Common::Database::RecoveryDataByDevice latest;
    store->GetLatestRecoveryData(audit, kOther, latest);
    EXPECT_EQ(latest.size(), 1u);
    // One entry for each of the three reads, each of which handed out one row.
    EXPECT_EQ(audit.entries.size(), 3u);

    // Leaves the log empty, so the last check covers only the two refused reads.
    audit.entries.clear();
    std::vector<CRecoveryPasswordRecord> byComputer;
    store->GetRecoveryPasswordsForComputer(audit, kOther, kComputer1, byComputer);
    std::vector<CRecoveryDataRecord> dataByComputer;
    store->GetRecoveryDataForComputer(audit, kOther, kComputer1, dataByComputer);
    EXPECT_THAT(byComputer, IsEmpty());
    EXPECT_THAT(dataByComputer, IsEmpty());
    EXPECT_THAT(audit.entries, IsEmpty());
    EXPECT_TRUE(
        DatabaseLog()->Contains("GetRecoveryDataForComputer: Skipping recovery data for device with "
                                "workstation ID 'WS-1': user " +
                                std::string(kOther) + " has no access to device " + kComputer1));
}

// The five rows get rising ids. For WS-shared the highest is the fourth row for the first computer
// and the third for the second, so the first computer leads. The fifth row is newer still, but its
// other identifier keeps it out.
TEST_F(RecoveryDataTest, AWorkstationIDUsedByTwoComputersGivesTheLatestBlockOfEachNewestFirst)
{
    store->StoreRecoveryData(kComputer1, "WS-shared", Secret("1-old"));
    store->StoreRecoveryData(kComputer2, "WS-shared", Secret("2-old"));
    store->StoreRecoveryData(kComputer2, "WS-shared", Secret("2-new"));
    store->StoreRecoveryData(kComputer1, "WS-shared", Secret("1-new"));
    store->StoreRecoveryData(kComputer1, "WS-other", Secret("elsewhere"));

    std::vector<CRecoveryDataRecord> records;
    store->GetRecoveryDataByWorkstationID(audit, kAdmin, "WS-shared", records);

    EXPECT_THAT(Devices(records), ElementsAre(kComputer1, kComputer2));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].recoveryData, Secret("1-new"));
    EXPECT_EQ(records[1].recoveryData, Secret("2-new"));
    EXPECT_THAT(audit.Targets(), ElementsAre(kComputer1, kComputer2));
}

// The first computer has two identifiers and therefore two latest blocks, \"new\" and \"renamed\";
// \"old\" is superseded within its own pair.
TEST_F(RecoveryDataTest, TheLatestReadAndTheListingGoByPair)
{
    store->StoreRecoveryData(kComputer1, "WS-1", Secret("old"));
    store->StoreRecoveryData(kComputer1, "WS-1", Secret("new"));
    store->StoreRecoveryData(kComputer1, "WS-1b", Secret("renamed"));
    store->StoreRecoveryData(kComputer2, "WS-2", Secret("second"));

    Brix::Common::Database::RecoveryDataByDevice latest;
    store->GetLatestRecoveryData(audit, kAdmin, latest);
    std::vector<std::string> pairs;
    for (const auto& [device, record] : latest)
        pairs.push_back(device + "/" + record.deviceIdentifier + "=" + record.recoveryData);
    EXPECT_THAT(pairs, UnorderedElementsAre(std::string(kComputer1) + "/WS-1=" + Secret("new"),
                                            std::string(kComputer1) + "/WS-1b=" + Secret("renamed"),
                                            std::string(kComputer2) + "/WS-2=" + Secret("second")));
    // The first computer appears twice because this read audits each row handed out, not each
    // computer. The order is that of the row ids.
    EXPECT_THAT(audit.Targets(), ElementsAre(kComputer1, kComputer1, kComputer2));

    // Without a right on the second computer, and without read on the root,
    // its pair is left out of the listing.
    rights->Grant(kOther, kComputer1, {true, false});
    // The listing demands no right on the access object, so a right on the computer is enough
    // here.
    Brix::Common::Database::DeviceIdentifiersByDevice listed;
    store->GetDistinctIDsForRecoveryData(audit, kOther, listed);
    EXPECT_THAT(listed, UnorderedElementsAre(std::pair<const std::string, std::string>(kComputer1, "WS-1"),
                                             std::pair<const std::string, std::string>(kComputer1, "WS-1b")));
}

// In the detail text a semicolon separates the fields, so semicolons, hashes and backslashes
// inside a name are preceded by a backslash.
TEST_F(RecoveryDataTest, AuditDetailsEscapeTheNameAndFallBackForUnknownComputersAndGroups)
{
    struct Case
    {
        const char* computer;
        const char* detail;
    };
    // The second case has a name but only a bare escaped backslash as its group path. The third
    // has neither, yet both separators remain, so the number of fields stays the same.
    const Case cases[] = {
        {kOddName, "ICU(4294968443;A\\;B\\#C\\\\D;Root)"},
        {kOrphan, "ICU(4294968443;Orphan;\\\\)"},
        {kUnknown, "ICU(4294968443;;)"},
    };
    for (const Case& c : cases)
    {
        store->StoreRecoveryData(c.computer, "WS", Secret(c.computer));
        // Each case must see the entry of its own read only.
        audit.entries.clear();
        std::vector<CRecoveryDataRecord> records;
        store->GetRecoveryDataForComputer(audit, kAdmin, c.computer, records);
        ASSERT_EQ(audit.entries.size(), 1u) << c.computer;
        EXPECT_EQ(audit.entries[0].target, c.computer);
        EXPECT_EQ(audit.entries[0].detail, c.detail) << c.computer;
    }
}

// The date is changed directly in the table to a year before 1400, which ReadOccurred can't turn
// into a date. Only a read that selects the occurred column meets this error.
TEST_F(RecoveryDataTest, AStoredDateOutsideTheDateRangeFailsTheLatestRead)
{
    store->StoreRecoveryData(kComputer1, "WS-1", Secret("dated"));
    SetOccurred("tbl_encryption_recovery_data", "1200-01-01 00:00:00");

    Brix::Common::Database::RecoveryDataByDevice latest;
    EXPECT_THROW(store->GetLatestRecoveryData(audit, kAdmin, latest), std::out_of_range);
    // The failure comes before anything is delivered, so the caller's container stays untouched
    // and no access is recorded.
    EXPECT_THAT(latest, IsEmpty());
    EXPECT_THAT(audit.entries, IsEmpty());
}

}  // namespace
}  // namespace Brix::Testing
