/*
 * Checks who may read or write what in a small staff tree that is placed in memory, without a
 * database. Each test starts from the same groups, staff users and console users and asks either
 * the hierarchy itself or a modifier that holds its lock. Console users differ in how their rights
 * are split over entries, and that split decides the expected answers. The last test leaves rights
 * aside and collects the groups of listed users.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "DataDefinition/StaticObject/staticobjectidentification_proto.pb.h"
#include "database/staff/UniqueModifier.h"
#include "database/staff/tests/StaffTree.h"
#include "kernel/module/SecurityException.h"

namespace Brix::Testing
{
namespace
{

using Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification;
using Brix::Common::Security::CSecurityException;
using testing::ThrowsMessage;
using Modifier = StaffHierarchy::CUniqueModifier;

const std::string kRoot = "00000000-0000-0000-7021-000000000000";
// The letter d in the fourth group matters: it makes the upper-case form a different text, which a
// uuid of digits alone would not.
const std::string kA = "00000000-0000-0000-0d01-000000000001";
const std::string kA1 = "00000000-0000-0000-0d01-000000000002";
const std::string kB = "00000000-0000-0000-0d01-000000000003";
const std::string kStatic = "00000000-0000-0000-7001-000000000001";
const std::string kInRoot = "00000000-0000-0000-0d02-000000000001";
const std::string kInA = "00000000-0000-0000-0d02-000000000002";
const std::string kInA1 = "00000000-0000-0000-0d02-000000000003";
const std::string kInA1Too = "00000000-0000-0000-0d02-000000000004";
// Read on A in one entry and write on A in another.
const std::string kSplit = "00000000-0000-0000-0d03-000000000001";
// Read and write on A in one entry.
const std::string kWhole = "00000000-0000-0000-0d03-000000000002";
// Rights on a static group only.
const std::string kStaticOnly = "00000000-0000-0000-0d03-000000000003";
// Use alone on the root.
const std::string kUseOnly = "00000000-0000-0000-0d03-000000000004";
// Left out of the installed console users, so a lookup of this uuid finds nobody.
const std::string kStranger = "00000000-0000-0000-0d03-000000000009";

// The lambda takes an unsigned char because std::toupper is undefined for negative values.
std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// The tree is Staff with the children A and B, and A1 below A. One user sits in Staff, one in A
// and two in A1, so a right on A covers A, A1 and three of the four users.
class StaffAuthorizationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        InstallTree(m_hierarchy,
                    {StaffGroup(kRoot, "", 1, "Staff"), StaffGroup(kA, kRoot, 2, "A"),
                     StaffGroup(kA1, kA, 3, "A1"), StaffGroup(kB, kRoot, 4, "B")},
                    {StaffMember(kInRoot, kRoot, 11, "Root user"), StaffMember(kInA, kA, 12, "A user"),
                     StaffMember(kInA1, kA1, 13, "A1 user"), StaffMember(kInA1Too, kA1, 14, "A1 other")},
                    {ConsoleUser(kSplit, {{kA, true, false, false}, {kA, false, false, true}}),
                     ConsoleUser(kWhole, {{kA, true, false, true}}),
                     ConsoleUser(kStaticOnly, {{kStatic, true, true, true}}),
                     ConsoleUser(kUseOnly, {{kRoot, false, true, false}})});
    }

    StaffHierarchy m_hierarchy{kRoot, nullptr};
};

// The user is a reference because the table names constants that outlive it. The object is a copy
// because some rows build it on the spot, as with Upper(kA1), and a reference to such a temporary
// would not last.
struct CRequest
{
    const std::string& user;
    std::string object;
    bool read;
    bool write;
    bool granted;
};

// Each row is one question with its expected answer. For kSplit on A1, read alone is met by the
// first entry and write alone by the second, but read with write needs one entry holding both,
// which kWhole has.
TEST_F(StaffAuthorizationTest, EachEntryGrantsItsFlagsOnItsGroupAndEverythingBelow)
{
    const CRequest requests[] = {
        // Flags of two entries never combine.
        {kSplit, kA1, true, true, false},
        {kSplit, kA1, true, false, true},
        {kSplit, kA1, false, true, true},
        {kWhole, kA1, true, true, true},
        {kWhole, kA, true, true, true},
        // A request for nothing is never granted.
        {kWhole, kA, false, false, false},
        // Users below the entry's group are reached, users above it not.
        {kSplit, kInA1, true, false, true},
        {kSplit, kInA, false, true, true},
        {kSplit, kInRoot, true, false, false},
        {kSplit, kRoot, true, false, false},
        {kSplit, kB, true, false, false},
        // Groups match by text, staff users by their parsed uuid.
        {kWhole, Upper(kA1), true, false, false},
        {kWhole, Upper(kInA1), true, false, true},
        {kWhole, "{" + kInA1 + "}", true, false, true},
        // The nil uuid names nothing.
        {kWhole, "", true, false, false},
        {kStaticOnly, kStatic, true, false, false},
        {kStaticOnly, kInRoot, true, false, false},
        // The use flag is not consulted.
        {kUseOnly, kInRoot, true, false, false},
    };
    // One modifier serves the whole table, since the questions change nothing in the tree.
    Modifier modifier(m_hierarchy);
    for (const auto& request : requests)
        EXPECT_EQ(modifier.IsUserAuthorized(request.user, request.object, request.read, request.write),
                  request.granted)
            << request.user << " on " << request.object << " read " << request.read << " write "
            << request.write;
}

// The flags after the object are read, use and write. Asking for use succeeds for kSplit, who has
// write but no use on A, and fails for kUseOnly, who has use on the root but no write.
TEST_F(StaffAuthorizationTest, TheHierarchyAsksForWriteWhenUseIsAsked)
{
    EXPECT_TRUE(m_hierarchy.IsUserAuthorized(kSplit, kA1, false, true, false));
    // Read and use turn into read and write, which kSplit holds in two separate entries, so the
    // request is refused.
    EXPECT_FALSE(m_hierarchy.IsUserAuthorized(kSplit, kA1, true, true, false));
    EXPECT_TRUE(m_hierarchy.IsUserAuthorized(kWhole, kA1, true, true, false));
    EXPECT_FALSE(m_hierarchy.IsUserAuthorized(kUseOnly, kInRoot, false, true, false));
    EXPECT_FALSE(m_hierarchy.IsUserAuthorized(kWhole, kB, true, false, false));
    // It releases its lock on every path, a refusal by exception included.
    EXPECT_THROW(m_hierarchy.IsUserAuthorized(kStranger, kA, true, false, false), CSecurityException);
    // Created last, because it takes the lock that the calls above take for themselves; it could
    // not get it if the refused call had kept it.
    Modifier modifier(m_hierarchy);
    EXPECT_TRUE(modifier.lock.owns_lock());
}

// Failures come in three kinds: an unknown user raises a security exception, a malformed object
// raises the uuid parser's own error, and a known user without a matching right gets a plain
// false.
TEST_F(StaffAuthorizationTest, UnknownUsersAndMalformedObjectsFail)
{
    Modifier modifier(m_hierarchy);
    EXPECT_THAT([&] { modifier.IsUserAuthorized(kStranger, kA, true, false); },
                ThrowsMessage<CSecurityException>("IsUserAuthorizedClassicInternal: unknown user"));
    EXPECT_THAT([&] { modifier.AuthorizeUser(kStranger, kA, true, false); },
                ThrowsMessage<CSecurityException>("IsUserAuthorizedClassicInternal: unknown user"));
    EXPECT_THAT([&] { modifier.IsUserAuthorized(kWhole, "not-a-uuid", true, false); },
                ThrowsMessage<std::runtime_error>(testing::StartsWith("Invalid UUID string at position ")));
    // A console user without staff rights is known, and refused.
    EXPECT_FALSE(modifier.IsUserAuthorized(kStaticOnly, kA, true, false));
}

// B lies outside A, so neither entry of kSplit reaches it and all four requests are refused. The
// message ends with the requested flags, so a request for read and write ends in "for: read write"
// and a request for nothing ends right after "for:".
TEST_F(StaffAuthorizationTest, RefusalsNameTheUserTheObjectAndTheRequest)
{
    struct CRefusal
    {
        bool read;
        bool write;
        const char* request;
    } refusals[] = {
        {true, false, " read"}, {false, true, " write"}, {true, true, " read write"}, {false, false, ""}};
    Modifier modifier(m_hierarchy);
    for (const auto& refusal : refusals)
        EXPECT_THAT([&] { modifier.AuthorizeUser(kSplit, kB, refusal.read, refusal.write); },
                    ThrowsMessage<CSecurityException>(
                        "CStaffUserGroupHierarchy::CUniqueModifier::AuthorizeUser: User " + kSplit +
                        " is not authorized to access object " + kB + " for:" + refusal.request));
    EXPECT_NO_THROW(modifier.AuthorizeUser(kWhole, kInA1, true, true));
}

// Both users of A1 contribute the same group, so three listed users give two groups. The result is
// added to what the set already holds, which the entry "kept" shows.
TEST_F(StaffAuthorizationTest, GroupsOfAUserListAreCollectedOnce)
{
    const auto identification = [](const std::string& uuid)
    {
        StaticObjectIdentification item;
        item.mutable_uuid()->set_uuid(uuid);
        item.set_versionguard(-1);
        return item;
    };
    Modifier modifier(m_hierarchy);
    std::set<std::string> groups{"kept"};
    modifier.GetGroupsForUserList({identification(kInA1), identification(kInA1Too), identification(kInRoot)},
                                  groups);
    EXPECT_EQ(groups, (std::set<std::string>{"kept", kA1, kRoot}));

    // Emptied so that the next check shows just what the failing call added.
    groups.clear();
    EXPECT_THAT(
        [&] {
            modifier.GetGroupsForUserList({identification(kInA), identification(kA)}, groups);
        },
        ThrowsMessage<std::runtime_error>("GetGroupsForUserList: User was not found"));
    // The list is handled in order: the user in A adds A, then the uuid of A itself is no user and
    // throws. What was gathered before the exception stays in the set.
    EXPECT_EQ(groups, (std::set<std::string>{kA}));
}

}  // namespace
}  // namespace Brix::Testing
