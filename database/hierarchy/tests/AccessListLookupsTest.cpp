/*
 * Checks the look-ups that turn lists of object uuids into ids against a small access list built
 * afresh for each test. Three rows belong to kAlice, one of them without read, and one belongs to
 * kSystem, so each filter has a row to reject. The results are added to containers the caller
 * passes in, and several tests fill these beforehand or repeat inputs to pin down what happens to
 * existing entries and duplicates.
 */
#include <gtest/gtest.h>

#include "database/hierarchy/tests/AccessTree.h"

namespace
{
using namespace Brix::Testing::AccessTree;

const std::string kPolicy = "00000000-0000-0000-0000-0000000000e1";
const std::string kTask = "00000000-0000-0000-0000-0000000000e2";
const std::string kUnreadable = "00000000-0000-0000-0000-0000000000e3";
const std::string kElsewhere = "00000000-0000-0000-0000-0000000000e4";

class AccessListLookupsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        tree.AddAclRow(kAlice, kPolicy, 7, 80, true, false, false);
        tree.AddAclRow(kAlice, kTask, 8, 50, true, true, true);
        tree.AddAclRow(kAlice, kUnreadable, 9, 80, false, true, false);
        tree.AddAclRow(kSystem, kElsewhere, 10, 80, true, false, false);
    }

    CAccessTree tree;
};

TEST_F(AccessListLookupsTest, ReadableIdsKeepTheFirstUuidOfAnId)
{
    // Id 8 is already taken by kUnreadable, so kTask, whose row also has id 8, must not replace
    // it, while id 7 is added for kPolicy.
    std::unordered_map<std::int32_t, boost::uuids::uuid> readable{{8, U(kUnreadable)}};
    tree.map.GetReadableObjectIds(
        kAlice, {U(kPolicy), U(kUnreadable), U(kElsewhere), U(kPolicy), U(kTask), U(kComputerA1)}, readable);
    EXPECT_EQ(readable,
              (std::unordered_map<std::int32_t, boost::uuids::uuid>{{7, U(kPolicy)}, {8, U(kUnreadable)}}));

    std::unordered_map<std::int32_t, boost::uuids::uuid> none;
    tree.map.GetReadableObjectIds(kBob, {U(kPolicy)}, none);
    tree.map.GetReadableObjectIds(kAlice, {}, none);
    EXPECT_TRUE(none.empty());
    // A successful try_lock takes the mutex, hence the unlock that follows.
    EXPECT_TRUE(tree.map.hierarchyMutex.try_lock()) << "a look-up kept the lock";
    tree.map.hierarchyMutex.unlock();
}

TEST_F(AccessListLookupsTest, ReadableIdsByTypeFollowTheInputInBothForms)
{
    using IdsByType = std::unordered_map<std::int32_t, std::vector<std::int32_t>>;
    const IdsByType expected{{80, {7, 7}}, {50, {8}}};

    // The entry 1 shows that ids are appended: type 50 ends as {1, 8}. kPolicy is passed in four
    // spellings but yields two 7s, as the upper-case and the braced text match nothing.
    IdsByType byText{{50, {1}}};
    tree.map.GetReadableObjectIdsByType(
        kAlice,
        {kTask, kPolicy, kUnreadable, kElsewhere, "00000000-0000-0000-0000-0000000000E1", "{" + kPolicy + "}",
         kPolicy},
        byText);
    EXPECT_EQ(byText, (IdsByType{{80, {7, 7}}, {50, {1, 8}}}));

    IdsByType byUuid;
    tree.map.GetReadableObjectIdsByType(kAlice, {U(kTask), U(kPolicy), U(kUnreadable), U(kPolicy)}, byUuid);
    EXPECT_EQ(byUuid, expected);

    IdsByType none;
    tree.map.GetReadableObjectIdsByType(kBob, std::vector<std::string>{kPolicy}, none);
    tree.map.GetReadableObjectIdsByType(kBob, std::vector<boost::uuids::uuid>{U(kPolicy)}, none);
    EXPECT_TRUE(none.empty());
}

TEST_F(AccessListLookupsTest, ComputerIdsSeparateTheUuidsThatAreNoComputers)
{
    std::unordered_map<std::int32_t, boost::uuids::uuid> ids;
    std::vector<boost::uuids::uuid> others;
    // The repeated kComputerB gives one entry, and the uuids that are no computers keep their
    // input order.
    tree.map.GetComputerIdsByUuids({U(kComputerB), U(kA), U(kComputerA1), U(kComputerB), U(kPolicy)}, ids,
                                   others);
    EXPECT_EQ(ids, (std::unordered_map<std::int32_t, boost::uuids::uuid>{{500, U(kComputerA1)},
                                                                         {501, U(kComputerB)}}));
    EXPECT_EQ(others, (std::vector<boost::uuids::uuid>{U(kA), U(kPolicy)}));
}

}  // namespace
