/*
 * Loads the seeded groups and computers through the mapper and compares the objects with the rows,
 * after single rows have been added, marked removed or stripped of their change entry. An object's
 * guard and version come from the change log and its other fields from its own table, so the tests
 * alter the two separately. The hierarchy loader leaves removed rows out and stores change entries
 * that are absent. The template loader stores none, and the replication loader passes its rows to
 * a callback, removed computers included.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/uuid/uuid_io.hpp>

#include <google/protobuf/message.h>
#include "DataDefinition/StaticObject/staticobjectstatus_proto.pb.h"
#include "database/mappers/staticgroups/tests/StaticGroupsFixture.h"
#include "database/testing/ScratchDatabase.h"
#include "database/transactions/TransactionWork.h"

// The hierarchy's loaders and the replication loaders, on the seeded rows.

namespace Brix::Testing
{
namespace
{

using testing::ElementsAre;

class StaticGroupsLoadersTest : public CStaticGroupsMapperTest
{
protected:
    // What one call of the hierarchy loader returned, in the loader's order. The tests pick
    // elements by position: groups[3] is Lab and computers[0] is pc1.
    struct Loaded
    {
        Mapper::Groups groups;
        Mapper::Computers computers;
    };
    Loaded Load()
    {
        Loaded loaded;
        m_mapper->HierarchyLoader(loaded.groups, loaded.computers);
        return loaded;
    }
    // One group as a line, as in "Dyn 70 50 8/3 order 2 template 9 000000000051": name, object
    // type, id, guard and version, order, template id and the last 12 digits of the template's
    // uuid, which start at position 24 of its text.
    static std::string Describe(const Brix::Database::Common::DAL::OdbcOtl::Server::CGroup& group)
    {
        return group.group_name + " " + std::to_string(group.objectType) + " " + std::to_string(group.id) +
               " " + std::to_string(group.guard) + "/" + std::to_string(group.objectVersion) + " order " +
               std::to_string(group.order) + " template " + std::to_string(group.template_id) + " " +
               boost::uuids::to_string(group.template_uuid).substr(24);
    }
    // Adds group 50 under Office with template 9, by SQL and without a change entry. A test that
    // expects a certain guard has to insert the entry itself.
    static void AddDynamicGroup()
    {
        ExecuteOn(s_db->Cs(),
                  "INSERT INTO tbl_dynamic_groups (group_id, group_uuid, parent_id, parent_uuid, "
                  "group_order, group_name, template_id, template_uuid, removed) VALUES (50, " +
                      Bytes(GroupsUuid(50)) + ", 3, " + Bytes(kOffice) + ", 2, 'Dyn', 9, " +
                      Bytes(GroupsUuid(51)) + ", 0)");
    }
};

TEST_F(StaticGroupsLoadersTest, StaticGroupsComeFirstThenDynamicOnesEachWithItsOwnColumns)
{
    AddDynamicGroup();
    // The transaction id becomes the guard and object_version the version, so this entry shows up
    // as "8/3" below.
    ExecuteOn(s_db->Cs(),
              "INSERT INTO tbl_static_object_changes (object_uuid, transaction_id, object_version, "
              "object_type) VALUES (" +
                  Bytes(GroupsUuid(50)) + ", 8, 3, 70)");
    const auto loaded = Load();
    std::vector<std::string> groups;
    for (const auto& group : loaded.groups)
        groups.push_back(Describe(*group));
    // Static groups have no order or template, so these fields keep -1 and a uuid of zeros. The
    // dynamic group comes last although its parent Office stands before Lab.
    EXPECT_THAT(groups, ElementsAre("All 10 1 5/1 order -1 template -1 000000000000",
                                    "Lost and found 10 2 5/1 order -1 template -1 000000000000",
                                    "Office 10 3 5/1 order -1 template -1 000000000000",
                                    "Lab 10 4 5/1 order -1 template -1 000000000000",
                                    "Dyn 70 50 8/3 order 2 template 9 000000000051"));
    ASSERT_EQ(loaded.computers.size(), 3u);
    const auto& pc3 = *loaded.computers[2];
    EXPECT_EQ(pc3.computer_name, "pc3");
    EXPECT_EQ(pc3.parent_id, 4);
    EXPECT_EQ(boost::uuids::to_string(pc3.parent_uuid), kLab);
    EXPECT_EQ(pc3.guard, kSeedGuard);
}

TEST_F(StaticGroupsLoadersTest, RemovedRowsAndTheNoGroupRowAreLeftOut)
{
    // Marks pc2 and Lab as removed. The row with id 0 inserted below is not marked, so it has to
    // be left out because of its id.
    ExecuteOn(s_db->Cs(), "UPDATE tbl_computers SET removed = 1 WHERE computer_id = 102");
    ExecuteOn(s_db->Cs(), "UPDATE tbl_static_groups SET removed = 1 WHERE group_id = 4");
    ExecuteOn(s_db->Cs(),
              "INSERT INTO tbl_static_groups (group_id, group_uuid, parent_id, parent_uuid, group_name, "
              "removed) VALUES (0, " +
                  Bytes("00000000-0000-0000-7001-000000000000") + ", NULL, NULL, 'none', 0)");
    const auto loaded = Load();
    std::vector<std::string> names;
    for (const auto& group : loaded.groups)
        names.push_back(group->group_name);
    for (const auto& computer : loaded.computers)
        names.push_back(computer->computer_name);
    // pc3 is still loaded although its group Lab is not: the loader looks at a row's own mark and
    // does not follow the parent.
    EXPECT_THAT(names, ElementsAre("All", "Lost and found", "Office", "pc1", "pc3"));
}

TEST_F(StaticGroupsLoadersTest, RecordsWithoutAChangeEntryGetOneOnceFromTheSystemUser)
{
    // Takes the entries of one group and one computer away, so that both kinds have to be
    // completed by the loader.
    ExecuteOn(s_db->Cs(), "DELETE FROM tbl_static_object_changes WHERE object_uuid IN (" + Bytes(kLab) +
                              ", " + Bytes(kPc1) + ")");
    const auto first = Load();
    EXPECT_GE(first.groups[3]->guard, 0);
    EXPECT_GE(first.computers[0]->guard, 0);
    const std::string changes = Committed(
        "SELECT LOWER(HEX(object_uuid)), object_type, object_version FROM tbl_static_object_changes WHERE "
        "object_uuid IN (" +
        Bytes(kLab) + ", " + Bytes(kPc1) + ") ORDER BY object_type");
    // Both new entries start at version 1, with type 10 for the group and 11 for the computer. HEX
    // gives the uuids without hyphens.
    EXPECT_EQ(changes, "00000000000000000b0b000000000004|10|1;00000000000000000b0b000000000101|11|1");
    // Four groups and three computers make 7, so only the two absent entries were added.
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_static_object_changes"), "7");

    // A second load has to find the stored entries. If it made new ones, the guards would change
    // with each start and those held by clients would become stale.
    const auto second = Load();
    EXPECT_EQ(second.groups[3]->guard, first.groups[3]->guard);
    EXPECT_EQ(second.computers[0]->guard, first.computers[0]->guard);
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_static_object_changes"), "7");
}

TEST_F(StaticGroupsLoadersTest, TemplatesKeepNoGuardWithoutAnEntryAndAreNeverStored)
{
    // Template 9 is live and template 10 is marked removed, so only the first may be loaded.
    // Neither has a change entry.
    ExecuteOn(s_db->Cs(),
              "INSERT INTO tbl_dynamic_group_templates (template_id, template_uuid, template_name, "
              "template_comment, removed, template_definition, template_time_filter) VALUES (9, " +
                  Bytes(GroupsUuid(51)) + ", 'Windows', 'all', 0, 'filter', ''), (10, " +
                  Bytes(GroupsUuid(52)) + ", 'Gone', '', 1, '', '')");
    Mapper::Templates templates;
    m_mapper->DynamicGroupTemplatesLoader(templates);
    ASSERT_EQ(templates.size(), 1u);
    EXPECT_EQ(templates[0]->template_name, "Windows");
    EXPECT_EQ(templates[0]->template_definition, "filter");
    // Unlike groups and computers, a template without an entry is loaded with guard -1 and version
    // 0, and loading it leaves the change log as it was.
    EXPECT_EQ(templates[0]->guard, -1);
    EXPECT_EQ(templates[0]->objectVersion, 0);
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_static_object_changes WHERE object_type = 71"), "0");
}

TEST_F(StaticGroupsLoadersTest, ReplicationReadsGroupsAndEveryComputerRowWithItsRemovedMark)
{
    AddDynamicGroup();
    ExecuteOn(s_db->Cs(), "UPDATE tbl_computers SET removed = 1 WHERE computer_id = 102");
    std::vector<std::string> seen;
    // Notes a call as the last 12 digits of the uuid, the message type without its package, and "
    // removed" if the status says so. The type tells static from dynamic groups.
    const auto record = [&](const boost::uuids::uuid& uuid,
                            const Brix::Common::DataDefinition::StaticObject::StaticObjectStatus& status,
                            const std::shared_ptr<const google::protobuf::Message>& data)
    {
        seen.push_back(boost::uuids::to_string(uuid).substr(24) + " " +
                       data->GetTypeName().substr(data->GetTypeName().rfind('.') + 1) +
                       (status.is_removed() ? " removed" : ""));
    };
    Brix::Database::Common::DAL::OdbcOtl::CTransactionWork work(
        Brix::Database::Common::DAL::OdbcOtl::DatabaseType::MySQL, s_db->Pool(), "replication test",
        m_changes.get(), nullptr);
    Brix::Common::DataDefinition::StaticObject::StaticObjectStatus status;
    m_mapper->LoadAllGroupsForReplication(record, work, status);
    m_mapper->LoadAllComputersForReplication(record, work, status);
    // pc2 is delivered with its mark, whereas the hierarchy loader would drop it. Groups precede
    // computers here because of the order of the two calls, and dynamic groups follow the static
    // ones within the first.
    EXPECT_THAT(
        seen,
        ElementsAre("000000000001 ReplicationStaticGroupData", "000000000002 ReplicationStaticGroupData",
                    "000000000003 ReplicationStaticGroupData", "000000000004 ReplicationStaticGroupData",
                    "000000000050 ReplicationDynamicGroupData", "000000000101 ReplicationComputerData",
                    "000000000102 ReplicationComputerData removed", "000000000103 ReplicationComputerData"));
}

}  // namespace
}  // namespace Brix::Testing
