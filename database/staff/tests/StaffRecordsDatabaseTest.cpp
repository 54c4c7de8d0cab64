/*
 * Checks how staff users, groups and user-to-device relations are written to and read from a MySQL
 * database. Each test gets a freshly installed schema and one transaction, whose connection serves
 * both the record classes and the raw SQL that inspects their rows. Small factories derive ids and
 * uuids from a number, so expected values can be worked out by hand. Bulk loads need a change-log
 * entry for the objects they return; Seed and Guard write it directly, while Store on a record
 * makes its own.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/staff/StaffUser.h"
#include "database/staff/StaffUserGroup.h"
#include "database/staff/StaffUserToDeviceRelation.h"
#include "database/testing/InstalledTemplate.h"
#include "database/testing/ResultRows.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

using Relations = CStaffUserToDeviceRelation::Relations;
using ::testing::ThrowsMessage;

// The uuid whose first byte tells the kind of object and whose last bytes
// hold the number.
boost::uuids::uuid U(int kind, int number)
{
    // The braces zero all 16 bytes, so those between the kind and the number stay 0.
    boost::uuids::uuid uuid{};
    uuid.data[0] = static_cast<std::uint8_t>(kind);
    // Writes the number with its lowest byte last: 300 is 0x012C, so byte 14 becomes 0x01 and byte
    // 15 becomes 0x2C.
    for (int i = 0; i < 4; ++i)
        uuid.data[15 - i] = static_cast<std::uint8_t>((number >> (8 * i)) & 0xFF);
    return uuid;
}
boost::uuids::uuid UserUuid(int number)
{
    return U(0x10, number);
}
boost::uuids::uuid GroupUuid(int number)
{
    return U(0x11, number);
}
boost::uuids::uuid RelationUuid(int number)
{
    return U(0x12, number);
}
boost::uuids::uuid ComputerUuid(int number)
{
    return U(0x0B, number);
}

// The uuid as a MySQL literal of its 16 bytes.
std::string Sql(const boost::uuids::uuid& uuid)
{
    std::string hex;
    for (const auto byte : uuid)
    {
        // Room for two digits and the terminator. The zero padding matters, since 16 bytes must
        // give exactly 32 digits for Hex to cut out.
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", byte);
        hex += digits;
    }
    return "UNHEX('" + hex + "')";
}

// The uuid in the upper-case hexadecimal form in which result rows show it.
std::string Hex(const boost::uuids::uuid& uuid)
{
    // Skips the 7 characters of UNHEX(' and takes the 32 digits after them.
    return Sql(uuid).substr(7, 32);
}

std::shared_ptr<CStaffUser> User(int number, const boost::uuids::uuid& parent, const std::string& name)
{
    auto user = std::make_shared<CStaffUser>();
    // User 1 gets id 1001, while group 1 gets 501 and relation 1 gets 2001, so an id tells which
    // factory made it.
    user->id = 1000 + number;
    user->uuid = UserUuid(number);
    // A fixed value that does not follow from the parent uuid; the parent needs no row of its own.
    user->parentId = 7;
    user->parentUuid = parent;
    user->name = name;
    user->description = "Description of " + name;
    user->data.set_sid("S-1-5-21-" + std::to_string(number));
    user->data.set_mail(name + "@example.org");
    return user;
}

std::shared_ptr<CStaffUserGroup> Group(int number, const boost::uuids::uuid& parent, const std::string& name)
{
    auto group = std::make_shared<CStaffUserGroup>();
    group->id = 500 + number;
    group->uuid = GroupUuid(number);
    group->parentId = 3;
    group->parentUuid = parent;
    group->name = name;
    group->description = "Group " + name;
    group->data.set_sid("S-1-5-32-" + std::to_string(number));
    return group;
}

std::shared_ptr<CStaffUserToDeviceRelation> Relation(int number, int user, int computer)
{
    auto relation = std::make_shared<CStaffUserToDeviceRelation>();
    relation->id = 2000 + number;
    relation->uuid = RelationUuid(number);
    // The user's uuid and id follow the same rule as in User: user 4 gives UserUuid(4) and 1004. A
    // computer's id is its plain number, so 40 stays 40.
    relation->userUuid = UserUuid(user);
    relation->userId = 1000 + user;
    relation->computerUuid = ComputerUuid(computer);
    relation->computerId = computer;
    return relation;
}

// One installed database per test with a pool of one connection: the work of
// a test and the rows it reads share one session, and nothing is committed.
class StaffRecordsDatabaseTest : public ::testing::Test
{
protected:
    StaffRecordsDatabaseTest() : m_database("staffrecords", Brix::Testing::SingleConnection())
    {
        // The schema is installed over a separate connection that is closed again before the work
        // is created on the pool.
        otl_connect connection;
        connection.rlogon(m_database.Cs().c_str(), 0);
        Brix::Testing::InstallFromTemplate(connection);
        connection.logoff();
        m_work = std::make_unique<CTransactionWork>(DatabaseType::MySQL, m_database.Pool(),
                                                    "StaffRecordsTest", &m_changes, nullptr);
    }

    CTransactionWork& Work() { return *m_work; }
    // Runs on the connection of the work, so it sees rows that the records have stored but nobody
    // has committed.
    void Exec(const std::string& sql) { Work().GetConnection().direct_exec(sql.c_str()); }
    std::string Rows(const std::string& sql)
    {
        return Brix::Testing::RowsText(Brix::Testing::ResultRows(Work().GetConnection(), sql));
    }
    // The status values belong to the session, so they cover the calls under test only because
    // Rows uses the same connection. Each reading is itself a statement, which callers have to
    // allow for.
    long long Counter(const std::string& name)
    {
        return std::stoll(
            Rows("SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS WHERE VARIABLE_NAME = '" +
                 name + "'"));
    }

    /// The change-log entry of an object: its guard and version.
    void Guard(const boost::uuids::uuid& uuid, int objectType, long long guard, int version)
    {
        // A loaded record takes its guard from transaction_id, so the guard is written to that
        // column.
        Exec(
            "INSERT INTO tbl_static_object_changes (object_uuid, transaction_id, object_version, "
            "object_type) "
            "VALUES (" +
            Sql(uuid) + ", " + std::to_string(guard) + ", " + std::to_string(version) + ", " +
            std::to_string(objectType) + ")");
    }
    /// Stores the record's row and gives it a change-log entry whose guard
    /// is 100 plus its id and whose version is 2.
    void Seed(CDatabaseRecord& record)
    {
        // StoreRow writes the table row without a change-log entry, which is why Guard has to
        // follow. User 1 with id 1001 ends up with guard 1101, group 1 with 601 and relation 1
        // with 2101.
        record.StoreRow(Work());
        Guard(record.uuid, record.objectType, 100 + record.id, 2);
    }

    Brix::Testing::CPooledScratchDatabase m_database;
    CStaticObjectChangesMapper m_changes;
    // Declared last and so destroyed first, before the pool and the change mapper that it was
    // given.
    std::unique_ptr<CTransactionWork> m_work;
};

TEST_F(StaffRecordsDatabaseTest, UserRoundTripsWithItsDataAndContactColumns)
{
    CStaffUser user = *User(1, GroupUuid(1), "Ann");
    // StoreRow and LoadRow handle a removed user like any other and keep the flag, whereas LoadAll
    // leaves such rows out.
    user.removed = true;
    auto& data = user.data;
    data.set_displayname("Ann Display");
    data.set_phonenumber("+1 555 0100");
    data.set_officenamelocation("Room 4");
    data.set_jobtitle("Engineer");
    data.set_teamname("Platform");
    data.mutable_wifilist()->add_wifi()->set_name("office");
    user.StoreRow(Work());
    // GetSid does not read the data message. It stays empty on a freshly built user, even with a
    // sid in the data, until the row is stored or loaded.
    EXPECT_EQ(user.GetSid(), "S-1-5-21-1");

    // The display name is kept only inside the data message.
    EXPECT_EQ(
        Rows("SELECT staff_user_id, parent_staff_group_id, HEX(parent_staff_group_uuid), removed, name, "
             "description, phone, sid, office_name_location, mail, job_title, team_name FROM tbl_staff_user"),
        "1001|7|" + Hex(GroupUuid(1)) +
            "|1|Ann|Description of Ann|+1 555 0100|S-1-5-21-1|Room 4|Ann@example.org|Engineer|Platform");
    // CONCAT_WS skips null columns, whereas CONCAT would turn the whole text null and so hide a
    // match in another column.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tbl_staff_user WHERE CONCAT_WS('|', name, description, phone, sid, "
                   "office_name_location, mail, job_title, team_name) LIKE '%Display%'"),
              "0");

    // Starts from an empty record, so the values checked below must have come from the row.
    CStaffUser loaded;
    ASSERT_TRUE(loaded.LoadRow(Work(), user.uuid));
    EXPECT_EQ(loaded.id, 1001);
    EXPECT_EQ(loaded.uuid, user.uuid);
    EXPECT_EQ(loaded.parentId, 7);
    EXPECT_EQ(loaded.parentUuid, GroupUuid(1));
    EXPECT_TRUE(loaded.removed);
    EXPECT_EQ(loaded.name, "Ann");
    EXPECT_EQ(loaded.description, "Description of Ann");
    // Comparing the serialized bytes also covers parts of the message that the column query above
    // does not show, such as the wifi list.
    EXPECT_EQ(loaded.data.SerializeAsString(), data.SerializeAsString());
    EXPECT_EQ(loaded.data.displayname(), "Ann Display");
    EXPECT_EQ(loaded.GetSid(), "S-1-5-21-1");
    // Guards come from the change log, not from the row.
    EXPECT_EQ(loaded.guard, -1);

    // A second store of the uuid replaces the row.
    loaded.name = "Anna";
    loaded.data.set_sid("S-1-5-21-99");
    loaded.StoreRow(Work());
    EXPECT_EQ(loaded.GetSid(), "S-1-5-21-99");
    EXPECT_EQ(Rows("SELECT name, sid FROM tbl_staff_user"), "Anna|S-1-5-21-99");
}

TEST_F(StaffRecordsDatabaseTest, GroupAndRelationRoundTrip)
{
    CStaffUserGroup group = *Group(1, GroupUuid(9), "Sales");
    // Group 9, the parent, has no row, and the child is stored all the same.
    group.StoreRow(Work());
    EXPECT_EQ(
        Rows("SELECT staff_group_id, HEX(parent_staff_group_uuid), parent_staff_group_id, removed, name, "
             "description, sid FROM tbl_staff_group"),
        "501|" + Hex(GroupUuid(9)) + "|3|0|Sales|Group Sales|S-1-5-32-1");
    CStaffUserGroup loadedGroup;
    ASSERT_TRUE(loadedGroup.LoadRow(Work(), group.uuid));
    EXPECT_EQ(loadedGroup.id, 501);
    EXPECT_EQ(loadedGroup.parentUuid, GroupUuid(9));
    EXPECT_EQ(loadedGroup.parentId, 3);
    EXPECT_EQ(loadedGroup.name, "Sales");
    EXPECT_EQ(loadedGroup.description, "Group Sales");
    EXPECT_EQ(loadedGroup.data.sid(), "S-1-5-32-1");

    CStaffUserToDeviceRelation relation = *Relation(1, 4, 40);
    relation.removed = true;
    relation.StoreRow(Work());
    CStaffUserToDeviceRelation loadedRelation;
    ASSERT_TRUE(loadedRelation.LoadRow(Work(), relation.uuid));
    EXPECT_EQ(loadedRelation.id, 2001);
    EXPECT_EQ(loadedRelation.uuid, RelationUuid(1));
    EXPECT_TRUE(loadedRelation.removed);
    EXPECT_EQ(loadedRelation.userUuid, UserUuid(4));
    EXPECT_EQ(loadedRelation.userId, 1004);
    EXPECT_EQ(loadedRelation.computerUuid, ComputerUuid(40));
    EXPECT_EQ(loadedRelation.computerId, 40);
}

TEST_F(StaffRecordsDatabaseTest, StoredThroughTheRecordBaseAndDeletedWhenStoredRemoved)
{
    const std::string systemUser = "00000000-0000-0000-7002-000000000001";
    // The cases hold base pointers, so one loop runs the same steps for the three types. Load
    // fills the object it is called on, hence an empty record of the matching type beside each one
    // stored.
    const struct
    {
        const char* table;
        std::shared_ptr<CDatabaseRecord> record;
        std::shared_ptr<CDatabaseRecord> loaded;
    } cases[] = {
        {"tbl_staff_user", User(1, GroupUuid(1), "Ann"), std::make_shared<CStaffUser>()},
        {"tbl_staff_group", Group(1, GroupUuid(9), "Sales"), std::make_shared<CStaffUserGroup>()},
        {"tbl_staff_relations", Relation(1, 1, 40), std::make_shared<CStaffUserToDeviceRelation>()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.table);
        // A new record: a random uuid and an object id of the change log.
        c.record->uuid = {};
        c.record->id = -1;
        // The last argument is the guard: -1 for a record that has none yet, and for the second
        // Store below the one that Load has just read.
        c.record->Store(Work(), systemUser, -1);
        ASSERT_FALSE(c.record->uuid.is_nil());
        EXPECT_GT(c.record->id, 0);
        EXPECT_EQ(c.record->objectVersion, 1);

        ASSERT_TRUE(c.loaded->Load(Work(), c.record->uuid));
        EXPECT_EQ(c.loaded->id, c.record->id);
        EXPECT_EQ(c.loaded->guard, c.record->guard);
        EXPECT_EQ(c.loaded->objectVersion, 1);
        EXPECT_EQ(c.loaded->GetObjectData()->SerializeAsString(),
                  c.record->GetObjectData()->SerializeAsString());

        // Store on a removed record deletes the table row, unlike StoreRow, which keeps it with
        // the flag set. The change log keeps its entry, now at version 2.
        c.loaded->removed = true;
        c.loaded->Store(Work(), systemUser, c.loaded->guard);
        EXPECT_EQ(Rows(std::string("SELECT COUNT(*) FROM ") + c.table), "0");
        EXPECT_EQ(
            Rows("SELECT operation, object_version FROM tbl_static_object_changes WHERE object_uuid = " +
                 Sql(c.record->uuid)),
            "10|2");
    }
}

TEST_F(StaffRecordsDatabaseTest, LoadOfAnUnknownUuidLeavesTheRecordAsItWas)
{
    // The tables hold other rows, so the loads below miss because of the uuid and not because
    // there is nothing to find.
    Seed(*User(1, GroupUuid(1), "Ann"));
    Seed(*Group(1, GroupUuid(9), "Sales"));
    Seed(*Relation(1, 1, 40));

    CStaffUser user = *User(2, GroupUuid(2), "Bob");
    EXPECT_FALSE(user.LoadRow(Work(), UserUuid(3)));
    EXPECT_EQ(user.name, "Bob");
    EXPECT_EQ(user.id, 1002);
    // The sid set in the data by User does not show here, since nothing was stored or loaded.
    EXPECT_EQ(user.GetSid(), "");
    CStaffUserGroup group = *Group(2, GroupUuid(9), "Support");
    EXPECT_FALSE(group.LoadRow(Work(), GroupUuid(3)));
    EXPECT_EQ(group.name, "Support");
    CStaffUserToDeviceRelation relation = *Relation(2, 2, 41);
    EXPECT_FALSE(relation.LoadRow(Work(), RelationUuid(3)));
    EXPECT_EQ(relation.computerId, 41);
}

TEST_F(StaffRecordsDatabaseTest, LoadAllReturnsLiveRecordsWithTheirGuards)
{
    std::vector<std::shared_ptr<CStaffUser>> users;
    std::vector<std::shared_ptr<CStaffUserGroup>> groups;
    // Empty tables are no error and leave the vectors empty.
    CStaffUser::LoadAll(Work(), users);
    CStaffUserGroup::LoadAll(Work(), groups);
    EXPECT_TRUE(users.empty());
    EXPECT_TRUE(groups.empty());

    const auto unguardedParent = boost::uuids::string_generator()(CStaffUser::kUnguardedParentUuid);
    auto ann = User(1, GroupUuid(1), "Ann");
    ann->data.set_displayname("Ann Display");
    Seed(*ann);
    auto removed = User(2, GroupUuid(1), "Removed");
    removed->removed = true;
    // Seeded with a guard like the others, so it is missing from the result because of its flag
    // and not for want of an entry.
    Seed(*removed);
    // Users under the unguarded parent are skipped before their guard is
    // looked up: this one has none.
    User(3, unguardedParent, "Unguarded")->StoreRow(Work());
    Seed(*User(4, GroupUuid(2), "Dan"));
    Seed(*Group(1, GroupUuid(9), "Sales"));
    auto removedGroup = Group(2, GroupUuid(9), "Gone");
    removedGroup->removed = true;
    Seed(*removedGroup);
    Seed(*Group(3, GroupUuid(1), "Support"));

    CStaffUser::LoadAll(Work(), users);
    ASSERT_EQ(users.size(), 2u);
    // The test does not rely on the order in which LoadAll returns rows, so it sorts by id before
    // using indexes.
    std::sort(users.begin(), users.end(), [](const auto& a, const auto& b) { return a->id < b->id; });
    EXPECT_EQ(users[0]->name, "Ann");
    // Seed gives 100 plus the id: 1101 for Ann here and 1104 for Dan below.
    EXPECT_EQ(users[0]->guard, 1101);
    EXPECT_EQ(users[0]->objectVersion, 2);
    EXPECT_EQ(users[0]->data.displayname(), "Ann Display");
    EXPECT_EQ(users[0]->GetSid(), "S-1-5-21-1");
    EXPECT_EQ(users[1]->name, "Dan");
    EXPECT_EQ(users[1]->guard, 1104);

    CStaffUserGroup::LoadAll(Work(), groups);
    // Groups 1 and 3 remain, as group 2 was stored as removed.
    ASSERT_EQ(groups.size(), 2u);
    std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a->id < b->id; });
    EXPECT_EQ(groups[0]->name, "Sales");
    EXPECT_EQ(groups[0]->guard, 601);
    EXPECT_EQ(groups[0]->objectVersion, 2);
    EXPECT_EQ(groups[0]->data.sid(), "S-1-5-32-1");
    EXPECT_EQ(groups[1]->name, "Support");
    EXPECT_EQ(groups[1]->parentUuid, GroupUuid(1));

    // A guard of another object type is no guard of a user.
    auto other = User(5, GroupUuid(2), "Eve");
    other->StoreRow(Work());
    // The entry carries Eve's uuid but the type of a group. The lookup goes by both, so she counts
    // as having no guard and the whole load throws.
    Guard(other->uuid, CStaffUserGroup::kObjectType, 9, 1);
    users.clear();
    EXPECT_THROW(CStaffUser::LoadAll(Work(), users), std::runtime_error);
}

TEST_F(StaffRecordsDatabaseTest, RowsWithoutChangeLogEntryAbortTheLoadNamingTheirUuid)
{
    // One complete record of each kind, so an error has to name the incomplete one rather than
    // simply the first it meets.
    Seed(*Group(1, GroupUuid(9), "Sales"));
    Seed(*User(1, GroupUuid(1), "Ann"));
    Seed(*Relation(1, 1, 40));
    User(2, GroupUuid(1), "Bob")->StoreRow(Work());
    Group(2, GroupUuid(9), "Support")->StoreRow(Work());
    Relation(2, 2, 40)->StoreRow(Work());
    // With the relation above, each lookup meets exactly one unguarded row: computer 40 and user
    // 1002 lead to relation 2, computer 41 and user 1001 to relation 3.
    Relation(3, 1, 41)->StoreRow(Work());

    const std::string user = boost::uuids::to_string(UserUuid(2));
    const std::string group = boost::uuids::to_string(GroupUuid(2));
    const struct
    {
        const char* operation;
        // Kept as a callable because ThrowsMessage has to run it itself to catch what it throws.
        std::function<void()> call;
        std::string text;
    } cases[] = {
        {"users",
         [&]
         {
             std::vector<std::shared_ptr<CStaffUser>> users;
             CStaffUser::LoadAll(Work(), users);
         },
         "LoadAll: User record is missing guard for user " + user},
        {"groups",
         [&]
         {
             std::vector<std::shared_ptr<CStaffUserGroup>> groups;
             CStaffUserGroup::LoadAll(Work(), groups);
         },
         "LoadAll: User group record is missing guard for group " + group},
        {"by computer",
         [&]
         {
             Relations relations;
             CStaffUserToDeviceRelation::GetAllByComputer(40, Work(), relations);
         },
         "GetAllByComputer: User group record is missing guard for relation " +
             boost::uuids::to_string(RelationUuid(2))},
        {"by user",
         [&]
         {
             Relations relations;
             CStaffUserToDeviceRelation::GetAllByUser(1001, Work(), relations);
         },
         "GetAllByUser: User group record is missing guard for group " +
             boost::uuids::to_string(RelationUuid(3))},
        {"by user ids",
         [&]
         {
             Relations relations;
             CStaffUserToDeviceRelation::GetAllByUserIds(relations, {1002}, Work());
         },
         "GetAllByUsers: User group record is missing guard for relation " +
             boost::uuids::to_string(RelationUuid(2))},
        {"by computer ids",
         [&]
         {
             Relations relations;
             CStaffUserToDeviceRelation::GetAllByComputerIds(relations, {41}, Work());
         },
         "GetAllByUsers: User group record is missing guard for relation " +
             boost::uuids::to_string(RelationUuid(3))},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.operation);
        // A plain string is compared with the whole message, so a change of wording in the record
        // classes fails here.
        EXPECT_THAT(c.call, ThrowsMessage<std::runtime_error>(c.text));
    }
}

TEST_F(StaffRecordsDatabaseTest, WriteAllWritesEveryRecordInOrder)
{
    // More users than one round trip takes, and more relations.
    std::vector<std::shared_ptr<CStaffUser>> users;
    for (int i = 1; i <= 51; ++i)
        users.push_back(User(i, GroupUuid(i % 3), "User" + std::to_string(i)));
    // A user written twice keeps its last values.
    auto again = User(7, GroupUuid(1), "Seventh");
    again->data.set_sid("S-again");
    users.push_back(again);
    // The list has 52 entries for 51 uuids, since user 7 is in it twice.
    CStaffUser::WriteAll(Work(), users);
    // WriteAll also updates what GetSid returns, for entries at the end of the list as well.
    EXPECT_EQ(again->GetSid(), "S-again");
    EXPECT_EQ(users[50]->GetSid(), "S-1-5-21-51");
    // The ids 1001 to 1051 add up to 51000 + 1326 = 52326, so a lost or doubled row changes the
    // sum. MySQL sums integers as decimals, hence the cast. The sids stay 51 distinct ones, as
    // "S-again" takes the place of user 7's first sid.
    EXPECT_EQ(
        Rows("SELECT COUNT(*), CAST(SUM(staff_user_id) AS SIGNED), COUNT(DISTINCT sid) FROM tbl_staff_user"),
        "51|" + std::to_string(51 * 1000 + 51 * 52 / 2) + "|51");
    EXPECT_EQ(Rows("SELECT name, sid, mail FROM tbl_staff_user WHERE staff_user_id = 1007"),
              "Seventh|S-again|Seventh@example.org");
    CStaffUser last;
    ASSERT_TRUE(last.LoadRow(Work(), UserUuid(51)));
    // Shows that the data message of a user late in the list reaches his own row.
    EXPECT_EQ(last.data.SerializeAsString(), users[50]->data.SerializeAsString());

    Relations relations;
    for (int i = 1; i <= 11; ++i)
        relations.push_back(Relation(i, i, 100 + i));
    // Index 10 is relation 11. The sum of the removed column must then be 1, so the flag was
    // written for one relation alone.
    relations[10]->removed = true;
    CStaffUserToDeviceRelation::WriteAll(Work(), relations);
    // The numbers 1 to 11 add up to 66, which gives 1100 + 66 = 1166 for the computers and 11000 +
    // 66 = 11066 for the users.
    EXPECT_EQ(Rows("SELECT COUNT(*), CAST(SUM(computer_id) AS SIGNED), CAST(SUM(staff_user_id) AS SIGNED), "
                   "CAST(SUM(removed) AS SIGNED) FROM tbl_staff_relations"),
              "11|" + std::to_string(11 * 100 + 66) + "|" + std::to_string(11 * 1000 + 66) + "|1");
    EXPECT_EQ(
        Rows("SELECT HEX(staff_user_uuid), HEX(computer_uuid) FROM tbl_staff_relations WHERE relation_id = "
             "2011"),
        Hex(UserUuid(11)) + "|" + Hex(ComputerUuid(111)));

    // Nothing to write sends nothing.
    CStaffUser::WriteAll(Work(), {});
    CStaffUserToDeviceRelation::WriteAll(Work(), {});
    // The counts are unchanged, so an empty list does not clear the table either.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tbl_staff_user"), "51");
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tbl_staff_relations"), "11");
}

TEST_F(StaffRecordsDatabaseTest, RelationsOfOneComputerOrUser)
{
    Seed(*Relation(1, 1, 40));
    Seed(*Relation(2, 2, 40));
    Seed(*Relation(3, 1, 41));
    // Lookups by computer return removed relations too, unlike LoadAll for users and groups.
    auto removed = Relation(4, 3, 40);
    removed->removed = true;
    Seed(*removed);

    Relations relations;
    CStaffUserToDeviceRelation::GetAllByComputer(40, Work(), relations);
    // The calls append to the same vector. Computer 40 gives relations 1, 2 and 4, user 1001 then
    // adds 1 and 3, and computer 99 adds nothing and keeps what is there.
    CStaffUserToDeviceRelation::GetAllByUser(1001, Work(), relations);
    CStaffUserToDeviceRelation::GetAllByComputer(99, Work(), relations);
    std::vector<std::string> found;
    for (const auto& relation : relations)
        found.push_back(std::to_string(relation->id) + (relation->removed ? " removed" : "") + " guard " +
                        std::to_string(relation->guard) + " v" + std::to_string(relation->objectVersion));
    // The first three entries belong to the first call. Each part is sorted by itself, so the
    // order within a call does not matter but the order of the calls does.
    std::sort(found.begin(), found.begin() + 3);
    std::sort(found.begin() + 3, found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"2001 guard 2101 v2", "2002 guard 2102 v2",
                                               "2004 removed guard 2104 v2", "2001 guard 2101 v2",
                                               "2003 guard 2103 v2"}));
}

TEST_F(StaffRecordsDatabaseTest, RelationsOfIdListsComeThroughTheTemporaryTable)
{
    // Computers 5, 100, 101 and 120 have relations, computer 100 two.
    Seed(*Relation(1, 1, 5));
    Seed(*Relation(2, 2, 100));
    Seed(*Relation(3, 3, 100));
    Seed(*Relation(4, 4, 101));
    Seed(*Relation(5, 4, 120));
    // Computer 121 is in none of the id lists below. Its relation could turn up only through the
    // leftover row put into the temporary table before each call.
    Seed(*Relation(6, 5, 121));

    std::vector<std::int32_t> first120;
    for (int id = 1; id <= 120; ++id)
        first120.push_back(id);
    // Ends with computer 100, so relations 4 and 5, on computers 101 and 120, drop out.
    std::vector<std::int32_t> first100(first120.begin(), first120.begin() + 100);

    const struct
    {
        const char* name;
        std::vector<std::int32_t> ids;
        // Given as computer or staff_user, while the table's columns are computer_id and
        // staff_user_id.
        const char* keyColumn;
        // A repeated id repeats its relations: {100, 5, 100, 7} gives 2002 and 2003 twice and 2001
        // once, and computer 7 has none.
        std::vector<std::int32_t> relationIds;
        // Round trips of the id inserts: one per 100 ids, all on one statement.
        long long insertRoundTrips;
        // An empty list has no insert to prepare, so it needs 2 statements where the others need
        // 3.
        long long preparedStatements;
    } cases[] = {
        {"120 ids", first120, "computer", {2001, 2002, 2003, 2004, 2005}, 2, 3},
        {"100 ids", first100, "computer", {2001, 2002, 2003}, 1, 3},
        {"duplicates", {100, 5, 100, 7}, "computer", {2001, 2002, 2002, 2003, 2003}, 1, 3},
        {"empty", {}, "computer", {}, 0, 2},
        {"users", {1004, 1001, 99}, "staff_user", {2001, 2004, 2005}, 1, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A leftover table of the name with rows is dropped first.
        Exec("CREATE TEMPORARY TABLE IF NOT EXISTS _tmp_idsTemporary (uuidId INT)");
        // From the second case on, the table is the one the previous call left behind, and 121
        // joins its ids.
        Exec("INSERT INTO _tmp_idsTemporary VALUES (121)");
        // Read after the insert above, so the test's own statement is not counted against the
        // call.
        const long long inserts = Counter("COM_INSERT");
        // Of the two readings of this counter, just one falls into the difference taken below,
        // which is why 1 is subtracted there.
        const long long prepared = Counter("COM_STMT_PREPARE");
        Relations relations;
        CStaffUserToDeviceRelation::GetAllByObjectIds(relations, c.ids, c.keyColumn, Work());
        // Two reads of the counters are prepared statements themselves.
        EXPECT_EQ(Counter("COM_STMT_PREPARE") - prepared - 1, c.preparedStatements);
        // 120 ids go in as 100 and then 20, so two round trips; exactly 100 still fit into one.
        EXPECT_EQ(Counter("COM_INSERT") - inserts, c.insertRoundTrips);

        std::vector<std::int32_t> relationIds;
        for (const auto& relation : relations)
        {
            relationIds.push_back(relation->id);
            // The guard must match its own relation, 2101 for 2001, so mixing up the entries of
            // two relations would show.
            EXPECT_EQ(relation->guard, 100 + relation->id);
            EXPECT_EQ(relation->objectVersion, 2);
        }
        std::sort(relationIds.begin(), relationIds.end());
        EXPECT_EQ(relationIds, c.relationIds);
        // The table stays in the session with the ids of the call.
        EXPECT_EQ(Rows("SELECT COUNT(*) FROM _tmp_idsTemporary"), std::to_string(c.ids.size()));
    }
    Relations relations;
    // A name that is not a known key column is refused with an exception that repeats it in full.
    EXPECT_THAT([&]
                { CStaffUserToDeviceRelation::GetAllByObjectIds(relations, {1}, "computer_id; --", Work()); },
                ThrowsMessage<std::runtime_error>("GetAllByObjectIds: unknown key column computer_id; --"));
}

TEST_F(StaffRecordsDatabaseTest, RelationsOfAMatchingRowComeBackWhole)
{
    // User and computer have different numbers, so a swap of the two would show in the ids and
    // uuids below.
    auto relation = Relation(1, 8, 77);
    relation->removed = true;
    Seed(*relation);
    Relations relations;
    CStaffUserToDeviceRelation::GetAllByComputerIds(relations, {77}, Work());
    // Stops the test unless there is exactly one relation, since the next line takes the first
    // element.
    ASSERT_EQ(relations.size(), 1u);
    const auto& found = *relations[0];
    EXPECT_EQ(found.id, 2001);
    EXPECT_EQ(found.uuid, RelationUuid(1));
    EXPECT_TRUE(found.removed);
    EXPECT_EQ(found.userUuid, UserUuid(8));
    EXPECT_EQ(found.userId, 1008);
    EXPECT_EQ(found.computerUuid, ComputerUuid(77));
    EXPECT_EQ(found.computerId, 77);
    EXPECT_EQ(found.guard, 2101);
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
