// Directory synchronization through the mapper on an installed database: a
// seeded staff tree, a directory export read from tests/data, and the tree
// that the tables and the in-memory hierarchy hold afterwards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "database/hierarchy/testing/AccessSeed.h"
#include "database/hierarchy/testing/HierarchyLoaders.h"
#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/mappers/usergroups/UserGroupsManagementMapper.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/testing/InstalledTemplate.h"
#include "database/testing/ResultRows.h"
#include "database/transactions/Transaction.h"
#include "database/transactions/TransactionRetry.h"
#include "database/transactions/TransactionWork.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/SecurityException.h"

namespace
{

using namespace Brix::Database::Common::DAL::OdbcOtl::Server;
using Brix::Database::Common::DAL::OdbcOtl::CTransaction;
using Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Testing::CAccessSeed;
using Brix::Testing::CPooledScratchDatabase;
using testing::ElementsAre;
using testing::ElementsAreArray;
using Mapper = CUserGroupsManagementMapper;

// The in-memory hierarchy is built on this uuid and Seed stores the root group under it; the two
// have to agree or the seeded groups would hang below another root.
constexpr const char* kStaffRoot = "00000000-0000-0000-7021-000000000000";
// Acts as the author of the seeded records. It is not one of the console users whose rights the
// tests try out.
constexpr const char* kSystemUser = "00000000-0000-0000-7002-000000000001";
// Console users: one with read and write on the whole staff tree, one who
// only reads the synchronization root, one with rights outside it.
constexpr const char* kAdmin = "00000000-0000-0000-0e31-000000000001";
constexpr const char* kReader = "00000000-0000-0000-0e31-000000000002";
constexpr const char* kStranger = "00000000-0000-0000-0e31-000000000003";
// Fixed uuids of the groups the console users' rights name.
constexpr const char* kDirectory = "00000000-0000-0000-0e32-000000000001";
constexpr const char* kElsewhere = "00000000-0000-0000-0e32-000000000002";

// The handling codes.
constexpr std::int32_t kSkip = 1;
constexpr std::int32_t kOverwrite = 2;
// The extinction codes use the same two numbers as the collision codes: 1 means skip as a
// collision code but remove as an extinction code. All are plain integers, so the compiler can't
// notice swapped arguments.
constexpr std::int32_t kRemove = 1;
constexpr std::int32_t kKeep = 2;

// Malformed text makes the generator throw, so a mistyped constant ends the test instead of giving
// some other uuid.
boost::uuids::uuid U(const std::string& text)
{
    return boost::uuids::string_generator()(text);
}

// Gives the same form as the database's HEX function, upper case without hyphens, so that rows
// from memory and rows from the tables can be rendered by the same code.
std::string Hex(const boost::uuids::uuid& uuid)
{
    static const char* const kDigits = "0123456789ABCDEF";
    std::string hex;
    for (const auto byte : uuid)
    {
        // The high half of the byte comes first: 0x7C gives "7" and then "C".
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xF];
    }
    return hex;
}

/// Rows of the staff tree by uuid hex: groups (uuid, parent, name) and users
/// (uuid, parent, name, SID, description).
struct CTreeRows
{
    // Render reads the columns by position, so both sources have to fill them in this order.
    std::vector<std::vector<std::string>> groups;
    std::vector<std::vector<std::string>> users;
};

/// The tree as sorted lines: "Staff/Directory/Sales" for a group,
/// "Staff/Directory/Sales/Ann S-1 sales" for a user (SID and description
/// only when set).
std::vector<std::string> Render(const CTreeRows& rows)
{
    // Maps a group's uuid to its parent's uuid and its name.
    std::map<std::string, std::pair<std::string, std::string>> groups;
    for (const auto& row : rows.groups)
        groups[row[0]] = {row[1], row[2]};
    // Builds the path from the group upwards by putting each parent's name in front: "Sales",
    // "Directory/Sales", "Staff/Directory/Sales". The walk ends at the first uuid that is not a
    // group in the rows, which is how it stops above the root. The parents must not form a cycle.
    const auto path = [&](std::string uuid)
    {
        std::string text;
        for (auto group = groups.find(uuid); group != groups.end(); group = groups.find(group->second.first))
            text = group->second.second + (text.empty() ? "" : "/" + text);
        return text;
    };
    std::vector<std::string> lines;
    for (const auto& row : rows.groups)
        lines.push_back(path(row[0]));
    for (const auto& row : rows.users)
    {
        // An unset SID or description is empty in memory but may read "NULL" from a table. Both
        // forms are dropped, so the same user gives the same line from either source.
        std::string line = path(row[1]) + "/" + row[2];
        for (const auto& extra : {row[3], row[4]})
            if (!extra.empty() && extra != "NULL")
                line += " " + extra;
        lines.push_back(line);
    }
    // Neither the queries nor the hierarchy promise an order. The tests compare line by line, so
    // their expected lists have to be written in this byte order, where a group comes directly
    // before its own content.
    std::sort(lines.begin(), lines.end());
    return lines;
}

