/*
 * Checks that edits made through a CUniqueModifier reach the working copy only after they have
 * passed their checks, while the published map keeps the records it had. The fixture builds a tree
 * in memory, the first modifier of a test makes the map load it, and look-ups hand out copies that
 * a test alters and passes back. The tests then compare the indexes of the working copy, the
 * published map and the change flags of aclBuilder. Tests that loop over cases roll the modifier
 * back at the end of a case, so that the next one starts from the loaded tree.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/hierarchy/tests/ModifierFixture.h"
#include "kernel/module/DatabaseException.h"
#include "kernel/module/InterModuleException.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Testing
{
namespace
{

using Brix::Common::Database::CVersionConflictException;
using Brix::Common::Module::CLocalizedException;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

class ModifierEditsTest : public CModifierTest
{
protected:
    // The whole tree has to stand before a test creates its first modifier, since the map is
    // loaded at that moment. PC is the only computer in First and OTHER the only one in Second,
    // which the index counts in the tests rely on.
    ModifierEditsTest()
    {
        first = tree.Static("First", kRoot);
        second = tree.Static("Second", kRoot);
        dynamic = tree.Dynamic("Dynamic", kRoot, 0);
        pc = tree.Computer("PC", first->uuid);
        other = tree.Computer("OTHER", second->uuid);
    }

    /// What a rolled-back transaction does to the working copy.
    static void RollBack(CHierarchyMap::CUniqueModifier& modifier) { modifier.aclBuilder->AfterRollback(); }

    /// The computers filed under a name in the working copy.
    std::vector<std::shared_ptr<CComputer>> Named(const std::string& name) const
    {
        std::vector<std::shared_ptr<CComputer>> found;
        // The index compares names without regard to case, so "THIRD" also finds "third". The
        // iterators hide the group member `first` inside this method.
        const auto [first, last] = working->computersByName.equal_range(name);
        for (auto entry = first; entry != last; ++entry)
            found.push_back(entry->second);
        return found;
    }

    std::shared_ptr<CGroup> first, second, dynamic;
    std::shared_ptr<CComputer> pc, other;
};

TEST_F(ModifierEditsTest, AComputerChangeIsCheckedBeforeItReplacesTheStoredRecord)
{
    struct Case
    {
        const char* what;
        std::string name;
        std::shared_ptr<CGroup> parent;  // empty: a group the tree does not know
        bool skipNameCheck;
        // Empty when the change is to be accepted.
        std::string error;
        // Zero when the exception is expected to carry no localized text id.
        std::uint64_t code;
    };
    const std::vector<Case> cases = {
        {"a change of case only", "pc", first, false, "", 0},
        {"the name of another computer in another case", "Other", first, false,
         "ModifyComputer: computer with same name already exists", 0x300000019},
        {"the same without the name check", "Other", first, true, "", 0},
        {"a move to a static group", "PC", second, false, "", 0},
        {"a move to a dynamic group", "PC", dynamic, false,
         "ModifyComputer: computer can not be moved to dynamic group", 0},
        {"a move to an unknown group", "PC", nullptr, false, "ModifyComputer: target group not found", 0},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.what);
        CHierarchyMap::CUniqueModifier modifier(published, "Test");
        // The look-up returns a copy, so the edits below stay invisible to both maps until
        // ModifyComputer takes the record.
        const auto changed = modifier.GetComputer(pc->uuid);
        changed->computer_name = test.name;
        changed->parent_uuid = test.parent ? test.parent->uuid : kUnknown;
        if (test.error.empty())
        {
            modifier.ModifyComputer(changed, test.skipNameCheck);
            EXPECT_EQ(working->members.at(pc->uuid), changed);
            // Only parent_uuid was set above; the modifier has to derive the matching parent_id
            // itself.
            EXPECT_EQ(changed->parent_id, test.parent->id);
            EXPECT_EQ(working->membersByGroup.at(test.parent->uuid).count(changed), 1u);
            // Still PC and OTHER: the old name entry must go when the new one comes in, or a
            // rename would leave three entries.
            EXPECT_EQ(working->computersByName.size(), 2u);
            // With the name check skipped, both computers are filed under "Other", so the changed
            // one is merely contained in the result.
            EXPECT_THAT(Named(test.name), ::testing::Contains(changed));
            EXPECT_TRUE(modifier.aclBuilder->computersChanged);
        }
        else
        {
            // Caught by hand because both the text and the dynamic type of the exception matter:
            // only the name conflict is a CLocalizedException with a code.
            try
            {
                modifier.ModifyComputer(changed, test.skipNameCheck);
                ADD_FAILURE() << "the change was taken";
            }
            catch (const std::runtime_error& error)
            {
                EXPECT_EQ(error.what(), test.error);
                const auto* localized = dynamic_cast<const CLocalizedException*>(&error);
                EXPECT_EQ(localized ? localized->GetLocalizedTextId() : 0, test.code);
            }
            // The working copy must still hold the very record that was loaded, filed under its
            // old name.
            EXPECT_EQ(working->members.at(pc->uuid), pc);
            EXPECT_THAT(Named("PC"), ElementsAre(pc));
            EXPECT_FALSE(modifier.aclBuilder->computersChanged);
        }
        EXPECT_EQ(published.members.at(pc->uuid), pc);
        // Without this, an accepted case would leave its record in the working copy and the next
        // case would not find `pc` there.
        RollBack(modifier);
    }
}

TEST_F(ModifierEditsTest, AComputerThatStaysInItsGroupIsNotCheckedForTheGroup)
{
    CHierarchyMap::CUniqueModifier modifier(published, "Test");
    const auto changed = modifier.GetComputer(pc->uuid);
    // An impossible id serves as a marker: a look-up of the target group would overwrite it with
    // the id of First. It survives because parent_uuid is unchanged, so the group part of the
    // check is skipped.
    changed->parent_id = -5;
    changed->computer_comment = "new";
    modifier.CheckComputerModification(changed, false);
    EXPECT_EQ(changed->parent_id, -5);
}

TEST_F(ModifierEditsTest, ChangesOfAComputerTheTreeDoesNotHoldAreRefused)
{
    CHierarchyMap::CUniqueModifier modifier(published, "Test");
    // A copy of a real computer under a foreign uuid, so that nothing but the uuid can be the
    // reason for the refusal. The error text begins with the name of the method that was called.
    auto unknown = modifier.GetComputer(pc->uuid);
    unknown->uuid = kUnknown;
    EXPECT_THAT([&] { modifier.CheckComputerModification(unknown, false); },
                ThrowsMessage<std::runtime_error>("CheckComputerModification: computer not found"));
    EXPECT_THAT([&] { modifier.ModifyComputer(unknown, false); },
                ThrowsMessage<std::runtime_error>("ModifyComputer: computer not found"));
    EXPECT_THAT([&] { modifier.ModifyComputers({unknown}, false); },
                ThrowsMessage<std::runtime_error>("ModifyComputers: computer not found"));
    // A refused change must not slip in as a new record: PC and OTHER remain the only members and
    // the only name entries.
    EXPECT_EQ(working->members.size(), 2u);
    EXPECT_EQ(working->computersByName.size(), 2u);
    EXPECT_FALSE(modifier.aclBuilder->computersChanged);
}

TEST_F(ModifierEditsTest, ABatchOfComputerChangesIsCheckedWholeBeforeAnyIsApplied)
{
    const auto third = tree.Computer("Third", first->uuid);
    CHierarchyMap::CUniqueModifier modifier(published, "Test");
    const auto movedPc = modifier.GetComputer(pc->uuid);
    const auto movedThird = modifier.GetComputer(third->uuid);
    movedPc->parent_uuid = second->uuid;
    movedThird->parent_uuid = dynamic->uuid;
    // The first change is valid and the second is not. Had the batch been applied one by one, PC
    // would already be in Second when the move to the dynamic group fails.
    EXPECT_THROW(modifier.ModifyComputers({movedPc, movedThird}, false), std::runtime_error);
    EXPECT_EQ(working->members.at(pc->uuid), pc);
    EXPECT_EQ(working->membersByGroup.at(first->uuid).size(), 2u);

    // The same copies are used again after the refusal, now with a valid target and a new spelling
    // of the name.
    movedThird->parent_uuid = second->uuid;
    movedThird->computer_name = "third";
    modifier.ModifyComputers({movedPc, movedThird}, false);
    // Both computers of First have left, and a group without computers has no entry in the index.
    // Second now holds OTHER, PC and third, which makes three.
    EXPECT_EQ(working->membersByGroup.count(first->uuid), 0u);
    EXPECT_EQ(working->membersByGroup.at(second->uuid).size(), 3u);
    EXPECT_EQ(working->members.at(third->uuid), movedThird);
    EXPECT_THAT(Named("PC"), ElementsAre(movedPc));
    EXPECT_THAT(Named("THIRD"), ElementsAre(movedThird));
    EXPECT_EQ(working->computersByName.size(), 3u);
    EXPECT_EQ(movedThird->parent_id, second->id);
    EXPECT_TRUE(modifier.aclBuilder->computersChanged);
}

TEST_F(ModifierEditsTest, ARemovedComputerLeavesEveryIndexOfTheWorkingCopyOnly)
{
    CHierarchyMap::CUniqueModifier modifier(published, "Test");
    // The removed flag is set on this copy. The published map still shares the loaded record `pc`,
    // which therefore has to stay unmarked.
    const auto removed = modifier.GetComputer(pc->uuid);
    modifier.RemoveComputer(removed);
    EXPECT_TRUE(removed->removed);
    EXPECT_EQ(working->members.count(pc->uuid), 0u);
    EXPECT_EQ(working->membersByGroup.count(first->uuid), 0u);
    EXPECT_TRUE(Named("PC").empty());
    EXPECT_TRUE(modifier.aclBuilder->computersChanged);
    EXPECT_EQ(published.members.count(pc->uuid), 1u);
    EXPECT_FALSE(pc->removed);
}

// Extends the tree to First > Child > Grandchild with the dynamic Sibling next to Child. Together
// with All, Lost, Second and Dynamic that makes eight groups, four of them in the subtree of
// First.
class RemoveGroupTest : public ModifierEditsTest
{
protected:
    RemoveGroupTest()
    {
        child = tree.Static("Child", first->uuid);
        grandchild = tree.Static("Grandchild", child->uuid);
        sibling = tree.Dynamic("Sibling", first->uuid, 0);
        nested = tree.Computer("Nested", grandchild->uuid);
    }

    std::shared_ptr<CGroup> child, grandchild, sibling;
    std::shared_ptr<CComputer> nested;
    std::vector<std::shared_ptr<CGroup>> groups;
    std::vector<std::shared_ptr<CComputer>> computers;
};

TEST_F(RemoveGroupTest, TheSubtreeIsCollectedBreadthFirstAndTakenOutOfTheWorkingCopy)
{
    CHierarchyMap::CUniqueModifier modifier(published, "Remove");
    const auto top = modifier.GetGroup(first->uuid);
    // A version guard of -1 switches the check of nested objects off.
    modifier.RemoveGroup(top, -1, groups, computers);

    std::vector<boost::uuids::uuid> removed;
    for (const auto& group : groups)
    {
        EXPECT_TRUE(group->removed);
        removed.push_back(group->uuid);
    }
    EXPECT_EQ(groups.front(), top);
    ASSERT_EQ(removed.size(), 4u);
    EXPECT_EQ(removed[0], first->uuid);
    // Child and Sibling are on the same level, so their order is left open; Grandchild, one level
    // deeper, must follow both.
    EXPECT_EQ(std::set<boost::uuids::uuid>(removed.begin() + 1, removed.begin() + 3),
              (std::set<boost::uuids::uuid>{child->uuid, sibling->uuid}));
    EXPECT_EQ(removed[3], grandchild->uuid);
    EXPECT_EQ(groups[3]->objectType, CGroup::kStaticGroup);
    ASSERT_EQ(computers.size(), 2u);
    for (const auto& computer : computers)
    {
        EXPECT_TRUE(computer->removed);
        EXPECT_EQ(working->members.count(computer->uuid), 1u) << "the caller removes the computers";
        // The collected computers are marked copies; the working copy keeps its own unmarked
        // records until the caller removes them.
        EXPECT_NE(working->members.at(computer->uuid), computer);
    }
    for (const auto& uuid : removed)
    {
        EXPECT_EQ(working->groups.count(uuid), 0u);
        EXPECT_EQ(published.groups.count(uuid), 1u);
        for (const auto& [parent, group] : working->childGroupsByParentUuid)
            EXPECT_NE(group->uuid, uuid);
        for (const auto& [parent, group] : working->childGroupsByParentId)
            EXPECT_NE(group->uuid, uuid);
    }
    EXPECT_EQ(working->groups.size(), 4u);
    // Each remaining group has one entry in either child index. The root counts too, filed under
    // the nil uuid, so four groups give four entries.
    EXPECT_EQ(working->childGroupsByParentUuid.size(), 4u);
    EXPECT_EQ(working->childGroupsByParentId.size(), 4u);
    EXPECT_FALSE(first->removed);
    EXPECT_TRUE(modifier.aclBuilder->groupsChanged);
    EXPECT_TRUE(modifier.aclBuilder->securityChanged);
    EXPECT_TRUE(modifier.aclBuilder->rebuildAcl);
}

TEST_F(RemoveGroupTest, ANestedObjectNewerThanTheVersionGuardRefusesTheRemoval)
{
    struct Case
    {
        // The first two are given to Grandchild and Nested, the third is passed to RemoveGroup. An
        // object conflicts when its guard is greater than the version guard: 6 against 5 is
        // refused, 6 against 6 passes, and -1 lets even 9 through.
        std::int64_t groupGuard, computerGuard, versionGuard;
        std::string error;
    };
    const std::vector<Case> cases = {
        {9, 9, -1, ""},
        {5, 6, 5, "RemoveGroup: version conflict in nested computer"},
        {6, 5, 5, "RemoveGroup: version conflict in nested group"},
        {6, 6, 6, ""},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.versionGuard);
        // The maps share these records with the tree, so a guard set here is seen although the
        // tree was loaded in the first case.
        grandchild->guard = test.groupGuard;
        nested->guard = test.computerGuard;
        CHierarchyMap::CUniqueModifier modifier(published, "Remove");
        groups.clear();
        computers.clear();
        const auto top = modifier.GetGroup(first->uuid);
        if (test.error.empty())
        {
            modifier.RemoveGroup(top, test.versionGuard, groups, computers);
            EXPECT_EQ(working->groups.count(grandchild->uuid), 0u);
        }
        else
        {
            try
            {
                modifier.RemoveGroup(top, test.versionGuard, groups, computers);
                ADD_FAILURE() << "the removal was taken";
            }
            catch (const CVersionConflictException& error)
            {
                EXPECT_EQ(error.what(), test.error);
            }
            // The conflict lies at the bottom of the subtree, yet none of the groups above it may
            // be gone: all eight are still there.
            EXPECT_EQ(working->groups.size(), 8u);
            EXPECT_EQ(working->childGroupsByParentUuid.size(), 8u);
            EXPECT_FALSE(modifier.aclBuilder->groupsChanged);
        }
        RollBack(modifier);
    }
}

TEST_F(RemoveGroupTest, ALeafGroupWithoutComputersIsRemovedAlone)
{
    CHierarchyMap::CUniqueModifier modifier(published, "Remove");
    modifier.RemoveGroup(modifier.GetGroup(sibling->uuid), 0, groups, computers);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0]->uuid, sibling->uuid);
    EXPECT_TRUE(computers.empty());
    EXPECT_EQ(working->groups.count(sibling->uuid), 0u);
    // Child is the one entry left below First, so the removal took out the entry of Sibling and
    // not the whole range of the parent.
    EXPECT_EQ(working->childGroupsByParentUuid.count(first->uuid), 1u);
}

TEST_F(ModifierEditsTest, TemplatesAndUsersChangeInTheWorkingCopyOnly)
{
    auto user = std::make_shared<CUserSecurity::CUser>();
    user->userUuid = ParseUuidText("00000000-0000-0000-0000-000000000555");
    CHierarchyMap::CUniqueModifier modifier(published, "Test");

    auto groupTemplate = std::make_shared<CDynamicGroupTemplate>();
    groupTemplate->uuid = ParseUuidText("00000000-0000-0000-0000-000000000444");
    modifier.AddDynamicGroupTemplate(groupTemplate);
    EXPECT_EQ(working->dynamicGroupTemplates.at(groupTemplate->uuid), groupTemplate);
    // A different object with the same uuid: the uuid alone decides, and the template stored first
    // stays.
    EXPECT_THAT(
        [&] { modifier.AddDynamicGroupTemplate(std::make_shared<CDynamicGroupTemplate>(*groupTemplate)); },
        ThrowsMessage<std::runtime_error>("AddDynamicGroupTemplate: template already stored."));
    EXPECT_EQ(working->dynamicGroupTemplates.at(groupTemplate->uuid), groupTemplate);
    modifier.RemoveDynamicGroupTemplate(groupTemplate->uuid);
    EXPECT_TRUE(working->dynamicGroupTemplates.empty());

    // The calls above may have set the flag already, so it is cleared to show that the next
    // removal sets it by itself.
    modifier.aclBuilder->templatesChanged = false;
    modifier.RemoveDynamicGroupTemplate(kUnknown);
    EXPECT_TRUE(modifier.aclBuilder->templatesChanged) << "an unknown template still counts as a change";

    EXPECT_FALSE(modifier.aclBuilder->rebuildAcl);
    // Users bear on access rights, so this call has to request a rebuild of the ACL, which the
    // template edits above did not.
    modifier.UpdateUsers({user});
    EXPECT_EQ(working->users.count(Text(user->userUuid)), 1u);
    EXPECT_EQ(published.users.count(Text(user->userUuid)), 0u);
    EXPECT_TRUE(modifier.aclBuilder->rebuildAcl);
    EXPECT_TRUE(modifier.aclBuilder->securityChanged);
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Testing
