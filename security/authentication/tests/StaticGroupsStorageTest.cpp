// The static groups storage on MariaDB: computer questions over the seeded
// tree, and the remembered initial static groups kept in step with their
// mirror in the key-value table.
#include "security/authentication/StaticGroupsStorage.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "database/groups/InitialStaticGroupTokenMapper.h"
#include "database/groups/StaticGroupsManagementMapper.h"
#include "database/mappers/interfaces/KeyValueAccessMapper.h"
#include "security/authentication/testing/EnrollmentDatabase.h"

namespace Brix::Testing
{
namespace
{

using Brix::Authentication::Server::CStaticGroupsStorage;
using Brix::Common::DataDefinition::Authentication::DevicesStaticGroup;
using namespace Brix::Testing::Devices;

class StaticGroupsStorageTest : public EnrollmentDatabaseTest
{
protected:
    // Every call builds a new storage with an empty cache of its own over the same database, which
    // is how the tests play a restart. A small capacity makes eviction reachable with a few
    // devices.
    std::unique_ptr<CStaticGroupsStorage> MakeStorage(std::size_t capacity = 10000)
    {
        const auto groups = Database().StaticGroups();
        return std::make_unique<CStaticGroupsStorage>(groups, Database().KeyValues(),
                                                      Database().StaticGroupTokens(), capacity, 3600);
    }