using Item = Mapper::CSynchronizationItem;

/// The items of the directory export fixture, or of one of its parts.
Mapper::SynchronizationItems ReadItems(const nlohmann::json& list)
{
    // Keeps the order of the export, and calls itself for the children of a group. An entry
    // without a "group" key is taken for a user and must then have a "user" key.
    Mapper::SynchronizationItems items;
    for (const auto& entry : list)
    {
        std::shared_ptr<Item> item;
        if (entry.contains("group"))
        {
            auto group = std::make_shared<Mapper::CSynchronizationItemGroup>();
            group->staticObjectData.set_name(entry["group"].get<std::string>());
            if (entry.contains("sid"))
                group->userGroupData.set_sid(entry["sid"].get<std::string>());
            // Groups can be nested to any depth; a group without this key keeps an empty list of
            // children.
            if (entry.contains("children"))
                group->children = ReadItems(entry["children"]);
            item = group;
        }
        else
        {
            auto user = std::make_shared<Mapper::CSynchronizationItemUser>();
            user->staticObjectData.set_name(entry["user"].get<std::string>());
            if (entry.contains("sid"))
                user->userData.set_sid(entry["sid"].get<std::string>());
            item = user;
        }
        // Without the key the field stays unset, which is not the same as setting it to an empty
        // text.
        if (entry.contains("description"))
            item->staticObjectData.set_description(entry["description"].get<std::string>());
        items.push_back(item);
    }
    return items;
}

// The file is read anew on each call, so two runs never share item objects. An unreadable file
// makes the parser throw instead of giving an empty export, which a run with removal would take as
// an order to empty the root.
Mapper::SynchronizationItems DirectoryExport()
{
    std::ifstream file(std::string(BRIX_USERGROUPS_TEST_DATA) + "/directory-export.json");
    return ReadItems(nlohmann::json::parse(file)["items"]);
}

/// One staff user or group of a seeded tree, below a group named earlier.
struct CSeedEntry
{
    // True for a group, false for a user.
    bool group;
    std::string name;
    // A name and not a uuid. It is looked up among the groups stored so far, and an unknown name
    // throws.
    std::string parent;
    // Used for users; Seed does not copy it to a group.
    std::string sid;
    std::string description;
    /// Empty: a new random uuid.
    std::string uuid;
};

/// The tree every test starts from: a synchronization root "Directory"
/// below the staff root, and a group "Elsewhere" outside it.
const std::vector<CSeedEntry> kSeededTree = {
    {true, "Directory", "Staff", "", "", kDirectory}, {true, "Elsewhere", "Staff", "", "", kElsewhere},
    {true, "Sales", "Directory", "", "", ""},         {true, "Support", "Directory", "", "", ""},
    {true, "Legacy", "Directory", "", "", ""},        {false, "Ann", "Sales", "S-1", "sales", ""},
    {false, "Bob", "Sales", "S-2", "sales", ""},      {false, "Old", "Sales", "S-9", "", ""},
    {false, "Cid", "Support", "S-3", "support", ""},  {false, "Eve", "Support", "", "day shift", ""},
    {false, "Gus", "Legacy", "S-7", "", ""},          {false, "Dan", "Elsewhere", "S-4", "remote", ""},
};

// The database is shared by all tests of the suite, while the hierarchy, the change mapper and the
// mapper under test are made anew for each. A typical test runs a synchronization below
// "Directory" and then compares the expected lines with both the committed tables and the tree in
// memory, because the two must never drift apart.
class SynchronizationTest : public testing::Test
{
protected:
    // The schema and the console users are installed once. SetUp clears just the staff tables and
    // the change log, so the rights written here hold for each test.
    static void SetUpTestSuite()
    {
        s_db = new CPooledScratchDatabase("brixusergroupsync");
        otl_connect connection;
        connection.rlogon(s_db->Cs().c_str(), 0);
        Brix::Testing::InstallFromTemplate(connection);
        ConsoleUsers().Write(connection);
        connection.logoff();
    }
    // Runs after the last fixture object is destroyed, so no mapper still refers to the pool when
    // the database goes.
    static void TearDownTestSuite()
    {
        delete s_db;
        s_db = nullptr;
    }

    // Besides the framework, the table test calls this before each of its cases, so it has to
    // reset everything that a run can leave behind.
    void SetUp() override
    {
        // An empty map makes Seed store the staff root again, whose row is deleted just below.
        m_groups.clear();
        for (const char* table :
             {"tbl_staff_user", "tbl_staff_group", "tbl_staff_relations", "tbl_static_object_changes"})
            Brix::Testing::ExecuteOn(s_db->Cs(), std::string("DELETE FROM ") + table);
        Seed(kSeededTree);
        // Seeding writes to the tables and goes past this hierarchy, so it has to be told to load
        // again on its next use. Otherwise the second case of the table test would start from the
        // tree of the first.
        m_staff.RequestReload(false);
        // Reads the users in a transaction of its own, so a reload sees what is committed and
        // nothing of a run that was rolled back.
        m_staff.usersLoader = [](auto& users)
        {
            CTransaction transaction(s_db->Pool(), "CSecurityManagementMapper::UsersLoader");
            users = Brix::Testing::ReadUsers(transaction.GetConnection(), DatabaseType::MySQL);
            transaction.Commit();
        };
    }

