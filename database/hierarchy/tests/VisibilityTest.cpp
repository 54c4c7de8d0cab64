// The acceptance test of the access hierarchy: the group tree, computers,
// console users with their permission sets and the placed objects of
// the shared visibility fixture are seeded into an installed database; the
// published map loads them through the stored routines, the server's first
// access list build runs as "ACL initialization" does, the users who work
// with the console are added as their logins add them, and the access list
// table and every answer of the published map are compared, user by user,
// with the answers worked out by hand in the fixture.
#include <gtest/gtest.h>

#include <spdlog/logger.h>
#include <algorithm>
#include <boost/uuid/uuid_io.hpp>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/hierarchy/HierarchyMap.h"
#include "database/hierarchy/testing/HierarchyLoaders.h"
#include "database/hierarchy/testing/VisibilityFixture.h"
#include "database/hierarchy/testing/VisibilityLines.h"
#include "database/odbc/OtlConnect.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/testing/InstalledTemplate.h"
#include "kernel/module/SecurityException.h"

namespace
{

using namespace Brix::Testing;
using Brix::Database::Common::DAL::OdbcOtl::Server::CHierarchyMap;

// The user whose rows the initialization alone is expected to write. The world's constructor
// compares this text with UuidText to keep him out of the logins, so it must have the same
// hyphenated form.
constexpr const char* kSystemUser = "00000000-0000-0000-7002-000000000001";
// Computers appear in the fixture as plain pairs of user and computer without a type, so the
// expected lines take their type from here.
constexpr std::int32_t kComputerType = 11;

// Works on its own copy, so the caller's list keeps its order. The map's answers arrive in
// unordered containers and have to be sorted before they can be compared.
std::vector<std::string> Sorted(std::vector<std::string> lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

/// Fails with the lines that are missing and the lines that are not
/// expected; both lists are sorted.
void ExpectSameLines(const std::vector<std::string>& actual, const std::vector<std::string>& expected,
                     const std::string& what)
{
    // Empty text means that the lists agree. EXPECT rather than ASSERT lets a loop over users go
    // on after the first mismatch, so one run shows the differences of all of them.
    const std::string differences = LineDifferences(actual, expected);
    EXPECT_TRUE(differences.empty()) << what << differences;
}

/// The seeded database, the two maps over it and the access list table as it
/// stood after the initialization and after the logins.
struct CVisibilityWorld
{
    // Each step needs the one before it: the tables and seed rows must exist before the loaders
    // read them, and the map must be loaded before the access list is built from it. Any exception
    // leaves the constructor and is turned into a message by SetUpTestSuite.
    CVisibilityWorld()
        : fixture(CVisibilityFixture::Read()),
          database("brixvisibility", Options()),
          logger(std::make_shared<spdlog::logger>("Hierarchy", DatabaseLog())),
          workingCopy(std::make_shared<CHierarchyMap>(nullptr, logger)),
          published(std::make_shared<CHierarchyMap>(workingCopy, logger))
    {
        {
            // Installing and seeding use a connection of their own, which is closed before the
            // loaders start on the pool.
            otl_connect connection;
            connection.rlogon(database.Cs().c_str(), 0);
            InstallFromTemplate(connection);
            fixture.seed.Write(connection);
            connection.logoff();
        }
        // Loading, initialization and logins all act on the published map; here the working copy
        // serves only to construct it.
        InstallLoaders(*published, database.Pool(), DatabaseType::MySQL);
        InitializeAcl(*published, database.Pool(), DatabaseType::MySQL);
        // Has to be read now: the logins below add rows to the same table, and afterwards the
        // state left by the initialization could no longer be told apart.
        aclAfterInitialization = ReadAcl();
        std::vector<std::string> logins;
        // The system user is left out because the initialization has already written his rows.
        // With the system user and A marked as logging in and B not, only the uuid of A is passed
        // on.
        for (const auto& user : fixture.users)
            if (user.logsIn && fixture.UuidText(user.name) != kSystemUser)
                logins.push_back(fixture.UuidText(user.name));
        AddAclUsers(*published, database.Pool(), DatabaseType::MySQL, logins);
        aclAfterLogins = ReadAcl();
    }

    // Static, because it is called in the initializer list while the object is still being built.
    static PoolOptions Options()
    {
        PoolOptions options;
        options.minimum = 2;
        options.maximum = 4;
        options.step = 1;
        return options;
    }

    /// The rows of the access list table, one readable line each.
    std::vector<std::string> ReadAcl()
    {
        // A connection outside the pool, so the snapshot does not depend on a transaction that a
        // pooled connection may still hold.
        otl_connect connection;
        connection.rlogon(database.Cs().c_str(), 0);
        auto lines = ReadAclLines(connection, fixture);
        connection.logoff();
        return lines;
    }

    /// The expected lines of ReadAcl, for the rows the filter keeps.
    std::vector<std::string> ExpectedAcl(
        const std::function<bool(const CVisibilityFixture::Rights&)>& keep) const
    {
        return ExpectedAclLines(fixture, keep);
    }

    /// What a user must see: his access list objects by their type and the
    /// computers he reads.
    std::vector<std::string> ExpectedVisible(const std::string& user) const
    {
        // Only the read right makes an object visible: a row with use but without read adds no
        // line. Computers come from their own list, so pc-a readable by the user becomes "type=11
        // pc-a".
        std::vector<std::string> lines;
        for (const auto& row : fixture.acl)
            if (row.user == user && row.read)
                lines.push_back("type=" + std::to_string(fixture.PlacementOf(row.object).objectType) + " " +
                                row.object);
        for (const auto& [who, computer] : fixture.visibleComputers)
            if (who == user)
                lines.push_back("type=" + std::to_string(kComputerType) + " " + computer);
        return Sorted(lines);
    }

    // The order of these members matters. They are initialized from top to bottom, and each map
    // takes the logger and map declared above it; they are released in reverse, so the maps go
    // before the database.
    CVisibilityFixture fixture;
    CPooledScratchDatabase database;
    std::shared_ptr<spdlog::logger> logger;
    std::shared_ptr<CHierarchyMap> workingCopy;
    std::shared_ptr<CHierarchyMap> published;
    std::vector<std::string> aclAfterInitialization;
    std::vector<std::string> aclAfterLogins;
};

// One world serves the whole suite. The tests only query it and compare, so they can run in any
// order or alone.
class VisibilityTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // When the constructor throws, s_world stays null and the text is kept, so that SetUp can
        // report the cause in each test.
        try
        {
            s_world = new CVisibilityWorld();
        }
        catch (const std::exception& error)
        {
            s_error = error.what();
        }
    }
    static void TearDownTestSuite()
    {
        // Also correct after a failed setup, since deleting a null pointer does nothing.
        delete s_world;
        s_world = nullptr;
    }
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running. The accessors below
        // dereference s_world without a check and rely on this.
        ASSERT_NE(s_world, nullptr) << "setting up the seeded hierarchy failed: " << s_error;
    }

    static CVisibilityWorld& World() { return *s_world; }
    static const CVisibilityFixture& Fixture() { return s_world->fixture; }
    static CHierarchyMap& Published() { return *s_world->published; }

    static inline CVisibilityWorld* s_world = nullptr;
    static inline std::string s_error;
};

