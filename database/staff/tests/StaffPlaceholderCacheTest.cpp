/*
 * Builds a small staff tree in memory and checks the placeholder entry kept for a user and the
 * pool of shared strings behind it. The fixture installs three groups, four users and one console
 * user, takes the hierarchy's mutex and triggers the lazy load, so the cache is filled before a
 * test body runs. Tests then read the hierarchy's maps directly while the lock is held, and the
 * one that calls GetPlaceholders gives the lock up first.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>

#include "database/staff/tests/StaffTree.h"

namespace Brix::Testing
{
namespace
{

using testing::ElementsAre;
using testing::Pair;

const std::string kRoot = "00000000-0000-0000-7021-000000000000";
const std::string kTeam = "00000000-0000-0000-0c01-000000000001";
const std::string kHidden = "00000000-0000-0000-0c01-000000000002";
const std::string kPlain = "00000000-0000-0000-0c02-000000000001";
const std::string kAlice = "00000000-0000-0000-0c02-000000000002";
const std::string kBob = "00000000-0000-0000-0c02-000000000003";
const std::string kCarol = "00000000-0000-0000-0c02-000000000004";
const std::string kReader = "00000000-0000-0000-0c03-000000000001";

void AddWifi(const StaffUserPtr& user, const std::string& name)
{
    auto* wifi = user->data.mutable_wifilist()->add_wifi();
    wifi->set_name(name);
    wifi->set_userlogin("login");
}

class StaffPlaceholderCacheTest : public testing::Test
{
protected:
    void SetUp() override
    {
        auto alice = StaffMember(kAlice, kTeam, 12, "Alice");
        AddWifi(alice, "Office");
        // A second entry of the same name. The cache must list it once, so Alice counts 2 (Office
        // and Gate), not 3.
        AddWifi(alice, "Office");
        alice->data.mutable_vpnlist()->add_vpn()->set_name("Gate");
        auto bob = StaffMember(kBob, kTeam, 13, "Bob");
        AddWifi(bob, "Office");
        AddWifi(bob, "Home");
        auto carol = StaffMember(kCarol, kHidden, 14, "Carol");
        carol->data.mutable_ldaplist()->add_ldap()->set_name("Directory");
        // The console user's only grant is on kTeam, which keeps Carol, under kHidden, out of what
        // he gets.
        InstallTree(m_hierarchy,
                    {StaffGroup(kRoot, "", 1, "Staff"), StaffGroup(kTeam, kRoot, 2, "Team"),
                     StaffGroup(kHidden, kRoot, 3, "Hidden")},
                    {StaffMember(kPlain, kTeam, 11, "Plain"), alice, bob, carol},
                    {ConsoleUser(kReader, {{kTeam, true, false, false}})});
        m_lock = std::unique_lock(m_hierarchy.hierarchyMutex);
        m_hierarchy.LazyLoadHierarchy();
    }
    void TearDown() override
    {
        // A test may have unlocked already, and unlocking a unique_lock that owns nothing throws.
        if (m_lock.owns_lock())
            m_lock.unlock();
    }

    const StaffHierarchy::UserPlacholders& Entry(const std::string& user)
    {
        return *m_hierarchy.userPlaceholders.at(Uuid(user));
    }
    static const StaffHierarchy::SharedText& Category(const StaffHierarchy::UserPlacholders& entry,
                                                      const std::string& name)
    {
        // The keys are shared texts, so the pointed-to strings are compared one by one. The result
        // is the map's own key, which Names passes to at() and tests compare by address.
        for (const auto& [category, names] : entry.categories)
            if (*category == name)
                return category;
        throw std::runtime_error("no category " + name);
    }
    static const std::vector<StaffHierarchy::SharedText>& Names(const StaffHierarchy::UserPlacholders& entry,
                                                                const std::string& name)
    {
        return entry.categories.at(Category(entry, name));
    }

    StaffHierarchy m_hierarchy{kRoot, nullptr};
    // Declared after m_hierarchy and so destroyed before it, while the mutex still exists.
    std::unique_lock<Brix::Database::Common::DAL::OdbcOtl::Server::CTimedMutex> m_lock;
};

TEST_F(StaffPlaceholderCacheTest, EntriesListEachOfferedPlaceholderOncePerCategory)
{
    // A user without any lists still has an entry, just an empty one.
    EXPECT_TRUE(Entry(kPlain).categories.empty());
    EXPECT_EQ(Entry(kPlain).count, 0u);

    const auto& alice = Entry(kAlice);
    EXPECT_EQ(alice.count, 2u);
    ASSERT_EQ(Names(alice, "wifi").size(), 1u);
    EXPECT_EQ(*Names(alice, "wifi")[0], "Office");
    EXPECT_EQ(*Names(alice, "vpn")[0], "Gate");
}

TEST_F(StaffPlaceholderCacheTest, UsersShareOneTextPerValue)
{
    const auto& alice = Entry(kAlice);
    const auto& bob = Entry(kBob);
    // Addresses are compared, since two separate copies of "wifi" would pass a comparison of text.
    EXPECT_EQ(Category(alice, "wifi").get(), Category(bob, "wifi").get());
    const auto& bobNames = Names(bob, "wifi");
    ASSERT_EQ(bobNames.size(), 2u);
    EXPECT_EQ(*bobNames[0], "Home");
    // Bob's names come sorted, Home before Office although Office was added first, so the text he
    // shares with Alice is at index 1.
    EXPECT_EQ(Names(alice, "wifi")[0].get(), bobNames[1].get());
    // "wifi", "Office", "vpn", "Gate", "Home", "ldap", "Directory".
    EXPECT_EQ(m_hierarchy.fleyweightStrings.size(), 7u);
}

TEST_F(StaffPlaceholderCacheTest, AValueLeavesThePoolWithItsLastHolder)
{
    // Alice alone held "Gate" and "vpn", while Bob still holds "Office".
    m_hierarchy.userPlaceholders.erase(Uuid(kAlice));
    EXPECT_EQ(m_hierarchy.fleyweightStrings.count("Gate"), 0u);
    EXPECT_EQ(m_hierarchy.fleyweightStrings.count("vpn"), 0u);
    EXPECT_EQ(m_hierarchy.fleyweightStrings.count("Office"), 1u);

    // Built again, the value gets a text of its own and the pool names it.
    const auto again = m_hierarchy.CreateFleyweightString("Gate");
    // The pool entry is a weak reference, so lock() finds the text only while again keeps it
    // alive.
    EXPECT_EQ(m_hierarchy.fleyweightStrings.at("Gate").lock(), again);
    EXPECT_EQ(m_hierarchy.CreateFleyweightString("Gate"), again);
}

TEST_F(StaffPlaceholderCacheTest, RebuildingAnEntryReplacesIt)
{
    auto alice = m_hierarchy.members.at(Uuid(kAlice));
    alice->data.clear_vpnlist();
    m_hierarchy.AddUserPlaceholderCaching(alice);
    // Only Office is left, so the count drops from 2 to 1.
    EXPECT_EQ(Entry(kAlice).count, 1u);
    EXPECT_EQ(m_hierarchy.fleyweightStrings.count("Gate"), 0u);
}

TEST_F(StaffPlaceholderCacheTest, AConsoleUserGetsThePlaceholdersOfTheUsersHeReads)
{
    m_lock.unlock();
    StaffHierarchy::Placeholders placeholders;
    m_hierarchy.GetPlaceholders(kReader, placeholders);
    // Office, held by both Alice and Bob, is merged into one name.
    EXPECT_THAT(placeholders,
                ElementsAre(Pair("vpn", ElementsAre("Gate")), Pair("wifi", ElementsAre("Home", "Office"))));
    EXPECT_THROW(m_hierarchy.GetPlaceholders(kAlice, placeholders), std::runtime_error);
}

}  // namespace
}  // namespace Brix::Testing