    /// The console users and their rights on the staff tree.
    static CAccessSeed ConsoleUsers()
    {
        CAccessSeed seed;
        // Appends a single digit, so the number has to stay between 0 and 9. The security groups
        // take 1 to 3 and the permission sets 4 to 6, which keeps their uuids apart.
        const auto id = [](int n) { return U("00000000-0000-0000-0e33-00000000000" + std::to_string(n)); };
        seed.users = {{910001, U(kAdmin), "ugadmin", {}},
                      {910002, U(kReader), "ugreader", {}},
                      {910003, U(kStranger), "ugstranger", {}}};
        for (int n = 1; n <= 3; ++n)
        {
            // Gives each user a chain of their own. For n = 2, user 910002 is a member of group
            // 910012, which is assigned permission set 910022. No user shares a group or a set, so
            // a right given to one can't reach another.
            seed.securityGroups.push_back({910010 + n, id(n), "sync" + std::to_string(n)});
            seed.memberships.push_back({910010 + n, id(n), 910000 + n, seed.users[n - 1].uuid});
            seed.permissionSets.push_back({910020 + n, id(n + 3), "sync" + std::to_string(n)});
            seed.assignments.push_back({910020 + n, id(n + 3), 910010 + n, id(n)});
        }
        // The sets belong to the admin, the reader and the stranger, in that order. Each names one
        // group of the staff tree, and the last flag is false for the reader alone.
        seed.permissionSetRows = {{910021, U(kStaffRoot), true, true, true},
                                  {910022, U(kDirectory), true, true, false},
                                  {910023, U(kElsewhere), true, true, true}};
        return seed;
    }

    /// Stores the entries as the server would, in one committed work; an
    /// entry's parent is the latest entry of that name (the staff root is
    /// "Staff").
    void Seed(const std::vector<CSeedEntry>& entries)
    {
        // All entries go into one work, so either the whole tree is stored or none of it.
        CTransactionWork work(DatabaseType::MySQL, s_db->Pool(), "Seed", &m_changes, nullptr);
        // True on the first call after SetUp. A later call in a test adds to the tree that is
        // already there.
        if (m_groups.empty())
        {
            auto root = std::make_shared<CStaffUserGroup>();
            root->name = "Staff";
            StoreAt(work, *root, kStaffRoot);
            m_groups["Staff"] = root;
        }
        for (const auto& entry : entries)
        {
            // The children copy both the uuid and the id of their parent, so a parent has to be
            // stored before any entry that names it.
            const auto& parent = m_groups.at(entry.parent);
            if (entry.group)
            {
                auto group = std::make_shared<CStaffUserGroup>();
                group->name = entry.name;
                group->description = entry.description;
                group->parentUuid = parent->uuid;
                group->parentId = parent->id;
                StoreAt(work, *group, entry.uuid);
                m_groups[entry.name] = group;
            }
            else
            {
                CStaffUser user;
                user.name = entry.name;
                user.description = entry.description;
                // The SID is held twice, in the data message and in a field of its own. MemoryTree
                // reads the field and the mapper's notifications carry the message, so both get
                // the same text.
                user.data.set_sid(entry.sid);
                user.SID = entry.sid;
                user.parentUuid = parent->uuid;
                user.parentId = parent->id;
                StoreAt(work, user, entry.uuid);
            }
        }
        // Without this the work would drop everything stored above when it goes out of scope.
        work.Commit();
    }

    /// A new record under a fixed uuid, or a random one for the empty text.
    void StoreAt(CTransactionWork& work, CDatabaseRecord& record, const std::string& uuid)
    {
        // Store itself finds a uuid and an id for a new record. The guard of -1 keeps the version
        // check from ever refusing a seeded record.
        if (uuid.empty())
        {
            record.Store(work, kSystemUser, -1);
            return;
        }
        // With a uuid chosen here, the steps that Store would otherwise do have to be done first:
        // the record gets its uuid and a starting guard, and then an object id registered for that
        // uuid. Children copy this id later, so it must be set before the record is used as a
        // parent.
        record.uuid = U(uuid);
        record.guard = 0;
        m_changes.CreateObjectId(work, record.uuid, record.id);
        record.Store(work, kSystemUser, -1, true);
    }

