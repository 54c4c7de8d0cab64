/*
 * Checks the blacklist's counting and its built-in contents against digests written out here. The
 * first test feeds lists of values to both counting methods, the second checks the sizes and
 * overlaps of the four lists, and the third covers a kind that has no list. Each test makes its
 * own storage, so an empty list created for an unknown kind cannot carry over into another test.
 */
#include "security/common/BlacklistStorage.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "security/common/tests/Fingerprints.h"

namespace Brix::Authentication::Common
{
namespace
{

using Testing::EmptyTextDigest;
using Testing::FromHex;

// The order matters: the second test pairs these kinds with its expected sizes by index.
constexpr BlacklistType kBuiltInTypes[] = {BlacklistType::BiosSerialNumber, BlacklistType::BiosUuid,
                                           BlacklistType::HddSerialNumber, BlacklistType::MacAddress};

// SHA-1 digests of identifier texts that the lists hold (computed apart
// from the generator).
const std::string kPlaceholderSerialDigest =
    FromHex("aca24884a83da1943c0c537f01f82e5e28c81ad3");  // To be filled by O.E.M.
const std::string kNullUuidDigest =
    FromHex("b602d594afd2b0b327e07a06f36ca6a7e42546d0");  // 00000000-0000-0000-0000-000000000000
const std::string kVirtualDiskDigest = FromHex("c780a3485d9a5778c55489f294a36bce4ed488e4");  // QM00001
const std::string kNullMacDigest = FromHex("85cce83032eb6bd39ddea68e0be917e4665b5d26");  // 00:00:00:00:00:00

TEST(BlacklistStorageTest, CountsEveryValueOnItsOwn)
{
    CBlacklistStorage blacklist;
    // Has the 20 bytes of a SHA-1 digest, so only its content, not its length, keeps it off the
    // lists.
    const std::string usable = FromHex("0102030405060708090a0b0c0d0e0f1011121314");
    // The two expected counts of a case add up to its number of values, because each value is
    // either listed or not. The repeated disk digest shows that duplicates are not merged: three
    // values give 2 and 1.
    const struct
    {
        const char* name;
        BlacklistType type;
        std::vector<std::string> values;
        std::int32_t blacklisted;
        std::int32_t notBlacklisted;
    } cases[] = {
        {"empty-text digest, BIOS serial number", BlacklistType::BiosSerialNumber, {EmptyTextDigest()}, 1, 0},
        {"empty-text digest, BIOS UUID", BlacklistType::BiosUuid, {EmptyTextDigest()}, 1, 0},
        {"empty-text digest, disk serial number", BlacklistType::HddSerialNumber, {EmptyTextDigest()}, 1, 0},
        {"empty-text digest, MAC address", BlacklistType::MacAddress, {EmptyTextDigest()}, 1, 0},
        {"the empty text itself is no digest", BlacklistType::BiosSerialNumber, {""}, 0, 1},
        {"a blacklisted value twice and a usable one",
         BlacklistType::HddSerialNumber,
         {kVirtualDiskDigest, usable, kVirtualDiskDigest},
         2,
         1},
        {"no values", BlacklistType::MacAddress, {}, 0, 0},
        {"a listed digest with one more byte",
         BlacklistType::BiosSerialNumber,
         {kPlaceholderSerialDigest + '\0'},
         0,
         1},
        {"a listed digest less its last byte",
         BlacklistType::BiosSerialNumber,
         {kPlaceholderSerialDigest.substr(0, 19)},
         0,
         1},
        {"placeholder serial number", BlacklistType::BiosSerialNumber, {kPlaceholderSerialDigest}, 1, 0},
        {"a value of another kind's list",
         BlacklistType::BiosSerialNumber,
         {kNullUuidDigest, kNullMacDigest},
         0,
         2},
        {"null UUID", BlacklistType::BiosUuid, {kNullUuidDigest, usable}, 1, 1},
        {"null MAC address", BlacklistType::MacAddress, {kNullMacDigest}, 1, 0},
        {"a kind without list", static_cast<BlacklistType>(7), {EmptyTextDigest(), usable}, 0, 2},
    };
    for (const auto& c : cases)
    {
        // Adds the case name to failure messages, which would otherwise point at the same line for
        // every case.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(blacklist.CountBlacklisted(c.values, c.type), c.blacklisted);
        EXPECT_EQ(blacklist.CountNotBlacklisted(c.values, c.type), c.notBlacklisted);
    }
}

TEST(BlacklistStorageTest, HoldsTheBuiltInListsOfSha1Digests)
{
    CBlacklistStorage blacklist;
    // Entries per kind, in the order of kBuiltInTypes; they add up to the 383 checked below.
    const std::size_t sizes[] = {117, 59, 198, 9};
    std::vector<std::string> all;
    for (std::size_t kind = 0; kind < std::size(kBuiltInTypes); ++kind)
    {
        SCOPED_TRACE(kind);
        const auto& list = blacklist.GetBlacklist(kBuiltInTypes[kind]);
        EXPECT_EQ(list.size(), sizes[kind]);
        EXPECT_TRUE(list.contains(EmptyTextDigest()));
        EXPECT_TRUE(std::all_of(list.begin(), list.end(),
                                [](const std::string& entry) { return entry.size() == 20; }));
        all.insert(all.end(), list.begin(), list.end());
    }
    // Sorting brings equal digests from different lists together, since std::unique only drops
    // adjacent repeats. It does not shrink the vector; the distance to the returned end is the
    // number of distinct digests.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all.size(), 383u);
    EXPECT_EQ(std::distance(all.begin(), std::unique(all.begin(), all.end())), 371);

    const auto& serialNumbers = blacklist.GetBlacklist(BlacklistType::BiosSerialNumber);
    const auto& disks = blacklist.GetBlacklist(BlacklistType::HddSerialNumber);
    std::vector<std::string> shared;
    // Both inputs must be sorted the same way, which std::set guarantees.
    std::set_intersection(serialNumbers.begin(), serialNumbers.end(), disks.begin(), disks.end(),
                          std::back_inserter(shared));
    // These 10 include the empty-text digest, which is in all four lists. It accounts for 3 of the
    // 383 - 371 = 12 repeats and the other nine shared digests for the remaining 9, so no further
    // digest occurs in more than one list.
    EXPECT_EQ(shared.size(), 10u);
}

TEST(BlacklistStorageTest, GivesAKindWithoutListAnEmptyListOfItsOwn)
{
    CBlacklistStorage blacklist;
    // No enumerator has this value, but the enum's fixed underlying type can represent it.
    const auto unknown = static_cast<BlacklistType>(7);
    const auto& list = blacklist.GetBlacklist(unknown);
    EXPECT_TRUE(list.empty());
    // Compares addresses, not contents: the second request must return the same object, so a
    // reference from the first stays usable.
    EXPECT_EQ(&blacklist.GetBlacklist(unknown), &list) << "the list is kept";
    EXPECT_EQ(blacklist.CountNotBlacklisted({"a", "b", "c"}, unknown), 3);
    EXPECT_EQ(blacklist.GetBlacklist(BlacklistType::MacAddress).size(), 9u) << "the built-in lists stay";
}

}  // namespace
}  // namespace Brix::Authentication::Common
