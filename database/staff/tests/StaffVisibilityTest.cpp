/*
 * Checks which staff groups and users a console user may see, comparing the hierarchy's answers
 * with tables in a JSON fixture. The suite reads the fixture and seeds one shared database from
 * it. A test then gets its own hierarchy, wired to that database by SetUp, so loaded data is not
 * carried from one test to the next. The fixture refers to groups and users by name, and UuidOf
 * and IdOf turn these names into the keys that the hierarchy takes and returns. The first test
 * also counts the loads, to prove that repeated questions are answered from data loaded once.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "database/staff/testing/StaffDatabase.h"
#include "kernel/module/SecurityException.h"

namespace Brix::Testing
{
namespace
{

using Brix::Common::Security::CSecurityException;
using Brix::Database::Common::DAL::OdbcOtl::Server::CAccessibleStaffGroup;
using Brix::Database::Common::DAL::OdbcOtl::Server::CStaffUserGroupHierarchy;
using testing::ThrowsMessage;
using testing::UnorderedElementsAreArray;

// The directory comes from the BRIX_STAFF_TEST_DATA macro, which the build has to define. An
// unopenable file throws here with its name, instead of surfacing later as a parse error on empty
// input.
nlohmann::json ReadFixture()
{
    std::ifstream file(std::string(BRIX_STAFF_TEST_DATA) + "/staff-visibility.json");
    if (!file)
        throw std::runtime_error("staff-visibility.json is not readable");
    return nlohmann::json::parse(file);
}

// Writes rights in the fixture's three-character form, with a dash for a missing right: read and
// write without use gives "r-w".
std::string Flags(bool read, bool use, bool write)
{
    return std::string(read ? "r" : "-") + (use ? "u" : "-") + (write ? "w" : "-");
}

/// The staff tree and the console users of the fixture, seeded once into the
/// database, and a hierarchy that loads them through the load routines.
class StaffVisibilityTest : public testing::Test
{
protected:
    // The fixture has to be assigned first, because UuidOf searches it while the groups, users and
    // rights are being added.
    static void SetUpTestSuite()
    {
        s_fixture = new nlohmann::json(ReadFixture());
        s_db = new CStaffDatabase("brixstaffvis");
        s_db->Clear();
        for (const auto& group : (*s_fixture)["groups"])
            s_db->AddGroup(group["uuid"], UuidOf(group["parent"]), group["id"], group["name"]);
        for (const auto& user : (*s_fixture)["users"])
            s_db->AddUser(user["uuid"], UuidOf(user["group"]), user["id"], user["name"]);
        for (const auto& console : (*s_fixture)["consoleUsers"])
        {
            // A right in the fixture is a pair: the group, by name or uuid, and its flags.
            std::vector<CStaffRight> rights;
            for (const auto& right : console["rights"])
            {
                const std::string flags = right[1];
                // Position decides the meaning and anything but the expected letter counts as not
                // granted, so "r-w" becomes true, false, true.
                rights.push_back({UuidOf(right[0]), flags[0] == 'r', flags[1] == 'u', flags[2] == 'w'});
            }
            s_db->AddConsoleUser(console["uuid"], rights);
        }
    }
    static void TearDownTestSuite()
    {
        delete s_db;
        delete s_fixture;
    }

    void SetUp() override { s_db->InstallLoaders(m_hierarchy); }

    /// The uuid of a group or user named in the fixture; other texts are
    /// uuids already (or empty).
    static std::string UuidOf(const std::string& name)
    {
        // Groups are searched before users, so a name used by both yields the group's uuid. A
        // misspelled name falls through and comes back unchanged, as does the empty parent of a
        // top group.
        for (const char* list : {"groups", "users"})
            for (const auto& item : (*s_fixture)[list])
                if (item["name"] == name)
                    return item["uuid"];
        return name;
    }
    // Unlike UuidOf this throws for an unknown name, since a text has no number to fall back on.
    static std::int32_t IdOf(const std::string& name)
    {
        for (const auto& user : (*s_fixture)["users"])
            if (user["name"] == name)
                return user["id"];
        throw std::runtime_error("no user " + name);
    }

    static nlohmann::json* s_fixture;
    static CStaffDatabase* s_db;
    // gtest builds a new fixture object for each test, so this hierarchy starts unloaded every
    // time while s_db is shared.
    CStaffUserGroupHierarchy m_hierarchy{kStaffRoot, nullptr};
};

nlohmann::json* StaffVisibilityTest::s_fixture = nullptr;
CStaffDatabase* StaffVisibilityTest::s_db = nullptr;

TEST_F(StaffVisibilityTest, EveryConsoleUserSeesWhatTheTableSays)
{
    for (const auto& console : (*s_fixture)["consoleUsers"])
    {
        SCOPED_TRACE(console["name"].get<std::string>());
        const std::string user = console["uuid"];

        std::vector<CAccessibleStaffGroup> groups;
        if (console.contains("groupsError"))
        {
            // The message has to match as a whole, not just in part. The visible-user checks below
            // still run for such a user.
            EXPECT_THAT([&] { m_hierarchy.GetGroupsByUser(user, groups); },
                        ThrowsMessage<std::runtime_error>(console["groupsError"].get<std::string>()));
        }
        else
        {
            m_hierarchy.GetGroupsByUser(user, groups);
            std::vector<std::string> seen;
            for (const auto& group : groups)
            {
                // Uuid, flags and user count are joined into one text, so a single comparison in
                // any order covers the three and a mismatch prints readably.
                seen.push_back(group.uuid + " " + Flags(group.read, group.use, group.write) + " " +
                               std::to_string(group.userCount));
                // Parsing and printing again gives Boost's lower-case, hyphenated form, so
                // equality proves the hierarchy returned the uuid in that form.
                EXPECT_EQ(group.uuid, boost::uuids::to_string(boost::uuids::string_generator()(group.uuid)));
            }
            std::vector<std::string> expected;
            for (const auto& group : console["groups"])
                expected.push_back(UuidOf(group[0]) + " " + group[1].get<std::string>() + " " +
                                   std::to_string(group[2].get<int>()));
            EXPECT_THAT(seen, UnorderedElementsAreArray(expected));
        }

        std::vector<std::string> expectedUuids;
        std::vector<std::int32_t> expectedIds;
        for (const auto& name : console["visibleUsers"])
        {
            expectedUuids.push_back(UuidOf(name));
            expectedIds.push_back(IdOf(name));
        }
        // The entry under 7 stands for another object type: collecting staff users has to leave it
        // untouched, which the size check below confirms.
        std::unordered_map<std::int32_t, std::vector<std::string>> uuids{{7, {"kept"}}};
        m_hierarchy.CollectVisibleUserUuids(user, uuids);
        // at() throws when the key is absent, so the collector has to create the staff entry even
        // for a user who sees nobody.
        EXPECT_THAT(uuids.at(CStaffUserGroupHierarchy::kStaffUserType),
                    UnorderedElementsAreArray(expectedUuids));
        EXPECT_EQ(uuids.at(7).size(), 1u);
        std::unordered_map<std::int32_t, std::vector<std::int32_t>> ids;
        m_hierarchy.CollectVisibleUserIds(user, ids);
        EXPECT_THAT(ids.at(CStaffUserGroupHierarchy::kStaffUserType), UnorderedElementsAreArray(expectedIds));

        if (console.contains("authorizedError"))
        {
            EXPECT_THAT([&] { m_hierarchy.IsUserAuthorized(user, UuidOf("Staff"), true, false, false); },
                        ThrowsMessage<CSecurityException>(console["authorizedError"].get<std::string>()));
            // The expected error replaces the table of requests, so there is nothing more to ask
            // for this user.
            continue;
        }
        for (const auto& request : console["authorized"])
        {
            const std::string flags = request[1];
            // A request is a triple of group, wanted flags and expected answer. The flags are
            // decoded by position, as for the seeded rights.
            EXPECT_EQ(m_hierarchy.IsUserAuthorized(user, UuidOf(request[0]), flags[0] == 'r', flags[1] == 'u',
                                                   flags[2] == 'w'),
                      request[2].get<bool>())
                << request[0] << " " << flags;
        }
    }
    // One load of each part answered every question.
    EXPECT_EQ(s_db->HierarchyLoads(), 1);
    EXPECT_EQ(s_db->UsersLoads(), 1);
}

TEST_F(StaffVisibilityTest, StaffUserIdsResolveFromTheTree)
{
    const auto& resolve = (*s_fixture)["resolve"];
    std::vector<boost::uuids::uuid> uuids;
    // string_generator throws on text that is not a uuid, so a name missing from the fixture's
    // lists stops the test here.
    for (const auto& name : resolve["users"])
        uuids.push_back(boost::uuids::string_generator()(UuidOf(name)));
    std::vector<boost::uuids::uuid> expectedUnknown;
    for (const auto& name : resolve["unknown"])
        expectedUnknown.push_back(boost::uuids::string_generator()(UuidOf(name)));

    std::vector<std::int32_t> ids;
    std::vector<boost::uuids::uuid> unknown;
    m_hierarchy.ResolveUserIds(uuids, ids, unknown);
    // Plain vector equality makes the order count, both for the ids and for the unknown uuids
    // below.
    EXPECT_EQ(ids, resolve["ids"].get<std::vector<std::int32_t>>());
    EXPECT_EQ(unknown, expectedUnknown);
}

}  // namespace
}  // namespace Brix::Testing