    /// The committed tree.
    static std::vector<std::string> StoredTree()
    {
        // A new connection sees just what others have committed, so a change that a run left open
        // would not show up here.
        otl_connect connection;
        connection.rlogon(s_db->Cs().c_str(), 0);
        CTreeRows rows;
        rows.groups = Brix::Testing::ResultRows(
            connection,
            "SELECT HEX(staff_group_uuid), HEX(parent_staff_group_uuid), name FROM tbl_staff_group");
        rows.users = Brix::Testing::ResultRows(connection,
                                               "SELECT HEX(staff_user_uuid), HEX(parent_staff_group_uuid), "
                                               "name, sid, description FROM tbl_staff_user");
        connection.logoff();
        return Render(rows);
    }

    /// The tree the in-memory hierarchy holds (loaded first when marked).
    std::vector<std::string> MemoryTree()
    {
        // Held until the rows are rendered, so the tree can't change while it is read. Taking it
        // also triggers the reload that SetUp or a failed run asked for.
        CStaffUserGroupHierarchy::CUniqueModifier modifier(m_staff);
        CTreeRows rows;
        for (const auto& [uuid, group] : m_staff.groups)
            rows.groups.push_back({Hex(uuid), Hex(group->parentUuid), group->name});
        for (const auto& [uuid, user] : m_staff.members)
            rows.users.push_back(
                {Hex(uuid), Hex(user->parentUuid), user->name, user->SID, user->description});
        return Render(rows);
    }

    // Returns the rows as one text, with "|" between columns and ";" between rows, read on a
    // connection of its own.
    static std::string Committed(const std::string& sql)
    {
        otl_connect connection;
        connection.rlogon(s_db->Cs().c_str(), 0);
        const auto text = Brix::Testing::RowsText(Brix::Testing::ResultRows(connection, sql));
        connection.logoff();
        return text;
    }

    // Runs below "Directory" as the admin, without the restriction to the root, unless told
    // otherwise. Mind the order of the codes: the one for users comes before the one for groups.
    void Synchronize(const Mapper::SynchronizationItems& items, std::int32_t collision,
                     std::int32_t userExtinction, std::int32_t groupExtinction, Mapper::CreatedUsers& created,
                     const char* actingUser = kAdmin, bool restricted = false)
    {
        m_mapper.SynchronizeUserGroups(nullptr, actingUser, items, kDirectory, collision, userExtinction,
                                       groupExtinction, created, restricted);
    }

    /// The names of the created-user notifications, with their results.
    static std::vector<std::string> CreatedNames(const Mapper::CreatedUsers& created)
    {
        // Gives texts such as "Fay 1", in the order in which the mapper reported the users. The
        // tests compare that order too.
        std::vector<std::string> names;
        for (const auto& user : created)
            names.push_back(user->GetStaticObjectData().name() + " " + std::to_string(user->GetResult()));
        return names;
    }

    // Null outside the suite's run. The members below read its pool when a fixture is constructed,
    // which happens after SetUpTestSuite.
    static CPooledScratchDatabase* s_db;
    // The order of these members matters. The mapper receives pointers to the hierarchy, the
    // change mapper and the published map, so it has to be declared after them; it is then
    // constructed last and destroyed before they are.
    CStaticObjectChangesMapper m_changes;
    CStaffUserGroupHierarchy m_staff{kStaffRoot, nullptr};
    std::shared_ptr<CHierarchyMap> m_workingCopy = std::make_shared<CHierarchyMap>(nullptr, nullptr);
    std::shared_ptr<CHierarchyMap> m_published = std::make_shared<CHierarchyMap>(m_workingCopy, nullptr);
    Mapper m_mapper{DatabaseType::MySQL, s_db->Pool(), &m_staff, &m_changes, m_published.get()};
    /// The seeded groups by name.
    std::map<std::string, std::shared_ptr<CStaffUserGroup>> m_groups;
};

CPooledScratchDatabase* SynchronizationTest::s_db = nullptr;

// Checks the starting point of the other tests. If this one fails, look at the seeding or the
// loading before looking at the synchronization.
TEST_F(SynchronizationTest, TheSeededTreeLoads)
{
    const std::vector<std::string> seeded = {"Staff",
                                             "Staff/Directory",
                                             "Staff/Directory/Legacy",
                                             "Staff/Directory/Legacy/Gus S-7",
                                             "Staff/Directory/Sales",
                                             "Staff/Directory/Sales/Ann S-1 sales",
                                             "Staff/Directory/Sales/Bob S-2 sales",
                                             "Staff/Directory/Sales/Old S-9",
                                             "Staff/Directory/Support",
                                             "Staff/Directory/Support/Cid S-3 support",
                                             "Staff/Directory/Support/Eve day shift",
                                             "Staff/Elsewhere",
                                             "Staff/Elsewhere/Dan S-4 remote"};
    EXPECT_EQ(StoredTree(), seeded);
    EXPECT_EQ(MemoryTree(), seeded);
}

// One row of the table test: the arguments of a run and the state it must leave. The tree is
// expected in the tables and in memory alike.
struct SyncCase
{
    const char* name;
    // Passes no items at all instead of the directory export.
    bool emptySource;
    std::int32_t collision;
    std::int32_t userExtinction;
    std::int32_t groupExtinction;
    bool restricted;
    std::vector<std::string> tree;
    std::vector<std::string> created;
};