TEST_F(VisibilityTest, InitializationWritesTheSystemUsersRowsOnly)
{
    // Fixture rows carry names, not uuids, so the filter needs the system user's name. A row of
    // another user in the table is reported as unexpected.
    const std::string system = Fixture().NameOf(kSystemUser);
    ExpectSameLines(
        World().aclAfterInitialization,
        World().ExpectedAcl([&](const CVisibilityFixture::Rights& row) { return row.user == system; }),
        "tbl_objects_acl after the initialization");
}

TEST_F(VisibilityTest, AccessListHoldsTheRowsOfEveryUserWhoLoggedIn)
{
    // The filter keeps every row, so this also proves that the logins left the system user's
    // earlier rows in place.
    ExpectSameLines(World().aclAfterLogins,
                    World().ExpectedAcl([](const CVisibilityFixture::Rights&) { return true; }),
                    "tbl_objects_acl after the logins");
    // Comparing rows cannot show a failure that was only logged, so the log is searched as well.
    EXPECT_FALSE(DatabaseLog()->Contains("parallel builder failed"));
}

TEST_F(VisibilityTest, VisibleObjectUuidsPerUser)
{
    for (const auto& user : Fixture().users)
    {
        // A new container for each user, so that nothing found for the previous one can slip into
        // this comparison.
        std::unordered_map<std::int32_t, std::vector<std::string>> visible;
        Published().CollectVisibleObjectUuids(Fixture().UuidText(user.name), visible);
        // The computer entry must exist even for a user who reads no computer. An empty list adds
        // no line below, so only this check would notice a missing entry.
        EXPECT_EQ(visible.count(kComputerType), 1u) << user.name;
        std::vector<std::string> lines;
        for (const auto& [type, uuids] : visible)
            for (const auto& uuid : uuids)
                lines.push_back("type=" + std::to_string(type) + " " + Fixture().NameOf(uuid));
        // NameOf returns the uuid text itself for an object that the fixture does not know, so a
        // stray object still shows up in the differences.
        ExpectSameLines(Sorted(lines), World().ExpectedVisible(user.name), "uuids visible to " + user.name);
    }
}