    // The stored list as "device=group" entries, in list order.
    static std::vector<std::string> Entries(const DevicesStaticGroup& list)
    {
        std::vector<std::string> entries;
        for (const auto& device : list.devices())
            entries.push_back(device.device_uuid() + "=" + device.static_group_uuid());
        return entries;
    }
    // Reads the table directly and not through a storage, so it shows what was really written and
    // not what a cache holds.
    static std::vector<std::string> StoredEntries()
    {
        DevicesStaticGroup stored;
        EXPECT_TRUE(stored.ParseFromString(Database().StoredValue(CStaticGroupsStorage::kListKey)));
        return Entries(stored);
    }
};

TEST_F(StaticGroupsStorageTest, AnswersComputerQuestionsFromTheHierarchy)
{
    const auto storage = MakeStorage();
    EXPECT_TRUE(storage->ComputerExists(kPc1));
    EXPECT_FALSE(storage->ComputerExists(UuidText(7)));

    // The old text shows that the name is overwritten in both cases: with the computer's name, or
    // with nothing when the uuid is unknown.
    std::string name = "left over";
    EXPECT_TRUE(storage->GetComputerName(kPcLab, name));
    EXPECT_EQ(name, "PC-Lab");
    EXPECT_FALSE(storage->GetComputerName(UuidText(7), name));
    EXPECT_EQ(name, "");

    // 250 uuids go in questions of at most 100; the seeded computers are
    // spread over all of them, the last one in the short final question.
    std::set<std::string> asked;
    // 245 made-up uuids and the 5 seeded ones give 250, so the questions hold 100, 100 and 50
    // uuids.
    for (int i = 0; i < 245; ++i)
        asked.insert(UuidText(i));
    asked.insert({kPc1, kPc2, kPc3, kPcLab, kPcLabElsewhere});
    // Existing entries stay: the found computers are added to the caller's set.
    std::set<std::string> found = {"kept"};
    storage->ComputersExist(asked, found);
    EXPECT_EQ(found, (std::set<std::string>{"kept", kPc1, kPc2, kPc3, kPcLab, kPcLabElsewhere}));
}

TEST_F(StaticGroupsStorageTest, TheFirstRememberedGroupStaysAndIsMirroredOnce)
{
    const auto storage = MakeStorage();
    EXPECT_EQ(storage->FindInitialStaticGroup(UuidText(1)), std::nullopt);
    storage->RememberInitialStaticGroup(UuidText(1), "token-a");
    // The second group for the same device is ignored without an error, both in the cache and in
    // the stored list.
    storage->RememberInitialStaticGroup(UuidText(1), "token-b");
    storage->RememberInitialStaticGroup(UuidText(2), "token-c");

    EXPECT_EQ(storage->FindInitialStaticGroup(UuidText(1)), "token-a");
    const std::vector<std::string> expected = {UuidText(1) + "=token-a", UuidText(2) + "=token-c"};
    EXPECT_EQ(Entries(storage->GetRememberedDevices()), expected);
    EXPECT_EQ(StoredEntries(), expected);
    // The record also carries the time of its creation; the check asks for a plausible year only,
    // as the storage runs on the real clock here.
    const auto record = storage->GetRememberedDevices().devices(0);
    EXPECT_GE(record.created_at().year(), 2024);
}

TEST_F(StaticGroupsStorageTest, ANewStorageReloadsTheMirroredList)
{
    {
        // The inner scope destroys the first storage before the second is made, so the groups can
        // reach the second one through the table alone.
        const auto storage = MakeStorage();
        storage->RememberInitialStaticGroup(UuidText(1), "token-a");
        storage->RememberInitialStaticGroup(UuidText(2), "token-b");
    }
    const auto reloaded = MakeStorage();
    EXPECT_EQ(reloaded->FindInitialStaticGroup(UuidText(1)), "token-a");
    EXPECT_EQ(reloaded->FindInitialStaticGroup(UuidText(2)), "token-b");
    EXPECT_EQ(Entries(reloaded->GetRememberedDevices()),
              (std::vector<std::string>{UuidText(1) + "=token-a", UuidText(2) + "=token-b"}));
    // Still the first group after the restart.
    reloaded->RememberInitialStaticGroup(UuidText(1), "token-z");
    EXPECT_EQ(reloaded->FindInitialStaticGroup(UuidText(1)), "token-a");
}

TEST_F(StaticGroupsStorageTest, BeyondItsCapacityTheLeastRecentlyUsedDeviceLeavesCacheAndList)
{
    const auto storage = MakeStorage(3);
    storage->RememberInitialStaticGroup(UuidText(1), "g1");
    storage->RememberInitialStaticGroup(UuidText(2), "g2");
    storage->RememberInitialStaticGroup(UuidText(3), "g3");
    // Reading device 1 makes device 2 the least recently used.
    EXPECT_EQ(storage->FindInitialStaticGroup(UuidText(1)), "g1");
    // The fourth device exceeds the capacity of three. From least to most recently used the order
    // is 2, 3, 1, so device 2 has to go.
    storage->RememberInitialStaticGroup(UuidText(4), "g4");

    EXPECT_EQ(storage->FindInitialStaticGroup(UuidText(2)), std::nullopt);
    // The list keeps the order in which devices were remembered. Reading device 1 saved it from
    // eviction but did not move it behind device 3.
    const std::vector<std::string> expected = {UuidText(1) + "=g1", UuidText(3) + "=g3", UuidText(4) + "=g4"};
    EXPECT_EQ(Entries(storage->GetRememberedDevices()), expected);
    EXPECT_EQ(StoredEntries(), expected);
    // The evicted device may be remembered anew, with another group.
    storage->RememberInitialStaticGroup(UuidText(2), "g2-new");
    EXPECT_EQ(storage->FindInitialStaticGroup(UuidText(2)), "g2-new");
}

TEST_F(StaticGroupsStorageTest, AReloadBeyondTheCapacityDropsTheOldestRecordsFromCacheAndTable)
{
    {
        const auto storage = MakeStorage();
        // Four records are written under the large default capacity, so nothing is evicted yet and
        // the table holds one more than the next storage can take.
        for (int device = 1; device <= 4; ++device)
            storage->RememberInitialStaticGroup(UuidText(device), "g" + std::to_string(device));
    }
    // Nothing was read before the restart, so age is the order of the list: device 1 is the oldest
    // and is dropped.
    const auto reloaded = MakeStorage(3);
    const std::vector<std::string> expected = {UuidText(2) + "=g2", UuidText(3) + "=g3", UuidText(4) + "=g4"};
    EXPECT_EQ(Entries(reloaded->GetRememberedDevices()), expected);
    // The table is shortened as well, without any new device being remembered; otherwise list and
    // cache would differ after a reload.
    EXPECT_EQ(StoredEntries(), expected);
    EXPECT_EQ(reloaded->FindInitialStaticGroup(UuidText(1)), std::nullopt);
}

TEST_F(StaticGroupsStorageTest, AStoredListThatDoesNotParseLeavesTheCacheEmptyUntilTheNextChange)
{
    // Written past the storage, straight into the table under the storage's own key, as bytes that
    // are no valid message.
    Database().KeyValues()->SetValue(CStaticGroupsStorage::kListKey, "\xff\xff not a list");
    const auto storage = MakeStorage();
    EXPECT_EQ(storage->GetRememberedDevices().devices_size(), 0);
    EXPECT_EQ(storage->FindInitialStaticGroup(UuidText(1)), std::nullopt);
    // The next change writes the whole list anew, so it replaces the unreadable value and the
    // table can be parsed again.
    storage->RememberInitialStaticGroup(UuidText(1), "g1");
    EXPECT_EQ(StoredEntries(), (std::vector<std::string>{UuidText(1) + "=g1"}));
}

TEST_F(StaticGroupsStorageTest, GroupTokensComeFromTheTokenMapper)
{
    const auto storage = MakeStorage();
    std::string token;
    storage->GetStaticGroupToken(kOffice, token);
    // Stops the test here if there is no token, as extracting a group from it would then tell
    // nothing.
    ASSERT_FALSE(token.empty());
    std::string group;
    // The token's text is not compared with a fixed value. What counts is that the mapper leads it
    // back to the group it was asked for.
    EXPECT_TRUE(Database().StaticGroupTokens()->ExtractStaticGroupToken(token, group));
    EXPECT_EQ(group, kOffice);
}

}  // namespace
}  // namespace Brix::Testing