// Shows how users are matched. Ann becomes Anna under overwrite because both carry S-1; the record
// is changed in place, so she isn't reported as created. Eve has no SID, so overwriting replaces
// her, and she is reported as created even when vanished users are kept. Dan, seeded under
// "Elsewhere" with S-4, is moved into Support when the whole tree is searched; restricted to the
// root, he is created there and the other Dan stays.
TEST_F(SynchronizationTest, TheDirectoryExportGivesTheExpectedTreeUnderEachHandling)
{
    // "1" is USER_ADDED. The source's "sales" reuses the seeded "Sales".
    const std::vector<SyncCase> cases = {
        {"skip everything: only new users and groups arrive; known SIDs stay where they are",
         false,
         kSkip,
         kKeep,
         kKeep,
         false,
         {"Staff", "Staff/Directory", "Staff/Directory/Legacy", "Staff/Directory/Legacy/Gus S-7",
          "Staff/Directory/New Team", "Staff/Directory/New Team/Hal S-6", "Staff/Directory/Sales",
          "Staff/Directory/Sales/Ann S-1 sales", "Staff/Directory/Sales/Bob S-2 sales",
          "Staff/Directory/Sales/Old S-9", "Staff/Directory/Support",
          "Staff/Directory/Support/Cid S-3 support", "Staff/Directory/Support/Eve day shift",
          "Staff/Directory/Support/Fay S-5 new", "Staff/Elsewhere", "Staff/Elsewhere/Dan S-4 remote"},
         {"Fay 1", "Hal 1"}},
        {"overwrite and remove: renamed, moved and overwritten users, the vanished ones gone",
         false,
         kOverwrite,
         kRemove,
         kRemove,
         false,
         {"Staff", "Staff/Directory", "Staff/Directory/New Team", "Staff/Directory/New Team/Hal S-6",
          "Staff/Directory/Sales", "Staff/Directory/Sales/Anna S-1 sales lead", "Staff/Directory/Support",
          "Staff/Directory/Support/Bob S-2 moved", "Staff/Directory/Support/Cid S-3 support",
          "Staff/Directory/Support/Dan S-4 remote", "Staff/Directory/Support/Eve night shift",
          "Staff/Directory/Support/Fay S-5 new", "Staff/Elsewhere"},
         {"Eve 1", "Fay 1", "Hal 1"}},
        {"skip with user removal: a user known by SID under another name is removed, groups stay",
         false,
         kSkip,
         kRemove,
         kKeep,
         false,
         {"Staff", "Staff/Directory", "Staff/Directory/Legacy", "Staff/Directory/New Team",
          "Staff/Directory/New Team/Hal S-6", "Staff/Directory/Sales", "Staff/Directory/Sales/Bob S-2 sales",
          "Staff/Directory/Support", "Staff/Directory/Support/Cid S-3 support",
          "Staff/Directory/Support/Eve day shift", "Staff/Directory/Support/Fay S-5 new", "Staff/Elsewhere",
          "Staff/Elsewhere/Dan S-4 remote"},
         {"Fay 1", "Hal 1"}},
        {"overwrite with group removal only: a vanished group goes with its users, a vanished user stays",
         false,
         kOverwrite,
         kKeep,
         kRemove,
         false,
         {"Staff", "Staff/Directory", "Staff/Directory/New Team", "Staff/Directory/New Team/Hal S-6",
          "Staff/Directory/Sales", "Staff/Directory/Sales/Anna S-1 sales lead",
          "Staff/Directory/Sales/Old S-9", "Staff/Directory/Support", "Staff/Directory/Support/Bob S-2 moved",
          "Staff/Directory/Support/Cid S-3 support", "Staff/Directory/Support/Dan S-4 remote",
          "Staff/Directory/Support/Eve night shift", "Staff/Directory/Support/Fay S-5 new",
          "Staff/Elsewhere"},
         {"Eve 1", "Fay 1", "Hal 1"}},
        {"restricted to the root: a SID outside it is not matched, so the user is created",
         false,
         kOverwrite,
         kRemove,
         kRemove,
         true,
         {"Staff", "Staff/Directory", "Staff/Directory/New Team", "Staff/Directory/New Team/Hal S-6",
          "Staff/Directory/Sales", "Staff/Directory/Sales/Anna S-1 sales lead", "Staff/Directory/Support",
          "Staff/Directory/Support/Bob S-2 moved", "Staff/Directory/Support/Cid S-3 support",
          "Staff/Directory/Support/Dan S-4 remote", "Staff/Directory/Support/Eve night shift",
          "Staff/Directory/Support/Fay S-5 new", "Staff/Elsewhere", "Staff/Elsewhere/Dan S-4 remote"},
         {"Dan 1", "Eve 1", "Fay 1", "Hal 1"}},
        {"an empty source with removal empties the root, which stays",
         true,
         kSkip,
         kRemove,
         kRemove,
         false,
         {"Staff", "Staff/Directory", "Staff/Elsewhere", "Staff/Elsewhere/Dan S-4 remote"},
         {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The previous case has changed both the tables and the tree in memory, so each case
        // restores the seeded state for itself.
        SetUp();
        Mapper::CreatedUsers created;
        Synchronize(c.emptySource ? Mapper::SynchronizationItems{} : DirectoryExport(), c.collision,
                    c.userExtinction, c.groupExtinction, created, kAdmin, c.restricted);
        EXPECT_THAT(StoredTree(), ElementsAreArray(c.tree));
        // Also makes sure that the hierarchy is loaded, which the lookups below need because they
        // read its members directly.
        EXPECT_THAT(MemoryTree(), ElementsAreArray(c.tree));
        EXPECT_THAT(CreatedNames(created), ElementsAreArray(c.created));
        // Each notification names the stored user with the guard of its change.
        for (const auto& user : created)
        {
            const auto& identification = user->GetStaticObjectIdentification();
            const auto stored = m_staff.members.find(U(identification.uuid().uuid()));
            // Leaves the test when the user isn't found, since the lines below use the iterator. A
            // guard that differs from the stored one would make the receiver's next change of that
            // user fail as a conflict.
            ASSERT_NE(stored, m_staff.members.end());
            EXPECT_EQ(identification.versionguard(), stored->second->guard);
            EXPECT_EQ(user->GetUserData().sid(), stored->second->SID);
        }
    }
}

// With no items and removal for both kinds, everything below "Directory" goes. The expected text
// has six deletions of type 110, the users, and three of type 111, the groups. "Directory" itself
// is not counted, and neither is Dan, who sits outside it.
TEST_F(SynchronizationTest, RemovedUsersAndGroupsAreLoggedAsDeleted)
{
    Mapper::CreatedUsers created;
    Synchronize({}, kSkip, kRemove, kRemove, created);
    // Ann, Bob, Old, Cid, Eve and Gus; Sales, Support and Legacy.
    EXPECT_EQ(Committed("SELECT object_type, COUNT(*) FROM tbl_static_object_changes WHERE operation = 10 "
                        "GROUP BY object_type ORDER BY object_type"),
              "110|6;111|3");
}

TEST_F(SynchronizationTest, ASecondRunWithSkipChangesNothing)
{
    Mapper::CreatedUsers first;
    Synchronize(DirectoryExport(), kSkip, kKeep, kKeep, first);
    // Taken after the first run, which still adds the new users and groups of the export. From
    // here on the source has nothing new to offer.
    const auto tree = StoredTree();
    const auto changes = Committed("SELECT COUNT(*) FROM tbl_static_object_changes");

    Mapper::CreatedUsers second;
    Synchronize(DirectoryExport(), kSkip, kKeep, kKeep, second);
    EXPECT_TRUE(second.empty());
    EXPECT_EQ(StoredTree(), tree);
    // The tree alone would not reveal a record written again with the same values. An unchanged
    // number of log rows shows that the second run registered no change either.
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_static_object_changes"), changes);
}

// The cases also fix the order of the checks. Three bad codes at once give the collision message,
// and a bad user code together with a bad group code gives the one for groups.
TEST_F(SynchronizationTest, UnknownHandlingCodesAreRefusedBeforeAnyChange)
{
    struct Case
    {
        std::int32_t collision;
        std::int32_t userExtinction;
        std::int32_t groupExtinction;
        const char* message;
    };
    // Collision first, then the groups' extinction, then the users'.
    const std::vector<Case> cases = {
        {0, 0, 0, "SynchronizeUserGrous: unknown colision handling"},
        {3, kRemove, kRemove, "SynchronizeUserGrous: unknown colision handling"},
        {kSkip, 0, 3, "SynchronizeUserGrous: unknown group extinction handling"},
        {kOverwrite, 3, kKeep, "SynchronizeUserGrous: unknown user extinction handling"},
    };
    const auto seeded = StoredTree();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        Mapper::CreatedUsers created;
        // Caught by hand to compare the full text, which has to match letter for letter, its
        // spelling included.
        try
        {
            Synchronize(DirectoryExport(), c.collision, c.userExtinction, c.groupExtinction, created);
            ADD_FAILURE() << "no exception";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), c.message);
        }
        EXPECT_TRUE(created.empty());
    }
    // One comparison after the loop covers all cases, because a change made by any of them would
    // still be there.
    EXPECT_EQ(StoredTree(), seeded);
}

