/*
 * Runs edits of the group and computer hierarchy against a real MySQL scratch database and checks
 * both the in-memory maps and the change log. A modifier edits a working copy of the published
 * map, while a CTransactionWork carries what is stored. Once the modifier is registered in the
 * work, a commit leads to the edits being published, and a work that ends uncommitted leaves the
 * published map unchanged. Most table-driven tests rely on this: no case commits, so the next one
 * starts from the same tree. In each test the tree and rights are set up before the modifier is
 * built.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "DataDefinition/Computer/createcomputercollisionshandling_proto.pb.h"
#include "DataDefinition/Computer/createcomputerresult_proto.pb.h"
#include "database/etl/mappers/testing/InstalledDatabase.h"
#include "database/hierarchy/tests/ModifierFixture.h"
#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/testing/ScratchDatabase.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Testing
{
namespace
{

namespace Computer = Brix::Common::DataDefinition::Computer;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// The user on whose behalf groups and computers are created, and the outermost key in the rights
// maps below.
const std::string kUser = "00000000-0000-0000-7002-000000000001";
// Innermost key of the user rights, which are nested as user, then numeric group id, then access
// type.
constexpr const char* kGroupAccessType = "00000000-0000-0000-7004-000000000000";

/// Edits that store through a transaction, on an installed scratch database
/// shared by the suite.
class ModifierStoreTest : public CModifierTest
{
protected:
    // Runs once per suite, and again for ModifierTransactionTest, which inherits it. The matching
    // teardown deletes the database and clears the pointer, so the two suites do not share an
    // instance.
    static void SetUpTestSuite() { s_db = new Brix::Testing::CInstalledDatabase("brixedits"); }
    static void TearDownTestSuite()
    {
        delete s_db;
        s_db = nullptr;
    }

    // Two computers in two groups are the baseline of the counts below: a working copy with 2
    // members has gained nothing, one with 3 has gained one computer.
    ModifierStoreTest()
    {
        group = tree.Static("Group", kRoot);
        other = tree.Static("Other", kRoot);
        dynamic = tree.Dynamic("Dynamic", kRoot, 0);
        existing = tree.Computer("PC-01", group->uuid);
        elsewhere = tree.Computer("Elsewhere", other->uuid);
    }

    std::unique_ptr<CTransactionWork> Work(const std::string& name = "edits")
    {
        // The work gets the address of the fixture's change mapper, so it must not outlive the
        // fixture.
        return std::make_unique<CTransactionWork>(DatabaseType::MySQL, s_db->Pool(), name, &changes, nullptr);
    }
    std::shared_ptr<CComputer> NewComputer(const std::string& name, const std::shared_ptr<CGroup>& parent)
    {
        // Leaves the UUID and id unset, which marks the computer as one that has not been stored.
        auto computer = std::make_shared<CComputer>();
        computer->computer_name = name;
        computer->parent_uuid = parent->uuid;
        return computer;
    }
    std::shared_ptr<CGroup> NewGroup(std::int32_t type, const std::string& name,
                                     const boost::uuids::uuid& parent)
    {
        auto created = std::make_shared<CGroup>(type);
        created->group_name = name;
        created->parent_uuid = parent;
        return created;
    }
    /// The operation of the object's last registered change, empty when none.
    static std::string LoggedOperation(const boost::uuids::uuid& uuid)
    {
        return Brix::Testing::QueryText(
            s_db->Cs(),
            "SELECT CAST(operation AS CHAR) FROM tbl_static_object_changes WHERE object_uuid = 0x" +
                Hex(uuid));
    }
    static std::string Hex(const boost::uuids::uuid& uuid)
    {
        // Dropping the four dashes leaves 32 digits, which can follow 0x as a MySQL binary
        // literal.
        std::string text = Text(uuid);
        text.erase(std::remove(text.begin(), text.end(), '-'), text.end());
        return text;
    }

    static Brix::Testing::CInstalledDatabase* s_db;
    CStaticObjectChangesMapper changes;
    std::shared_ptr<CGroup> group, other, dynamic;
    std::shared_ptr<CComputer> existing, elsewhere;
};

Brix::Testing::CInstalledDatabase* ModifierStoreTest::s_db = nullptr;

TEST_F(ModifierStoreTest, AComputerOfATakenNameIsHandledAsTheCollisionModeSays)
{
    // `namesake` says whether the existing computer is reported back, `stored` whether the new one
    // enters the working copy. They are independent: a duplicate is stored and still reports its
    // namesake.
    struct Case
    {
        const char* what;
        std::string name;
        std::shared_ptr<CGroup> parent;
        std::int32_t handling;
        std::int32_t result;
        bool namesake;
        bool stored;
    };
    const std::vector<Case> cases = {
        {"a free name", "PC-02", group, Computer::SKIP, Computer::COMPUTER_ADDED, false, true},
        {"skipped beside its namesake", "pc-01", group, Computer::SKIP, Computer::DUPLICITY_IN_GROUP, true,
         false},
        {"skipped in another group", "pc-01", other, Computer::SKIP, Computer::DUPLICITY_IN_SYSTEM, true,
         false},
        {"moved", "pc-01", other, Computer::MOVE, Computer::COMPUTER_MOVED, true, false},
        {"duplicated", "pc-01", group, Computer::DUPLICATE, Computer::COMPUTER_DUPLICATED, true, true},
    };
    // A fresh modifier and an uncommitted work for each case keep the cases from seeing each
    // other's computers.
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.what);
        CHierarchyMap::CUniqueModifier modifier(published, "Import computers");
        auto work = Work();
        modifier.RegisterInTransaction(*work);
        const auto computer = NewComputer(test.name, test.parent);
        // The old entry must be gone afterwards: the list is replaced even when there is no
        // namesake, unlike the set that FindComputersByName adds to.
        std::vector<std::string> sameName{"stale"};
        EXPECT_EQ(modifier.CreateComputer(*work, kUser, computer, test.handling, sameName), test.result);

        EXPECT_EQ(sameName, test.namesake ? std::vector<std::string>{Text(existing->uuid)}
                                          : std::vector<std::string>{});
        // The parent's id is filled in even when the computer is then skipped or left to be moved.
        EXPECT_EQ(computer->parent_id, test.parent->id);
        EXPECT_EQ(working->members.size(), test.stored ? 3u : 2u);
        // Moving raises the flag although CreateComputer stores nothing in that mode. Only a
        // skipped computer with a taken name leaves it down.
        EXPECT_EQ(modifier.aclBuilder->computersChanged, test.handling != Computer::SKIP || test.stored);
        if (test.stored)
        {
            ASSERT_FALSE(computer->uuid.is_nil());
            EXPECT_GT(computer->id, 0);
            EXPECT_GE(computer->guard, 0);
            // The map holds the caller's own object, not a copy, so later changes to `computer`
            // would show in the working copy.
            EXPECT_EQ(working->members.at(computer->uuid), computer);
            EXPECT_EQ(working->membersByGroup.at(test.parent->uuid).count(computer), 1u);
            // The name index ignores case and allows duplicates: "pc-01" counts both the existing
            // "PC-01" and the new computer.
            EXPECT_EQ(working->computersByName.count(test.name), test.namesake ? 2u : 1u);
        }
        else
        {
            EXPECT_TRUE(computer->uuid.is_nil());
        }
        EXPECT_EQ(published.members.size(), 2u);
    }
}

TEST_F(ModifierStoreTest, MovingHandsOverEveryComputerOfTheName)
{
    CHierarchyMap::CUniqueModifier modifier(published, "Import computers");
    auto work = Work();
    modifier.RegisterInTransaction(*work);
    const auto duplicate = NewComputer("Pc-01", other);
    std::vector<std::string> sameName;
    // Puts a second computer of the name into the working copy, spelled differently, so that the
    // move finds two.
    modifier.CreateComputer(*work, kUser, duplicate, Computer::DUPLICATE, sameName);
    EXPECT_EQ(modifier.CreateComputer(*work, kUser, NewComputer("PC-01", other), Computer::MOVE, sameName),
              Computer::COMPUTER_MOVED);
    // Both UUIDs are handed back, one from each group, including the computer that already sits in
    // the target group.
    EXPECT_THAT(sameName, UnorderedElementsAre(Text(existing->uuid), Text(duplicate->uuid)));
    EXPECT_EQ(working->members.size(), 3u) << "moving stores nothing";
}

TEST_F(ModifierStoreTest, AComputerThatCannotBeCreatedLeavesTheWorkingCopyAsItWas)
{
    struct Case
    {
        const char* what;
        std::int32_t limit;
        std::function<void(CComputer&)> prepare;
        std::string error;
    };
    // The first case fails on the limit alone, with 2 computers present and 2 allowed. The others
    // raise the limit far out of reach so that only their own fault can stop them.
    const std::vector<Case> cases = {
        {"at the computer limit, also for a taken name", 2, [](CComputer&) {},
         "CreateComputer: computer can not be created as more than 2 computers are already present "
         "(0x40000002d)"},
        {"a stored one", 1000000, [](CComputer& computer) { computer.uuid = kUnknown; },
         "CreateComputer: computer was already stored"},
        {"in an unknown group", 1000000, [](CComputer& computer) { computer.parent_uuid = kUnknown; },
         "CreateComputer: parent group not found"},
        {"in a dynamic group", 1000000, [this](CComputer& computer) { computer.parent_uuid = dynamic->uuid; },
         "CreateComputer: computer can not be created in dynamic group"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.what);
        // The limit is set on the published map before the modifier is built on it.
        published.SetComputerLimit(test.limit);
        CHierarchyMap::CUniqueModifier modifier(published, "Create computer");
        auto work = Work();
        modifier.RegisterInTransaction(*work);
        // The name is taken, but the duplicate mode permits that, so the name is never the reason
        // for the refusal.
        const auto computer = NewComputer("PC-01", group);
        test.prepare(*computer);
        std::vector<std::string> sameName;
        EXPECT_EQ(
            FailureText([&]
                        { modifier.CreateComputer(*work, kUser, computer, Computer::DUPLICATE, sameName); }),
            test.error);
        // The refusal must come before either index is touched, otherwise the members and the name
        // index would disagree.
        EXPECT_EQ(working->members.size(), 2u);
        EXPECT_EQ(working->computersByName.size(), 2u);
        EXPECT_FALSE(modifier.aclBuilder->computersChanged);
    }
}

TEST_F(ModifierStoreTest, AComputerWithAUuidOfItsOwnIsCreatedUnderItWithTheIdOfThatUuid)
{
    CHierarchyMap::CUniqueModifier modifier(published, "Import computers");
    auto work = Work();
    const auto computer = NewComputer("Brought", group);
    computer->uuid = kUnknown;
    // Guard 0 is what separates this from the refused "a stored one" case above, which has the
    // same UUID but leaves the guard as constructed. It is also what DiffGroupComputers puts on a
    // computer created under its own UUID.
    computer->guard = 0;
    std::vector<std::string> sameName;
    EXPECT_EQ(modifier.CreateComputer(*work, kUser, computer, Computer::SKIP, sameName),
              Computer::COMPUTER_ADDED);
    EXPECT_EQ(computer->uuid, kUnknown);
    EXPECT_GT(computer->id, 0);
    EXPECT_EQ(working->members.at(kUnknown), computer);
    work->Commit();
    // Read after the commit. A creation is logged as operation 1, for computers as for groups.
    EXPECT_EQ(LoggedOperation(kUnknown), "1");
}

TEST_F(ModifierStoreTest, GroupNamesAreUniqueAmongSiblingsOfOneKind)
{
    tree.Static("A", group->uuid);
    // The order 3 is chosen to leave a gap, so that a new dynamic group's position can be told
    // from a mere count of its siblings.
    tree.Dynamic("D", group->uuid, 3);
    struct Case
    {
        std::int32_t type;
        std::string name;
        std::string error;
    };
    // An empty error means that the creation succeeds. Case matters here, unlike for computers:
    // "a" may stand beside "A". A static and a dynamic group may also share a name.
    const std::vector<Case> cases = {
        {CGroup::kStaticGroup, "A",
         "CreateGroup: static group with same name already exist in target group (0x300000004)"},
        {CGroup::kStaticGroup, "a", ""},
        {CGroup::kStaticGroup, "D", ""},
        {CGroup::kDynamicGroup, "A", ""},
        {CGroup::kDynamicGroup, "D",
         "CreateGroup: dynamic group with same name already exist in target group (0x300000005)"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        CHierarchyMap::CUniqueModifier modifier(published, "Create static group");
        auto work = Work();
        modifier.RegisterInTransaction(*work);
        const auto created = NewGroup(test.type, test.name, group->uuid);
        // FailureText gives the exception's message, or an empty text when nothing is thrown, so
        // one comparison covers both outcomes.
        EXPECT_EQ(FailureText([&] { modifier.CreateGroup(*work, kUser, created); }), test.error);
        EXPECT_EQ(working->groups.count(created->uuid), test.error.empty() ? 1u : 0u);
        EXPECT_EQ(modifier.aclBuilder->groupsChanged, test.error.empty());
        if (test.error.empty())
        {
            EXPECT_EQ(created->parent_id, group->id);
            EXPECT_GT(created->id, 0);
            EXPECT_EQ(modifier.GetGroupPath(created->uuid), "All\\Group\\" + test.name);
            EXPECT_TRUE(modifier.aclBuilder->rebuildAcl);
            EXPECT_TRUE(modifier.aclBuilder->securityChanged);
            // A new dynamic group goes one past the highest order among its siblings, here 3 + 1 =
            // 4. Static groups have no position and carry -1.
            EXPECT_EQ(created->order, test.type == CGroup::kDynamicGroup ? 4 : -1);
        }
    }
}

TEST_F(ModifierStoreTest, AGroupThatCannotBeCreatedIsRefusedBeforeItIsStored)
{
    // Counting the root as depth 1, "Other" is at 2 and 97 more groups end at 99. A child of the
    // last would be at 100 and is refused, while a child of its parent is at 99 and is accepted.
    const auto deepest = tree.Chain(other->uuid, 97);  // at depth 99
    const std::vector<std::tuple<const char*, std::function<void(CGroup&)>, std::string>> cases = {
        {"below the deepest level", [&](CGroup& created) { created.parent_uuid = deepest->uuid; },
         "CreateGroup: maximum depth in group tree was exceeded (0x30000001a)"},
        {"at the deepest level", [&](CGroup& created) { created.parent_uuid = deepest->parent_uuid; }, ""},
        {"a static group in a dynamic one", [&](CGroup& created) { created.parent_uuid = dynamic->uuid; },
         "CreateGroup: static group can not be created in dynamic group"},
        {"in an unknown group", [](CGroup& created) { created.parent_uuid = kUnknown; },
         "CreateGroup: parent group not found"},
        {"a stored one",
         [](CGroup& created)
         {
             created.uuid = kUnknown;
             // For a group the UUID alone is no obstacle, as the next test shows with one of its
             // own. The guard is what makes this one count as stored.
             created.guard = 5;
         },
         "CreateGroup: group is already stored"},
        {"one the tree holds", [&](CGroup& created) { created.uuid = other->uuid; },
         "CreateGroup: group is already created"},
    };
    for (const auto& [what, prepare, error] : cases)
    {
        SCOPED_TRACE(what);
        CHierarchyMap::CUniqueModifier modifier(published, "Create static group");
        auto work = Work();
        modifier.RegisterInTransaction(*work);
        const auto created = NewGroup(CGroup::kStaticGroup, "New", group->uuid);
        prepare(*created);
        // Taken for each case because the long chain makes a fixed number awkward, and compared
        // with the size after the attempt.
        const auto groupsBefore = working->groups.size();
        EXPECT_EQ(FailureText([&] { modifier.CreateGroup(*work, kUser, created); }), error);
        EXPECT_EQ(working->groups.size(), groupsBefore + (error.empty() ? 1 : 0));
        // The id is assigned only on success, so a refused group still looks unstored to its
        // caller.
        EXPECT_EQ(created->id > 0, error.empty());
    }
}

TEST_F(ModifierStoreTest, DynamicGroupsAreCreatedAfterTheirSiblingsAndAGroupKeepsAUuidOfItsOwn)
{
    CHierarchyMap::CUniqueModifier modifier(published, "Create dynamic group");
    auto work = Work();
    // "Other" has no dynamic children, so numbering starts at 0. The second group gets 1 although
    // nothing is committed in between, because the order is worked out from the working copy.
    const auto first = NewGroup(CGroup::kDynamicGroup, "First", other->uuid);
    const auto second = NewGroup(CGroup::kDynamicGroup, "Second", other->uuid);
    const auto brought = NewGroup(CGroup::kStaticGroup, "Brought", other->uuid);
    brought->uuid = kUnknown;
    modifier.CreateGroup(*work, kUser, first);
    modifier.CreateGroup(*work, kUser, second);
    modifier.CreateGroup(*work, kUser, brought);
    EXPECT_EQ(first->order, 0);
    EXPECT_EQ(second->order, 1);
    EXPECT_EQ(brought->uuid, kUnknown);
    EXPECT_GT(brought->id, 0);
    EXPECT_GE(brought->guard, 0);
    work->Commit();
    EXPECT_EQ(LoggedOperation(kUnknown), "1");
}

TEST_F(ModifierStoreTest, TheCreatorMayWriteTheNewGroupBeforeTheAccessListIsRebuilt)
{
    const std::string stranger = "00000000-0000-0000-0000-000000000999";
    // The creator starts with the value 1 on the parent group, which differs from the 3 expected
    // on the new one, so a right merely inherited from the parent would be noticed.
    published.userRights = std::make_shared<CHierarchyMap::UserRights>();
    (*published.userRights)[kUser][group->id][kGroupAccessType] = 1;
    const auto publishedRights = published.userRights;
    // A copy of the contents, kept beside the pointer: comparing pointers alone would not reveal a
    // write into the shared map.
    const auto before = *publishedRights;
    CHierarchyMap::CUniqueModifier modifier(published, "Create static group");
    auto work = Work();
    // Building the modifier does not copy the rights. Both maps share one object until the first
    // new right has to be written.
    ASSERT_EQ(working->userRights, publishedRights);

    const auto created = NewGroup(CGroup::kStaticGroup, "Mine", group->uuid);
    modifier.CreateGroup(*work, kUser, created);
    ASSERT_NE(working->userRights, publishedRights) << "the published rights must never be written";
    // Rights are keyed by the numeric group id, so they can be entered only after the group has
    // received its id.
    EXPECT_EQ(working->userRights->at(kUser).at(created->id).at(kGroupAccessType), 3);
    EXPECT_EQ(working->userRights->at(kUser).at(group->id).at(kGroupAccessType), 1);
    EXPECT_EQ(*publishedRights, before);
    EXPECT_EQ(published.userRights, publishedRights);

    // The next group of the same modification goes into the same private copy;
    // a user without rights gets none.
    const auto privateRights = working->userRights;
    const auto next = NewGroup(CGroup::kStaticGroup, "Next", group->uuid);
    modifier.CreateGroup(*work, kUser, next);
    EXPECT_EQ(working->userRights, privateRights);
    EXPECT_EQ(working->userRights->at(kUser).count(next->id), 1u);
    modifier.CreateGroup(*work, stranger, NewGroup(CGroup::kStaticGroup, "Theirs", group->uuid));
    // The group is created all the same, but no entry is made for a user who has none.
    EXPECT_EQ(working->userRights->count(stranger), 0u);
}

// Adds what the combined edit needs: three ordered siblings, an empty group to remove, and rights
// for the creator.
class ModifierTransactionTest : public ModifierStoreTest
{
protected:
    ModifierTransactionTest()
    {
        // Siblings S0, S1 and S2 take orders 0, 1 and 2, so the index in `siblings` equals the
        // published order.
        for (int order = 0; order < 3; ++order)
            siblings.push_back(tree.Dynamic("S" + std::to_string(order), group->uuid, order));
        removable = tree.Static("Removable", other->uuid);
        published.userRights = std::make_shared<CHierarchyMap::UserRights>();
        (*published.userRights)[kUser][group->id][kGroupAccessType] = 3;
    }

    /// Edits of every kind in one transaction: a new group and computer, a
    /// sibling raised by a new order, a removed group and computer.
    void Edit(CHierarchyMap::CUniqueModifier& modifier, CTransactionWork& work)
    {
        modifier.RegisterInTransaction(work);
        // The new objects are kept in members because their UUIDs are filled in during creation,
        // and the tests look them up by UUID after the modifier is gone.
        modifier.CreateGroup(work, kUser, created = NewGroup(CGroup::kStaticGroup, "Created", group->uuid));
        std::vector<std::string> sameName;
        modifier.CreateComputer(work, kUser, computer = NewComputer("Fresh", group), Computer::SKIP,
                                sameName);
        // Lookups return a copy with order -1, so the wanted position is set here before the copy
        // is passed back. Raising S2 to 0 pushes S0 to 1 and S1 to 2.
        const auto moved = modifier.GetGroup(siblings[2]->uuid);
        moved->order = 0;
        std::vector<std::shared_ptr<CGroup>> changed;
        modifier.ModifyGroup(moved, -1, changed);
        // A failed assertion here returns from this helper only, and the calling test would go on
        // with half of the edits.
        ASSERT_EQ(changed.size(), 2u);
        std::vector<std::shared_ptr<CGroup>> groups;
        std::vector<std::shared_ptr<CComputer>> computers;
        // Removal accepts the copies that the lookups hand out. Unlike the creations, the
        // modifying and removing calls are not given the work.
        modifier.RemoveGroup(modifier.GetGroup(removable->uuid), -1, groups, computers);
        modifier.RemoveComputer(modifier.GetComputer(elsewhere->uuid));
    }
    // Orders are listed by the siblings' original sequence, not sorted: {1, 2, 0} means that S2
    // now comes first. A sibling missing from the map makes the lookup throw.
    std::vector<std::int32_t> Orders(const CHierarchyMap& map) const
    {
        std::vector<std::int32_t> orders;
        for (const auto& sibling : siblings)
            orders.push_back(map.groups.at(sibling->uuid)->order);
        return orders;
    }

    std::vector<std::shared_ptr<CGroup>> siblings;
    std::shared_ptr<CGroup> removable, created;
    std::shared_ptr<CComputer> computer;
};

TEST_F(ModifierTransactionTest, ARolledBackTransactionLeavesThePublishedMapAsItWas)
{
    // Both the pointer and the contents are remembered, since creating a group writes rights and
    // must do so in a private copy.
    const auto rights = published.userRights;
    const auto rightsBefore = *rights;
    {
        CHierarchyMap::CUniqueModifier modifier(published, "Modify static group");
        // Declared after the modifier, so the uncommitted work is destroyed first, while the
        // modifier registered in it still exists.
        auto work = Work();
        Edit(modifier, *work);
        EXPECT_EQ(Orders(*working), (std::vector<std::int32_t>{1, 2, 0}));
    }
    EXPECT_EQ(Orders(published), (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(published.groups.count(created->uuid), 0u);
    EXPECT_EQ(published.groups.count(removable->uuid), 1u);
    EXPECT_EQ(published.members.count(computer->uuid), 0u);
    EXPECT_EQ(published.members.count(elsewhere->uuid), 1u);
    // The name index is checked too: "Fresh" must not have been added nor "Elsewhere" taken out.
    EXPECT_EQ(published.computersByName.size(), 2u);
    EXPECT_EQ(published.userRights, rights);
    EXPECT_EQ(*rights, rightsBefore);

    // The next modification starts from the published state.
    CHierarchyMap::CUniqueModifier next(published, "Next");
    // Shows that the discarded edits do not linger in the working copy either, where a later
    // modification could publish them.
    EXPECT_EQ(Orders(*working), (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_FALSE(next.GetGroup(created->uuid));
    EXPECT_TRUE(next.GetGroup(removable->uuid));
    EXPECT_TRUE(next.GetComputer(elsewhere->uuid));
    EXPECT_EQ(working->userRights, rights);
}

TEST_F(ModifierTransactionTest, ACommittedTransactionPublishesTheEdits)
{
    {
        CHierarchyMap::CUniqueModifier modifier(published, "Modify static group");
        auto work = Work();
        Edit(modifier, *work);
        // The only step that differs from the rolled-back test. The published map is examined
        // after the scope has ended, when both the work and the modifier are gone.
        work->Commit();
    }
    EXPECT_EQ(Orders(published), (std::vector<std::int32_t>{1, 2, 0}));
    EXPECT_EQ(published.groups.count(created->uuid), 1u);
    EXPECT_EQ(published.groups.count(removable->uuid), 0u);
    EXPECT_EQ(published.members.count(computer->uuid), 1u);
    EXPECT_EQ(published.members.count(elsewhere->uuid), 0u);
    // Found in capitals although it was created as "Fresh", so the published name index ignores
    // case as the working one does.
    EXPECT_EQ(published.computersByName.count("FRESH"), 1u);
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Testing
