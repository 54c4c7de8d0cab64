/*
 * Checks the decisions of the hierarchy map: access to objects, the choice of a home group, the
 * contents of a permission set and the listing of a user's rights. Most tests grant rights on a
 * small tree, call BuildRights to turn them into the table the checks read, and then ask the map
 * or a unique modifier over it. Refusals are compared by their full text, so the wording and the
 * function name in front are part of what is tested. Where cases come in a table, each one gets
 * its own tree.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>

#include "database/hierarchy/UniqueModifier.h"
#include "database/hierarchy/tests/AccessTree.h"
#include "kernel/module/SecurityException.h"

namespace
{
using namespace Brix::Testing::AccessTree;
using Brix::Common::Security::CSecurityException;

/// The refusal a call throws: the security error's text, "" when it passes,
/// and any other error marked as such.
std::string Refusal(const std::function<void()>& call)
{
    // The security error is caught first, so the second handler gets just the errors of other
    // kinds. Its prefix keeps such an error from matching an expected refusal, even with equal
    // text.
    try
    {
        call();
        return "";
    }
    catch (const CSecurityException& error)
    {
        return error.what();
    }
    catch (const std::exception& error)
    {
        return std::string("not a security error: ") + error.what();
    }
}

std::string AccessType(const char* number)
{
    return std::string("00000000-0000-0000-7004-") + number;
}

// One question put to a fresh tree: the grants Alice holds, the object, the rights asked for and
// the answer.
struct DecisionCase
{
    const char* what;
    std::vector<CGrant> grants;
    std::string object;
    bool read, use, write;
    bool expected;
};

TEST(AuthorizationTest, DecisionsFollowTheObjectKind)
{
    const std::string treeWide = AccessType("000000000008");
    const std::string certificates = AccessType("000000000014");
    const std::string policy = "00000000-0000-0000-0000-0000000000e1";
    const std::string readOnlyPolicy = "00000000-0000-0000-0000-0000000000e2";
    const std::string unreadablePolicy = "00000000-0000-0000-0000-0000000000e3";
    // The highest right asked decides, and a grant reaches down the tree: use on kA answers a use
    // question on kA1 with yes, but a question for read, use and write together with no. When
    // nothing is asked, the existence of an entry decides, so a level of zero passes where no
    // entry fails.
    const DecisionCase cases[] = {
        // Computers by their group, groups by themselves.
        {"a computer below a read grant", {Read(kRoot, kGroups)}, kComputerA1, true, false, false, true},
        {"use on a computer with read only", {Read(kRoot, kGroups)}, kComputerA1, false, true, false, false},
        {"a computer beside the grant", {Write(kA, kGroups)}, kComputerB, true, false, false, false},
        {"a group with use", {Use(kA, kGroups)}, kA1, false, true, false, true},
        {"write on a group with use", {Use(kA, kGroups)}, kA1, true, true, true, false},
        {"a group above the grant", {Write(kA1, kGroups)}, kA, true, false, false, false},
        {"a group by another access type", {Write(kRoot, kPolicies)}, kA, true, false, false, false},
        {"nothing asked with no entry", {}, kA, false, false, false, false},
        {"nothing asked with an entry of level zero",
         {{kA, kGroups, false, false, false}},
         kA,
         false,
         false,
         false,
         true},
        // Other objects by the access list.
        {"a written object", {}, policy, true, true, true, true},
        {"use on a read-only object", {}, readOnlyPolicy, false, true, false, false},
        {"a read-only object read", {}, readOnlyPolicy, true, false, false, true},
        {"nothing asked on a read-only object", {}, readOnlyPolicy, false, false, false, true},
        {"a row without read", {}, unreadablePolicy, true, false, false, false},
        {"upper case misses the row", {}, "00000000-0000-0000-0000-0000000000E1", true, false, false, false},
        {"not a uuid", {Write(kRoot, kGroups)}, "not an object", true, false, false, false},
        // Access types: tree-wide ones anywhere, others from the home group.
        {"a tree-wide access type held below", {Use(kA1, treeWide)}, treeWide, false, true, false, true},
        {"write on it with use", {Use(kA1, treeWide)}, treeWide, false, false, true, false},
        {"an access type in the derived home group",
         {Write(kA, certificates)},
         certificates,
         false,
         false,
         true,
         true},
        {"an access type without a right", {Write(kA, kGroups)}, certificates, true, false, false, false},
    };
    for (const auto& c : cases)
    {
        CAccessTree tree;
        tree.GrantAll(kAlice, c.grants);
        tree.BuildRights();
        // The three flags are read, use and write. This row has write without use, yet the first
        // policy case asks for all three and passes: write includes use. The rows are present in
        // every case, so they also show that the access list doesn't help with computers or
        // groups.
        tree.AddAclRow(kAlice, policy, 7, 80, true, false, true);
        tree.AddAclRow(kAlice, readOnlyPolicy, 8, 80, true, false, false);
        // A row with no flag set is not enough for read; having a row and holding a right are
        // different things.
        tree.AddAclRow(kAlice, unreadablePolicy, 9, 80, false, false, false);
        EXPECT_EQ(tree.map.IsUserAuthorizedInternal(kAlice, c.object, c.read, c.use, c.write), c.expected)
            << c.what;
    }
}

TEST(AuthorizationTest, AnAccessTypeIsDecidedInTheExplicitHomeGroupAndAbove)
{
    const std::string certificates = AccessType("000000000014");
    CAccessTree tree;
    tree.Grant(kAlice, Write(kA, certificates));
    tree.BuildRights();
    // The write grant lies on kA. A home group of kA1 is below it and passes, while kB is beside
    // it and is refused.
    for (const auto& [home, expected] : {std::pair{kA1, true}, std::pair{kB, false}})
    {
        // Set after BuildRights and still effective, so the home group is read from the user's
        // record at the time of the question and is not part of the rights table.
        tree.User(kAlice).homeGroup = U(home);
        EXPECT_EQ(tree.map.IsUserAuthorizedInternal(kAlice, certificates, false, false, true), expected)
            << home;
    }
}

TEST(AuthorizationTest, WithoutARightsTableOnlyTheAccessListDecides)
{
    CAccessTree tree;
    // BuildRights is deliberately not called, so this grant, although on the root, must not help
    // any of the questions below.
    tree.Grant(kAlice, Write(kRoot, kGroups));
    tree.AddAclRow(kAlice, kSystem, 7, 20, true, false, false);
    // No access list build yet: the user is known but has no rights table.
    EXPECT_FALSE(tree.map.IsUserAuthorizedInternal(kAlice, kComputerA1, true, false, false));
    EXPECT_FALSE(tree.map.IsUserAuthorizedInternal(kAlice, kA, true, false, false));
    EXPECT_FALSE(tree.map.IsUserAuthorizedInternal(kAlice, kGroups, true, false, false));
    // The access list row needs no rights table, so this question can already be answered.
    EXPECT_TRUE(tree.map.IsUserAuthorizedInternal(kAlice, kSystem, true, false, false));
    // The same uuid that was an object above is now asked about as a user, and an unknown user
    // throws.
    EXPECT_EQ(Refusal([&] { tree.map.IsUserAuthorizedInternal(kSystem, kA, true, false, false); }),
              "IsUserAuthorizedInternal: unknown user");
}

TEST(AuthorizationTest, ThePublishedMapDecidesFromMemoryWithoutLoading)
{
    CHierarchyMap map(nullptr, nullptr);
    int loads = 0;
    // Both loaders count their calls. An empty map must answer from what it has, so the count has
    // to stay at zero even when the user isn't found.
    map.hierarchyLoader = [&](auto&, auto&) { ++loads; };
    map.usersLoader = [&](auto&) { ++loads; };
    EXPECT_EQ(Refusal([&] { map.IsUserAuthorized(kAlice, kA, true, false, false); }),
              "IsUserAuthorizedInternal: unknown user");
    EXPECT_EQ(loads, 0);

    CAccessTree tree;
    tree.Grant(kAlice, Read(kA, kGroups));
    tree.BuildRights();
    EXPECT_TRUE(tree.map.IsUserAuthorized(kAlice, kA1, true, false, false));
    EXPECT_FALSE(tree.map.IsUserAuthorized(kAlice, kA1, false, true, false));
    // The check released the lock.
    EXPECT_TRUE(tree.map.hierarchyMutex.try_lock());
    // The successful try_lock took the mutex, so it is given back before the tree is destroyed.
    tree.map.hierarchyMutex.unlock();
}

TEST(AuthorizationTest, RefusalsNameTheUserTheObjectAndTheAskedRights)
{
    CAccessTree tree;
    tree.Grant(kAlice, Read(kA, kGroups));
    tree.BuildRights();
    // Created after BuildRights, so that the working copy starts from the finished rights and can
    // be held against the published map.
    CHierarchyMap::CUniqueModifier modifier(tree.map, "Authorization test");
    // A std::string, so that both the string overload and the one taking a character pointer can
    // be called with it.
    const std::string object = kB;
    const std::string prefix = "User " + kAlice + " is not authorized to access object " + object + " for:";
    // The text lists what was asked, not what is lacking, in the fixed order read, use, write and
    // with a space before each word. Asking for read and write ends in "for: read write"; asking
    // for nothing ends at the colon and is refused too, as Alice has no entry that reaches kB.
    const struct
    {
        bool read, use, write;
        std::string rights;
    } cases[] = {
        {false, false, false, ""},          {true, false, false, " read"},
        {false, true, false, " use"},       {false, false, true, " write"},
        {true, false, true, " read write"}, {true, true, true, " read use write"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rights);
        EXPECT_EQ(Refusal([&] { tree.map.AuthorizeUser(kAlice, object, c.read, c.use, c.write); }),
                  "AuthorizeUser: " + prefix + c.rights);
        EXPECT_EQ(Refusal([&] { tree.map.AuthorizeUser(kAlice, object.c_str(), c.read, c.use, c.write); }),
                  "AuthorizeUser: " + prefix + c.rights);
        // The modifier's refusal differs from the map's in the function name in front, which tells
        // from the text which of the two was asked.
        EXPECT_EQ(Refusal([&] { modifier.AuthorizeUser(kAlice, object, c.read, c.use, c.write); }),
                  "CUniqueModifier::AuthorizeUser: " + prefix + c.rights);
    }
    EXPECT_EQ(Refusal([&] { tree.map.AuthorizeUser(kAlice, kA1, true, false, false); }), "");
    EXPECT_EQ(Refusal([&] { modifier.AuthorizeUser(kAlice, kA1, true, false, false); }), "");
    // The user is looked up before the object is judged, so an empty user gives the unknown user
    // error and not the refusal text.
    EXPECT_EQ(Refusal([&] { tree.map.AuthorizeUser("", "", true, false, false); }),
              "IsUserAuthorizedInternal: unknown user");
    EXPECT_TRUE(modifier.IsUserAuthorized(kAlice, kA1, true, false, false));
}

TEST(AuthorizationTest, AHomeGroupNeedsWriteOnItOrAbove)
{
    const std::string certificates = AccessType("000000000014");
    const std::string refusal =
        "CheckHomeGroupInternal: There isn't any write access for selected home group ";
    // This value stands for having no home group. It is accepted before the user is looked up,
    // which is why it passes for an unknown user as well.
    const std::string noHomeGroup = "00000000-0000-0000-7001-000000000000";
    // Write on any access type counts if it is held on the home group or above: write on
    // certificates at the root is enough for kA1, while write on kA1 doesn't help kA. A group that
    // isn't loaded has no chain to search and is refused despite write on the root. For an empty
    // home group the text keeps both spaces around the gap.
    const struct
    {
        const char* what;
        std::vector<CGrant> grants;
        std::string user;
        std::string home;
        std::string expected;
    } cases[] = {
        {"write on the parent", {Write(kA, kGroups)}, kAlice, kA1, ""},
        {"write on any access type", {Read(kA, kGroups), Write(kRoot, certificates)}, kAlice, kA1, ""},
        {"use only", {Use(kA, kGroups)}, kAlice, kA1, refusal + kA1 + " for user " + kAlice},
        {"write below only", {Write(kA1, kGroups)}, kAlice, kA, refusal + kA + " for user " + kAlice},
        {"a group that is not loaded",
         {Write(kRoot, kGroups)},
         kAlice,
         kUnknownGroup,
         refusal + kUnknownGroup + " for user " + kAlice},
        {"an empty home group", {Write(kRoot, kGroups)}, kAlice, "", refusal + " for user " + kAlice},
        {"no home group", {}, kAlice, noHomeGroup, ""},
        {"no home group for an unknown user", {}, kSystem, noHomeGroup, ""},
        {"an unknown user", {}, kSystem, kA, "CheckHomeGroupInternal: unknown user " + kSystem},
    };
    for (const auto& c : cases)
    {
        CAccessTree tree;
        tree.GrantAll(kAlice, c.grants);
        tree.BuildRights();
        CHierarchyMap::CUniqueModifier modifier(tree.map, "Modify home group");
        // An unknown user gets a text of its own, so the two kinds of failure can be told apart.
        EXPECT_EQ(Refusal([&] { modifier.CheckHomeGroup(c.user, c.home); }), c.expected) << c.what;
    }
}

TEST(AuthorizationTest, APermissionSetMayGrantOnlyWhatTheUserHoldsInItsGroups)
{
    using Unresolved = std::vector<CHierarchyMap::CUnresolvedRight>;
    const std::string certificates = AccessType("000000000014");
    const std::string staff = AccessType("000000000039");
    const std::string clientTaskSubtype = AccessType("000000002005");
    const std::string serverTaskSubtype = AccessType("000000001005");
    const std::string triggerSubtype = AccessType("000000003005");
    // The text names the access type as it was requested, even when the level came from a more
    // general type.
    const auto inaccessible = [](const std::string& type, const std::string& group)
    {
        return "CheckUserAccessRightsInternal: inaccessible access level " + type + " in group " + group +
               " for user " + kAlice;
    };
    // A request mixes groups and access types, and every type is checked in every group wherever
    // it stands: staff is asked before kB is named, yet it is reported for kA and for kB. The
    // asked numbers are not levels: 1 becomes level 1 (read), 5 becomes 2 (use), 2 becomes 3
    // (write) and 9 becomes 0. So certificates asked with 1 and with 2 is reported once, with 3. A
    // type with no entry in the group's chain is reported as unresolved, whereas an entry that is
    // too low refuses the whole request.
    const struct
    {
        const char* what;
        std::vector<CGrant> grants;
        std::vector<CHierarchyMap::CAccessRightRequest> request;
        Unresolved unresolved;
        std::string refusal;
    } cases[] = {
        {"no group: every access type is open, each at its highest level",
         {Write(kRoot, certificates)},
         {{certificates, 1}, {staff, 5}, {certificates, 2}, {kGroups, 9}},
         {{kGroups, 0}, {certificates, 3}, {staff, 2}},
         ""},
        {"levels held in the group's chain", {Use(kA, certificates)}, {{kA1, 0}, {certificates, 5}}, {}, ""},
        {"a level above the one held",
         {Use(kA, certificates)},
         {{kA1, 0}, {certificates, 2}},
         {},
         inaccessible(certificates, kA1)},
        {"an entry of level zero decides",
         {{kA, certificates, false, false, false}},
         {{kA1, 0}, {certificates, 1}},
         {},
         inaccessible(certificates, kA1)},
        {"a right above the group does not count",
         {Write(kA1, certificates)},
         {{kA, 0}, {certificates, 1}},
         {{certificates, 1}},
         ""},
        {"open once per asked group",
         {Write(kRoot, certificates)},
         {{kA, 1}, {staff, 5}, {kB, 1}, {certificates, 2}},
         {{staff, 2}, {staff, 2}},
         ""},
        {"a client task subtype by the general client task type",
         {Write(kA, kClientTasks)},
         {{kA1, 0}, {clientTaskSubtype, 2}},
         {},
         ""},
        {"a server task subtype by the general server task type",
         {Use(kA, AccessType("000000000017"))},
         {{kA1, 0}, {serverTaskSubtype, 2}},
         {},
         inaccessible(serverTaskSubtype, kA1)},
        {"the general type and the own one combine by maximum",
         {Read(kA, kClientTasks), Write(kA1, clientTaskSubtype)},
         {{kA1, 0}, {clientTaskSubtype, 2}},
         {},
         ""},
        {"a trigger subtype has no general type",
         {Write(kA, AccessType("000000000041"))},
         {{kA1, 0}, {triggerSubtype, 2}},
         {{triggerSubtype, 3}},
         ""},
    };
    for (const auto& c : cases)
    {
        CAccessTree tree;
        tree.GrantAll(kAlice, c.grants);
        tree.BuildRights();
        CHierarchyMap::CUniqueModifier modifier(tree.map, "Modify permission set");
        // Starts with an entry that no case expects, so a check that passes must have replaced the
        // list and not added to it.
        Unresolved unresolved = {{"left over", 1}};
        EXPECT_EQ(Refusal([&] { modifier.CheckUserAccessRights(kAlice, c.request, unresolved); }), c.refusal)
            << c.what;
        // After a refusal the list is not looked at; callers can count on its contents only when
        // the check passes.
        if (c.refusal.empty())
        {
            // The order of the reported rights is not fixed, so they are sorted by access type,
            // the order in which the expected lists are written.
            std::sort(unresolved.begin(), unresolved.end(),
                      [](const auto& l, const auto& r) { return l.accessType < r.accessType; });
            EXPECT_EQ(unresolved, c.unresolved) << c.what;
        }
    }
    // This tree has no grants, so Alice isn't known in it. The check must throw even though the
    // request names a group and no access type.
    CAccessTree tree;
    CHierarchyMap::CUniqueModifier modifier(tree.map, "Modify permission set");
    Unresolved unresolved;
    EXPECT_EQ(Refusal(
                  [&] {
                      modifier.CheckUserAccessRights(kAlice, {{kA, 0}}, unresolved);
                  }),
              "CheckUserAccessRightsInternal: unknown user " + kAlice);
}

TEST(AuthorizationTest, DirectRightsMergePerObjectAndEffectiveRightsFollowTheTreeInPreOrder)
{
    CAccessTree tree;
    const auto set1 = U("00000000-0000-0000-0000-0000000005e1");
    const auto set2 = U("00000000-0000-0000-0000-0000000005e2");
    auto& alice = tree.User(kAlice);
    // Written straight into the record to control the flags and the order of the sets. The same
    // two objects appear in both sets, so their rows have to merge: two direct rights from four
    // rows.
    alice.accessRows = {{set1, U(kA), true, false, false},
                        {set1, U(kGroups), true, false, false},
                        {set2, U(kGroups), false, true, false},
                        {set2, U(kA), false, false, true}};
    // The effective rights come from these grants and not from the rows above: the rows give write
    // on kA, yet kA shows just read for kGroups below.
    tree.Grant(kAlice, Use(kRoot, kPolicies));
    tree.Grant(kAlice, Read(kA, kGroups));
    tree.Grant(kAlice, Write(kA1, kGroups));
    tree.Grant(kAlice, {kA1, kPolicies, false, false, false});
    // A level of zero still puts its access type in the list of types, but must add no effective
    // right.
    tree.Grant(kAlice, {kB, kClientTasks, false, false, false});
    tree.BuildRights();

    std::vector<CUserSecurity::CRight> direct;
    std::vector<std::string> groups, types;
    std::vector<CUserSecurity::CEffectiveRight> effective;
    tree.map.GetUserDirectAccessRights(kAlice, direct, true, groups, types, effective);

    ASSERT_EQ(direct.size(), 2u);
    // Direct rights come in no fixed order; sorted by group, kA precedes kGroups.
    std::sort(direct.begin(), direct.end(), [](const auto& l, const auto& r) { return l.group < r.group; });
    EXPECT_EQ(direct[0].source, set1);
    EXPECT_EQ(direct[0].group, U(kA));
    // Read comes from set1 and write from set2. No row for kA has the use flag, so it follows from
    // write. The source stays set1, the first set that names the object.
    EXPECT_TRUE(direct[0].read && direct[0].use && direct[0].write);
    EXPECT_EQ(direct[1].source, set1);
    EXPECT_EQ(direct[1].group, U(kGroups));
    // Read from set1 and use from set2 merge here, and nothing raises the result to write.
    EXPECT_TRUE(direct[1].read && direct[1].use && !direct[1].write);

    // A group comes after its parent and before the parent's next sibling, so kA1 stands between
    // kA and kB. The effective rights refer to these positions, and reordering the list would
    // change their meaning.
    EXPECT_EQ(groups, (std::vector<std::string>{kRoot, kLost, kA, kA1, kB}));
    // Access types are numbered as they first appear, also with level 0.
    EXPECT_EQ(types, (std::vector<std::string>{kPolicies, kGroups, kClientTasks}));
    std::vector<std::tuple<int, int, int>> rights;
    for (const auto& right : effective)
        rights.emplace_back(right.access, right.principalIndex, right.groupIndex);
    // (access 0 read, 1 use, 2 write; access type; group): the root's use
    // reaches every group and stays above A1's level 0; A's read does not
    // reach B; level 0 gives no right.
    const std::vector<std::tuple<int, int, int>> expected = {{1, 0, 0}, {1, 0, 1}, {0, 1, 2}, {1, 0, 2},
                                                             {2, 1, 3}, {1, 0, 3}, {1, 0, 4}};
    // The order is compared as well. As an example, {2, 1, 3} is write on types[1], kGroups, in
    // groups[3], kA1: the grant there lifts the read inherited from kA.
    EXPECT_EQ(rights, expected);

    std::vector<CUserSecurity::CRight> onlyDirect;
    std::vector<std::string> noGroups, noTypes;
    std::vector<CUserSecurity::CEffectiveRight> noEffective;
    // With false the direct rights are still filled, but the other three lists must stay
    // untouched.
    tree.map.GetUserDirectAccessRights(kAlice, onlyDirect, false, noGroups, noTypes, noEffective);
    EXPECT_EQ(onlyDirect.size(), 2u);
    EXPECT_TRUE(noGroups.empty() && noTypes.empty() && noEffective.empty());
    try
    {
        tree.map.GetUserDirectAccessRights(kSystem, onlyDirect, true, noGroups, noTypes, noEffective);
        // FAIL returns from the test without throwing, so the handler below can't mistake it for
        // the expected error.
        FAIL() << "an unknown user was answered";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "GetUserDirectAccessRights: Unknown user");
    }
}

}  // namespace