TEST_F(SynchronizationTest, WithoutReadAndWriteOnTheRootNothingIsStored)
{
    const auto seeded = StoredTree();
    // The reader lacks the right to write on the root, and the stranger's rights name another
    // group altogether. Both must be refused, even though the source and the codes are valid.
    for (const char* user : {kReader, kStranger})
    {
        SCOPED_TRACE(user);
        Mapper::CreatedUsers created;
        EXPECT_THROW(Synchronize(DirectoryExport(), kOverwrite, kRemove, kRemove, created, user),
                     Brix::Common::Security::CSecurityException);
        EXPECT_TRUE(created.empty());
        EXPECT_EQ(StoredTree(), seeded);
        // The tree in memory has to be unharmed too, or later calls would work on changes that
        // were never stored.
        EXPECT_EQ(MemoryTree(), seeded);
    }
}

TEST_F(SynchronizationTest, AmongUsersOfOneSidTheSmallestUuidIsMatched)
{
    // Three users share a SID; the one with the smallest uuid text is seeded
    // in the middle, so neither the seeding order nor a hash order picks it
    // by chance.
    Seed({{true, "T1", "Elsewhere", "", "", ""},
          {true, "T2", "Elsewhere", "", "", ""},
          {true, "T3", "Elsewhere", "", "", ""},
          {false, "Tie", "T1", "S-T", "", "00000000-0000-0000-0e34-000000000003"},
          {false, "Tie", "T2", "S-T", "", "00000000-0000-0000-0e34-000000000001"},
          {false, "Tie", "T3", "S-T", "", "00000000-0000-0000-0e34-000000000002"}});
    // The item stands at the top level of the source, so the matched user belongs directly in
    // "Directory". It carries the shared SID, and nothing else in it points to one of the three.
    auto tie = std::make_shared<Mapper::CSynchronizationItemUser>();
    tie->staticObjectData.set_name("Tie");
    tie->userData.set_sid("S-T");
    Mapper::CreatedUsers created;
    Synchronize({tie}, kOverwrite, kKeep, kKeep, created);

    // A match by SID moves an existing user. The one ending in 1, seeded under T2, must therefore
    // vanish there and appear in "Directory", while the other two stay where they are.
    EXPECT_TRUE(created.empty());
    const auto tree = StoredTree();
    EXPECT_THAT(tree, testing::Contains("Staff/Directory/Tie S-T"));
    EXPECT_THAT(tree, testing::Contains("Staff/Elsewhere/T1/Tie S-T"));
    EXPECT_THAT(tree, testing::Contains("Staff/Elsewhere/T3/Tie S-T"));
    EXPECT_THAT(tree, testing::Not(testing::Contains("Staff/Elsewhere/T2/Tie S-T")));
}

