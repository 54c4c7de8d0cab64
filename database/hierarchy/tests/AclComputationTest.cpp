/*
 * Checks the parts of the access list build that need no database: comparing an old list with a
 * new one, choosing between a partial and a full rewrite, and computing the users' rows on several
 * threads. Small helpers make rows and users from plain numbers and turn results back into short
 * texts, so that expected values can be compared as sets. The comparison works on indexed tables,
 * user first and then object, which is why the rows pass through the index before they are
 * compared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <set>
#include <stdexcept>

#include "database/hierarchy/AclComputation.h"

namespace
{
using namespace Brix::Database::Common::DAL::OdbcOtl::Server;

const std::string kAnn = "00000000-0000-0000-0000-00000000a001";
const std::string kBob = "00000000-0000-0000-0000-00000000b001";

std::string ObjectText(int number)
{
    // The text is 36 characters and a terminator, so it fits. Number 4 gives a uuid ending in
    // 000000000004.
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-0000-0000-%012d", number);
    return text;
}

std::shared_ptr<CObjectAcl> Row(const std::string& user, int object, bool use = false, std::int32_t type = 11)
{
    auto row = std::make_shared<CObjectAcl>();
    row->objectId = object;
    row->objectUuid = boost::uuids::string_generator()(ObjectText(object));
    row->objectType = type;
    // Set explicitly so that two rows for the same arguments are equal in every field, which the
    // cases for unchanged rows depend on.
    row->hierarchyStart = row->hierarchyEnd = -1;
    row->userUuid = boost::uuids::string_generator()(user);
    row->userUuidText = user;
    row->read = true;
    row->use = use;
    return row;
}

CHierarchyMap::ObjectAclTable Index(const AclRows& rows)
{
    CHierarchyMap::ObjectAclTable table;
    IndexAcl(rows, table);
    return table;
}

// Shortens a pair to the last four characters of each uuid, such as "a001/0002" for Ann and object
// 2. Being a set, it ignores order and hides repeats, so a test that cares about repeats must also
// check the size of the list.
std::set<std::string> Pairs(const std::vector<AclPair>& pairs)
{
    std::set<std::string> texts;
    for (const auto& [user, object] : pairs)
        texts.insert(user.substr(32) + "/" + object.substr(32));
    return texts;
}

std::set<std::string> Pairs(const AclRows& rows)
{
    std::set<std::string> texts;
    for (const auto& row : rows)
        texts.insert(row->userUuidText.substr(32) + "/" +
                     boost::uuids::to_string(row->objectUuid).substr(32));
    return texts;
}

// A changed row has no update of its own. It appears among the removed and the added rows, so the
// removals must be carried out before the insertions.
TEST(AclComputationTest, TheDifferenceWritesOnlyWhatChanged)
{
    struct Case
    {
        const char* name;
        AclRows old;
        AclRows fresh;
        std::set<std::string> removed;
        std::set<std::string> added;
        std::set<std::string> kept;
    };
    const Case cases[] = {
        {"an unchanged row is not written", {Row(kAnn, 1)}, {Row(kAnn, 1)}, {}, {}, {}},
        {"a row whose rights changed is deleted and inserted again",
         {Row(kAnn, 1)},
         {Row(kAnn, 1, true)},
         {"a001/0001"},
         {"a001/0001"},
         {}},
        {"a row the build no longer gives is deleted",
         {Row(kAnn, 1), Row(kAnn, 2)},
         {Row(kAnn, 1)},
         {"a001/0002"},
         {},
         {}},
        {"a client trigger group row the build no longer gives stays",
         {Row(kAnn, 1), Row(kAnn, 2, false, kClientTriggerGroupType)},
         {Row(kAnn, 1)},
         {},
         {},
         {"a001/0002"}},
        {"a new object of a known user is inserted",
         {Row(kAnn, 1)},
         {Row(kAnn, 1), Row(kAnn, 3)},
         {},
         {"a001/0003"},
         {}},
        {"a user who left loses every row",
         {Row(kAnn, 1), Row(kBob, 1), Row(kBob, 2)},
         {Row(kAnn, 1)},
         {"b001/0001", "b001/0002"},
         {},
         {}},
        {"a user who came gains every row",
         {Row(kAnn, 1)},
         {Row(kAnn, 1), Row(kBob, 1), Row(kBob, 2)},
         {},
         {"b001/0001", "b001/0002"},
         {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto old = Index(c.old);
        // Not const like the old list, because the comparison inserts the kept rows into it.
        auto fresh = Index(c.fresh);
        std::vector<AclPair> toRemove;
        AclRows toAdd;
        AclRows kept;
        DiffAcl(old, fresh, toRemove, toAdd, kept);
        EXPECT_EQ(Pairs(toRemove), c.removed);
        EXPECT_EQ(Pairs(toAdd), c.added);
        EXPECT_EQ(Pairs(kept), c.kept);
        // A kept row is part of the new list, as the old row itself.
        for (const auto& row : kept)
            EXPECT_EQ(fresh.at(row->userUuidText).at(boost::uuids::to_string(row->objectUuid)), row);
    }
}

// Equality decides whether a row is written again. A field left out of it would let a change to
// that field go unnoticed in the table.
TEST(AclComputationTest, RowsThatDifferInAnyFieldAreDifferent)
{
    const auto base = Row(kAnn, 1);
    const std::vector<std::function<void(CObjectAcl&)>> changes = {
        [](CObjectAcl& r) { r.objectId = 9; },          [](CObjectAcl& r) { r.objectUuid.data[0] = 1; },
        [](CObjectAcl& r) { r.objectType = 12; },       [](CObjectAcl& r) { r.groupId = 4; },
        [](CObjectAcl& r) { r.groupUuid.data[3] = 1; }, [](CObjectAcl& r) { r.hierarchyStart = 0; },
        [](CObjectAcl& r) { r.hierarchyEnd = 0; },      [](CObjectAcl& r) { r.userUuidText = kBob; },
        [](CObjectAcl& r) { r.read = false; },          [](CObjectAcl& r) { r.use = true; },
        [](CObjectAcl& r) { r.write = true; },
    };
    // Two rows built separately are equal, so the comparison looks at the values and not at the
    // pointers.
    EXPECT_EQ(*base, *Row(kAnn, 1));
    for (std::size_t i = 0; i < changes.size(); ++i)
    {
        SCOPED_TRACE(i);
        // Starts from the base row each time, so each difference is tested alone and cannot be
        // covered by an earlier one.
        CObjectAcl changed = *base;
        changes[i](changed);
        EXPECT_FALSE(changed == *base);
    }
}

// The second row for Ann and object 1 also has use, yet it neither replaces nor widens the first.
// The order of the input therefore decides which rights count.
TEST(AclComputationTest, TheIndexKeepsTheFirstRowOfAPair)
{
    const auto first = Row(kAnn, 1);
    const auto table = Index({first, Row(kAnn, 1, true), Row(kBob, 1)});
    EXPECT_EQ(table.size(), 2u);
    EXPECT_EQ(table.at(kAnn).size(), 1u);
    EXPECT_EQ(table.at(kAnn).at(ObjectText(1)), first);
}

// Removed and added rows are counted together: 4999 and 5000 make 9999 and stay partial, while
// 5000 and 5000 reach 10000 and rewrite everything. The last argument forces a full rewrite even
// when nothing changed.
TEST(AclComputationTest, MoreThan9999ChangedRowsRewriteTheWholeTable)
{
    EXPECT_FALSE(IsFullRebuild(0, 0, false));
    EXPECT_FALSE(IsFullRebuild(4999, 5000, false));
    EXPECT_TRUE(IsFullRebuild(5000, 5000, false));
    EXPECT_TRUE(IsFullRebuild(0, 10000, false));
    EXPECT_TRUE(IsFullRebuild(0, 0, true));
}

// The count is the smaller of the hardware threads and the users, with 8 and 3 giving 3. The
// minimum of one worker applies to an unknown thread count only: without users the result is 0.
TEST(AclComputationTest, WorkersFollowTheHardwareButNeverExceedTheUsers)
{
    EXPECT_EQ(AclWorkerCount(8, 3), 3u);
    EXPECT_EQ(AclWorkerCount(8, 20), 8u);
    // A platform that reports no thread count still gets one worker.
    EXPECT_EQ(AclWorkerCount(0, 5), 1u);
    EXPECT_EQ(AclWorkerCount(8, 0), 0u);
}

std::vector<std::shared_ptr<CUserSecurity::CUser>> Users(int count)
{
    std::vector<std::shared_ptr<CUserSecurity::CUser>> users;
    for (int i = 1; i <= count; ++i)
    {
        auto user = std::make_shared<CUserSecurity::CUser>();
        // Users are numbered from 1, so the uuid of user 4 equals ObjectText(4), which lets a test
        // pick one by number.
        user->userUuid = boost::uuids::string_generator()(ObjectText(i));
        users.push_back(user);
    }
    return users;
}

// Every user gets rows for three objects and a rights table with one entry,
// so what reaches the results tells which users were computed.
void ComputeThreeRows(const CUserSecurity::CUser& user, UserRightsTable& rights, AclRows& rows)
{
    const std::string text = boost::uuids::to_string(user.userUuid);
    rights[1]["00000000-0000-0000-7004-000000000000"] = 1;
    for (int object = 1; object <= 3; ++object)
        rows.push_back(Row(text, object));
}

// Runs with one worker and with four, since the result must not depend on how the users are shared
// out.
TEST(AclComputationTest, EveryUserIsComputedOnceOnTheWorkers)
{
    const auto users = Users(40);
    for (const unsigned workers : {1u, 4u})
    {
        SCOPED_TRACE(workers);
        CHierarchyMap::UserRights rights;
        AclRows rows;
        ComputeUserAcls(users, workers, ComputeThreeRows, nullptr, rights, rows);
        EXPECT_EQ(rights.size(), 40u);
        ASSERT_EQ(rows.size(), 120u);
        // 40 users with three rows each make 120 rows. As many distinct pairs prove that no user
        // was computed twice and none was left out.
        EXPECT_EQ(Pairs(rows).size(), 120u);
        // Within one user the rows keep their order.
        for (std::size_t i = 0; i < rows.size(); i += 3)
            EXPECT_EQ(rows[i]->objectId, 1);
    }
}

// One failing user must not stop the build or leave half of his results in it. The exception stays
// inside ComputeUserAcls, and the other five users keep their 15 rows.
TEST(AclComputationTest, AUserWhoseComputationFailsGetsNeitherRowsNorRights)
{
    const auto users = Users(6);
    const std::string failing = ObjectText(4);
    const auto compute = [&](const CUserSecurity::CUser& user, UserRightsTable& rights, AclRows& rows)
    {
        // Fills both outputs before the throw, so the test would notice if partial results were
        // merged.
        ComputeThreeRows(user, rights, rows);
        // Fails after it produced part of its results.
        if (boost::uuids::to_string(user.userUuid) == failing)
            throw std::runtime_error("no access types");
    };
    CHierarchyMap::UserRights rights;
    AclRows rows;
    ComputeUserAcls(users, 3, compute, nullptr, rights, rows);
    EXPECT_EQ(rights.size(), 5u);
    EXPECT_EQ(rights.count(failing), 0u);
    EXPECT_EQ(rows.size(), 15u);
    EXPECT_TRUE(std::none_of(rows.begin(), rows.end(),
                             [&](const auto& row) { return row->userUuidText == failing; }));
}

// With no users the worker count is 0, and the call must still return normally and leave both
// results empty.
TEST(AclComputationTest, NoUsersStartNoWorkerAndGiveNoRows)
{
    CHierarchyMap::UserRights rights;
    AclRows rows;
    bool called = false;
    ComputeUserAcls(
        {}, AclWorkerCount(8, 0), [&](const auto&, auto&, auto&) { called = true; }, nullptr, rights, rows);
    EXPECT_FALSE(called);
    EXPECT_TRUE(rows.empty());
    EXPECT_TRUE(rights.empty());
}

}  // namespace
