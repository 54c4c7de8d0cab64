/*
 * Tests CollectExistingObjectIds on real hierarchies filled from a MySQL database, first alone and
 * then as the source of ids for a tag cleanup. CWorld writes the seed rows to the tables before it
 * loads the hierarchies from them, and its flag decides whether the user in whose name the objects
 * are listed is there. Existing() turns the collected bitmap into a list that the tests can
 * compare. The last test lets a cleanup and a setter share one executor on two threads, then
 * compares both the index in memory and one reloaded from the table with the expected tags.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>
#include <boost/uuid/string_generator.hpp>

#include "database/hierarchy/HierarchyMap.h"
#include "database/hierarchy/testing/AccessSeed.h"
#include "database/hierarchy/testing/HierarchyLoaders.h"
#include "database/odbc/OtlConnect.h"
#include "database/pool/tests/DatabaseTestSupport.h"
#include "database/staff/StaffUserGroupHierarchy.h"
#include "database/staff/testing/StaffDatabase.h"
#include "database/tags/g2/ExistingObjectIds.h"
#include "database/tags/g2/TagsExecutor.h"
#include "database/tags/g2/TagsG2DataMapper.h"
#include "database/tags/g2/tests/TagsG2Database.h"

namespace
{

namespace Server = Brix::Database::Common::DAL::OdbcOtl::Server;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Testing::CAccessSeed;
using Brix::Testing::ContentOf;
using Brix::Testing::CStaffDatabase;
using Brix::Testing::TagsContent;
using Server::CHierarchyMap;
using Server::CStaffUserGroupHierarchy;
using Server::TagsG2::CollectExistingObjectIds;
using Server::TagsG2::kAllObjectsUser;
using Server::TagsG2::TagsExecutor;
using Server::TagsG2::TagsG2DataMapper;

constexpr auto kComputer = Brix::Common::DataDefinition::StaticObject::COMPUTER;
constexpr auto kStaffUser = Brix::Common::DataDefinition::StaticObject::STAFF_USER;
constexpr const char* kRootGroup = "00000000-0000-0000-7001-000000000001";
constexpr const char* kOffice = "9a000000-0000-4000-8000-000000000010";
constexpr const char* kGroupAccessType = "00000000-0000-0000-7004-000000000000";

// Throws std::runtime_error on text that is no uuid, so a mistyped constant stops the setup
// instead of seeding a nil uuid.
boost::uuids::uuid U(const std::string& text)
{
    return boost::uuids::string_generator()(text);
}

std::string ComputerUuid(int id)
{
    // The offset has twelve digits, as many as the last group of a uuid, so the sum fills that
    // group without padding for any id that is not negative: 101 gives
    // 9d000000-0000-4000-8000-100000000101.
    return "9d000000-0000-4000-8000-" + std::to_string(100000000000 + id);
}

/// Computers 101 to 103 in a group below the root, staff users 201 to 203
/// below the staff root, and the all-objects user with read rights on both
/// trees (as `withUser` says), in a database of their own.
struct CWorld
{
    explicit CWorld(bool withUser)
        : database(withUser ? "brixtagsexist" : "brixtagsnouser"),
          logger(std::make_shared<spdlog::logger>("Hierarchy", Brix::Testing::DatabaseLog())),
          workingCopy(std::make_shared<CHierarchyMap>(nullptr, logger)),
          hierarchy(std::make_shared<CHierarchyMap>(workingCopy, logger)),
          staff(Brix::Testing::kStaffRoot, logger)
    {
        // The database names are fixed and two tests use the same one, so rows of an earlier test
        // have to go before the seed is written.
        database.Clear();
        database.AddGroup(Brix::Testing::kStaffRoot, "", 900001, "Staff");
        for (int id = 201; id <= 203; ++id)
            database.AddUser(Brix::Testing::StaffUuid("0f02", id), Brix::Testing::kStaffRoot, id,
                             "user" + std::to_string(id));
        CAccessSeed seed;
        seed.staticGroups = {{1, U(kRootGroup), {}, 0, "All"}, {10, U(kOffice), U(kRootGroup), 1, "Office"}};
        for (int id = 101; id <= 103; ++id)
        {
            // Both rows carry the same id and uuid and name the office (10) as parent, so the two
            // tables agree on where the computer is.
            seed.computers.push_back({id, U(ComputerUuid(id)), U(kOffice), 10, "pc" + std::to_string(id)});
            seed.placements.push_back({id, U(ComputerUuid(id)), 11, 0, 10, U(kOffice)});
        }
        if (withUser)
        {
            // The user reads the computers of the group and the staff users
            // of the staff tree through one permission set.
            const std::string group = "9b000000-0000-4000-8000-000000000001";
            const std::string permissions = "9c000000-0000-4000-8000-000000000001";
            seed.users = {{3, U(kAllObjectsUser), "root", {}}};
            seed.securityGroups = {{20, U(group), "all"}};
            // The rights reach the user through a chain of ids: user 3 is in group 20, and the
            // assignment below ties permission set 30 to group 20. Integer ids and uuids must
            // match along the whole chain, or the user ends up without the rights.
            seed.memberships = {{20, U(group), 3, U(kAllObjectsUser)}};
            seed.permissionSets = {{30, U(permissions), "read all"}};
            seed.permissionSetRows = {{30, U(kOffice), false, false, false},
                                      {30, U(kGroupAccessType), true, false, false},
                                      {30, U(Brix::Testing::kStaffRoot), true, false, false}};
            seed.assignments = {{30, U(permissions), 20, U(group)}};
        }
        otl_connect connection;
        connection.rlogon(database.Cs().c_str(), 0);
        for (const char* table :
             {"tbl_static_groups", "tbl_computers", "tbl_objects_placement", "tbl_objects_acl",
              "tbl_security_users", "tbl_security_groups", "tbl_competences", "tbl_security_groups_to_users",
              "tbl_competence_access_rights", "tbl_competences_to_security_groups"})
            connection.direct_exec((std::string("DELETE FROM ") + table).c_str());
        connection.commit();
        seed.Write(connection);
        connection.logoff();

        // Comes after the seed is written, so that whatever the loaders and the access rights read
        // is already in the tables. The user is added only once the access rights are initialised.
        Brix::Testing::InstallLoaders(*hierarchy, database.Pool(), DatabaseType::MySQL);
        Brix::Testing::InitializeAcl(*hierarchy, database.Pool(), DatabaseType::MySQL);
        if (withUser)
            Brix::Testing::AddAclUsers(*hierarchy, database.Pool(), DatabaseType::MySQL, {kAllObjectsUser});
        database.InstallLoaders(staff);
    }

    std::vector<std::uint32_t> Existing()
    {
        roaring::Roaring existing;
        CollectExistingObjectIds(*hierarchy, staff, existing);
        // toUint32Array writes as many values as the bitmap has members and knows no buffer size,
        // so the vector is sized by the cardinality first. The values come out ascending, which
        // lets the tests compare them in order.
        std::vector<std::uint32_t> ids(existing.cardinality());
        existing.toUint32Array(ids.data());
        return ids;
    }

    // The order of declaration is the order of construction: the logger has to exist before the
    // hierarchies that receive it, and workingCopy before hierarchy. Destruction runs backwards,
    // so the database outlives the hierarchies whose loaders were given its pool.
    CStaffDatabase database;
    std::shared_ptr<spdlog::logger> logger;
    std::shared_ptr<CHierarchyMap> workingCopy;
    std::shared_ptr<CHierarchyMap> hierarchy;
    CStaffUserGroupHierarchy staff;
};

TEST(ExistingObjectIdsTest, EveryComputerAndStaffUserExists)
{
    CWorld world(true);
    // Ids of both object types land in one bitmap without their type. The two ranges do not
    // overlap, so an id missing from one hierarchy cannot be hidden by the other.
    EXPECT_THAT(world.Existing(), testing::ElementsAre(101, 102, 103, 201, 202, 203));
}

// Without the all-objects user the hierarchies list nothing; that must not
// read as "every object was removed", which would strip every tag.
TEST(ExistingObjectIdsTest, AHierarchyThatDoesNotKnowTheUserFailsTheCollection)
{
    // Built outside EXPECT_THROW, so an exception from the setup does not pass for the expected
    // one.
    CWorld world(false);
    EXPECT_THROW(world.Existing(), std::runtime_error);
}

// The cleanup's provider takes the hierarchies' locks under the writer
// mutex; tag writers resolve their ids through the hierarchy before they take
// the writer mutex. Both run at once here on the real hierarchies: the
// cleanup removes the stale ids and every set survives.
TEST(ExistingObjectIdsTest, ACleanupOnTheHierarchiesInterleavesWithSets)
{
    CWorld world(true);
    Brix::Testing::CTagsG2Database tags("brixtagsexistset");
    tags.Clear();
    TagsExecutor executor(tags.Mapper());
    executor.Load();
    std::vector<int> stale{101, 102};
    // Adds eleven ids, 5000 to 5010, that no hierarchy knows. A cleanup changes only entries with
    // more missing ids than its threshold, so this number has to stay above it. The list stays
    // ascending, as ApplySet requires.
    for (int id = 5000; id < 5011; ++id)
        stale.push_back(id);
    for (int tag = 0; tag < 150; ++tag)
        executor.InternalSet(true, "t" + std::to_string(tag), {{kComputer, stale}});

    std::atomic<bool> running{true};
    auto cleanup = std::async(std::launch::async,
                              [&]
                              {
                                  executor.InternalRunCleanup(
                                      [&](roaring::Roaring& existing)
                                      { CollectExistingObjectIds(*world.hierarchy, world.staff, existing); });
                                  running = false;
                              });
    auto setter = std::async(
        std::launch::async,
        [&]
        {
            int sets = 0;
            // Sets go on for as long as the cleanup runs. The minimum of three covers a cleanup
            // that finishes early and still uses each of the computers 101 to 103 once.
            while (running || sets < 3)
            {
                std::vector<std::int32_t> ids;
                std::vector<boost::uuids::uuid> unknown;
                // Both calls append to the same vector, so ids[0] is the computer and ids[1] the
                // staff user. This relies on both uuids being in the seed, since an unknown one
                // would shift or shorten the list.
                world.hierarchy->ResolveComputerIds({U(ComputerUuid(101 + sets % 3))}, ids, unknown);
                world.staff.ResolveUserIds({U(Brix::Testing::StaffUuid("0f02", 201))}, ids, unknown);
                executor.InternalSet(true, "set" + std::to_string(sets),
                                     {{kComputer, {ids[0]}}, {kStaffUser, {ids[1]}}});
                ++sets;
            }
            return sets;
        });
    ASSERT_EQ(cleanup.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "deadlock";
    cleanup.get();
    ASSERT_EQ(setter.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "deadlock";
    const int sets = setter.get();

    // How many sets ran depends on timing, so the expectation is built from the count that the
    // setter returned. Set 4, for example, holds computer 101 + 4 % 3 = 102 and user 201, while t0
    // to t149 keep only 101 and 102.
    TagsContent expected;
    for (int tag = 0; tag < 150; ++tag)
        expected[{"t" + std::to_string(tag), kComputer}] = {101, 102};
    for (int set = 0; set < sets; ++set)
    {
        expected[{"set" + std::to_string(set), kComputer}] = {101 + set % 3};
        expected[{"set" + std::to_string(set), kStaffUser}] = {201};
    }
    EXPECT_EQ(ContentOf(*executor.GetIndex()), expected);
    // A second executor on the same table sees only what was written. A change that reached the
    // index in memory but not the table, or was overwritten there, shows up here.
    TagsExecutor restarted(tags.Mapper());
    restarted.Load();
    EXPECT_EQ(ContentOf(*restarted.GetIndex()), expected);
}

}  // namespace