TEST_F(SynchronizationTest, AFailedRunStoresNothingReportsNothingAndReloadsTheTree)
{
    // The matched user (the smaller uuid, outside the root) cannot move into
    // Support, which holds another user of its SID.
    Seed({{false, "Twin", "Elsewhere", "S-T", "", "00000000-0000-0000-0e34-000000000001"},
          {false, "Twin", "Support", "S-T", "", "00000000-0000-0000-0e34-000000000002"}});
    // Taken after the two extra users are stored, so they are part of the state that the failed
    // run must leave.
    const auto seeded = StoredTree();
    auto support = std::make_shared<Mapper::CSynchronizationItemGroup>();
    support->staticObjectData.set_name("Support");
    auto fay = std::make_shared<Mapper::CSynchronizationItemUser>();
    fay->staticObjectData.set_name("Fay");
    auto twin = std::make_shared<Mapper::CSynchronizationItemUser>();
    twin->staticObjectData.set_name("Twin");
    twin->userData.set_sid("S-T");
    // Fay has to come first: she is created before Twin fails, which gives the rollback something
    // to undo.
    support->children = {fay, twin};

    Mapper::CreatedUsers created;
    try
    {
        Synchronize({support}, kOverwrite, kKeep, kKeep, created);
        ADD_FAILURE() << "no exception";
    }
    catch (const Brix::Common::Module::CLocalizedException& error)
    {
        // The failure must be the refused move and not some other error, since the checks below
        // would pass for those as well.
        EXPECT_STREQ(error.what(), "ModifyUser: user with same SID already exists");
    }
    // Fay was created in the attempt, which rolled back.
    EXPECT_TRUE(created.empty());
    EXPECT_EQ(StoredTree(), seeded);
    // Fay had been added during the attempt, so the tree matches again just when it is reloaded
    // from the tables.
    EXPECT_EQ(MemoryTree(), seeded);
}