TEST_F(VisibilityTest, VisibleObjectIdsPerUser)
{
    for (const auto& user : Fixture().users)
    {
        // Same expectation as for the uuids, so both queries must agree on the objects. An unknown
        // id stays a number in the line.
        std::unordered_map<std::int32_t, std::vector<std::int32_t>> visible;
        Published().CollectVisibleObjectIds(Fixture().UuidText(user.name), visible);
        EXPECT_EQ(visible.count(kComputerType), 1u) << user.name;
        std::vector<std::string> lines;
        for (const auto& [type, ids] : visible)
            for (const auto id : ids)
                lines.push_back("type=" + std::to_string(type) + " " + Fixture().NameOfId(id));
        ExpectSameLines(Sorted(lines), World().ExpectedVisible(user.name), "ids visible to " + user.name);
    }
}

TEST_F(VisibilityTest, AuthorizationOfEachRightPerUser)
{
    for (const auto& row : Fixture().authorized)
    {
        const std::string user = Fixture().UuidText(row.user);
        const std::string object = Fixture().UuidText(row.object);
        // Three questions with one right each, because a combined question would not tell which
        // right decided the answer. A row with read and use but no write expects yes, yes, no;
        // comparing the flags together shows all three on a mismatch.
        EXPECT_EQ(RightsFlags(Published().IsUserAuthorized(user, object, true, false, false),
                              Published().IsUserAuthorized(user, object, false, true, false),
                              Published().IsUserAuthorized(user, object, false, false, true)),
                  RightsFlags(row.read, row.use, row.write))
            << row.user << " on " << row.object;
    }
}

TEST_F(VisibilityTest, AuthorizationOfAnUnknownUserIsRefused)
{
    // The object exists, so the refusal concerns the user alone. An unknown user must raise the
    // exception; a plain "no" fails the test.
    EXPECT_THROW(Published().IsUserAuthorized("9f000000-0000-4000-8000-0000000000f0",
                                              Fixture().UuidText("pc-a"), true, false, false),
                 Brix::Common::Security::CSecurityException);
}

TEST_F(VisibilityTest, GroupPathsOfComputers)
{
    for (const auto& path : Fixture().paths)
    {
        std::vector<std::string> uuids;
        std::vector<std::string> names;
        // Shared by the error case and the normal case. It fills the two lists above by reference,
        // and they start empty for each path.
        const auto ask = [&]
        {
            Published().GetGroupPathByComputerUuid(Fixture().UuidText(path.computer),
                                                   Fixture().UuidText(path.user), uuids, names);
        };
        if (!path.error.empty())
        {
            try
            {
                ask();
                // Reached only when the call returned although the fixture expects an error.
                ADD_FAILURE() << path.computer << ": no error";
            }
            catch (const std::runtime_error& error)
            {
                // One side is a std::string, so the texts are compared and not the pointers. An
                // exception of another kind passes this handler and fails the test.
                EXPECT_EQ(error.what(), path.error) << path.computer;
            }
            continue;
        }
        ask();
        std::vector<std::string> expectedUuids;
        for (const auto& group : path.groups)
            expectedUuids.push_back(Fixture().UuidText(group));
        // Compared without sorting, because the order from the innermost group outwards is part of
        // the answer. Names and uuids must follow the same order.
        EXPECT_EQ(uuids, expectedUuids) << path.user << " " << path.computer;
        EXPECT_EQ(names, path.groups) << path.user << " " << path.computer;
    }
}

TEST_F(VisibilityTest, HomeGroupsPerUser)
{
    // Absent filters are passed on as empty optionals; "-" and -1 stand for them only in the
    // failure message. The expected text is compared as it is, without a lookup by name, so the
    // fixture must hold exactly what the map returns.
    for (const auto& home : Fixture().homeGroups)
        EXPECT_EQ(Published().GetHomeGroup(Fixture().UuidText(home.user), home.accessType, home.objectType,
                                           home.objectSubtype),
                  home.expected)
            << home.user << " " << home.accessType.value_or("-") << " " << home.objectType.value_or(-1) << " "
            << home.objectSubtype.value_or(-1);
}

}  // namespace