TEST_F(SynchronizationTest, ARunRepeatedAfterADeadlockReportsEachCreatedUserOnce)
{
    // A second connection, heavier than the run's work so that the run is
    // the deadlock's victim, holds Dan's row; once the run has waited a
    // second for it, after creating Fay, the connection asks for Fay's row.
    // The repeated attempt finds the row free.
    Brix::Testing::ExecuteOn(s_db->Cs(),
                             "CREATE TABLE IF NOT EXISTS ug_sync_weight (id INT PRIMARY KEY, v INT)");
    // The table outlives the test in the shared database. Emptying it lets a repeated test insert
    // the same ids again.
    Brix::Testing::ExecuteOn(s_db->Cs(), "DELETE FROM ug_sync_weight");
    // Builds one statement with 200 rows, ids 0 to 199. The engine tends to give up the
    // transaction that changed fewer rows, and a run that stores two users stays far below this
    // number.
    std::string rows = "INSERT INTO ug_sync_weight VALUES (0, 0)";
    for (int id = 1; id < 200; ++id)
        rows += ", (" + std::to_string(id) + ", 0)";
    Brix::Testing::ExecuteOn(s_db->Cs(), rows);
    otl_connect blocker;
    // Auto-commit is off, so the updates below stay open and keep their row locks until the
    // rollback in the second thread.
    blocker.rlogon(s_db->Cs().c_str(), 0);
    blocker.direct_exec("UPDATE ug_sync_weight SET v = v + 1");
    // By the primary key, so that only Dan's row is locked and Fay's insert
    // passes.
    const std::string danUuid =
        Committed("SELECT HEX(staff_user_uuid) FROM tbl_staff_user WHERE name = 'Dan'");
    blocker.direct_exec(
        ("UPDATE tbl_staff_user SET description = 'held' WHERE staff_user_uuid = UNHEX('" + danUuid + "')")
            .c_str());
    // Synchronize blocks this thread, so the other half of the deadlock has to come from a second
    // one. The blocker connection changes hands here: this thread doesn't touch it again until the
    // second has finished.
    auto closer = std::async(
        std::launch::async,
        [&]
        {
            otl_connect monitor;
            monitor.rlogon(s_db->Cs().c_str(), 0);
            // Polls until one write to the user table has been running for a second, the sign that
            // the run is stuck on Dan's row. Asking for Fay's row any earlier could come before
            // her insert, and then no deadlock would arise.
            while (Brix::Testing::RowsText(Brix::Testing::ResultRows(
                       monitor,
                       "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = DATABASE() AND "
                       "INFO LIKE 'REPLACE INTO tbl_staff_user%' AND TIME >= 1")) != "1")
            {
            }
            monitor.logoff();
            // Reads the whole table with locks and so runs into Fay's uncommitted row. Now each
            // side waits for the other; the engine rolls back the run, and this query returns.
            Brix::Testing::ResultRows(blocker, "SELECT COUNT(*) FROM tbl_staff_user FOR UPDATE");
            // Frees Dan's row for the repeated attempt and discards the "held" description, so
            // that no trace of the blocker is left in the tree.
            blocker.rollback();
        });

    auto support = std::make_shared<Mapper::CSynchronizationItemGroup>();
    support->staticObjectData.set_name("Support");
    auto fay = std::make_shared<Mapper::CSynchronizationItemUser>();
    fay->staticObjectData.set_name("Fay");
    fay->userData.set_sid("S-5");
    auto dan = std::make_shared<Mapper::CSynchronizationItemUser>();
    dan->staticObjectData.set_name("Dan");
    dan->staticObjectData.set_description("remote");
    dan->userData.set_sid("S-4");
    // The order is part of the setup: Fay must already be inserted and locked when the run reaches
    // Dan.
    support->children = {fay, dan};

    int waits = 0;
    // Replaces the pause before a retry with a counter, so the test doesn't wait and can tell how
    // often the transaction was repeated.
    Brix::Database::Common::DAL::OdbcOtl::SetTransactionRetryWait([&] { ++waits; });
    testing::internal::CaptureStdout();
    Mapper::CreatedUsers created;
    // An exception is recorded but not let through, because the steps below still have to give
    // back the output, reset the wait and join the thread.
    try
    {
        Synchronize({support}, kOverwrite, kKeep, kKeep, created);
    }
    catch (const std::exception& error)
    {
        ADD_FAILURE() << error.what();
    }
    const std::string out = testing::internal::GetCapturedStdout();
    // The hook refers to a local variable and would outlive it, so it is removed before the test
    // returns.
    Brix::Database::Common::DAL::OdbcOtl::SetTransactionRetryWait({});
    // Waits for the thread and passes on an exception from it. The blocker may be logged off only
    // afterwards, since the thread uses it up to its rollback.
    closer.get();
    blocker.logoff();

    EXPECT_EQ(waits, 1);
    EXPECT_EQ(out, "Retrying deadlocked transaction ...\n");
    // Both attempts create Fay, so a list that isn't cleared between them would name her twice.
    EXPECT_THAT(CreatedNames(created), ElementsAre("Fay 1"));
    const auto tree = StoredTree();
    // The tree is checked for duplicates as well, since the list of notifications says nothing
    // about the rows.
    EXPECT_EQ(std::count(tree.begin(), tree.end(), "Staff/Directory/Support/Fay S-5"), 1);
    EXPECT_THAT(tree, testing::Contains("Staff/Directory/Support/Dan S-4 remote"));
    EXPECT_EQ(MemoryTree(), tree);
}

}  // namespace
