/*
 * Calls the mapper's write operations on seeded groups and compares the result in four places: the
 * table row, the change row, the recorded audit entries and the path built from the hierarchy in
 * memory. A write returns an identification holding the uuid and a guard, and the next write to
 * that group has to present the newest guard. Create, move and remove complete the audit record
 * that the caller opened beforehand, while modify and removal by path add records of their own.
 * Some tests restart the hierarchy afterwards, to show that the tables alone lead to the same
 * state.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "database/mappers/staticgroups/tests/StaticGroupsFixture.h"
#include "kernel/module/DatabaseException.h"
#include "kernel/module/SecurityException.h"

// Creating, renaming, moving, removing and importing static groups on the
// installed schema: what the tables, the change log, the hierarchy and the
// audit log hold afterwards.

namespace Brix::Testing
{
namespace
{

using testing::ElementsAre;
using testing::HasSubstr;

class StaticGroupWritesTest : public CStaticGroupsMapperTest
{
protected:
    /// Opens the audit record of the request, as the caller does.
    void OpenRequestRecord() { m_audit.AddLog(0x1, "", 0x2, ""); }

    // Creates the group as the admin and returns its uuid with the first guard, ready to be
    // presented to the next write. It also leaves one finished record in m_audit, so a test that
    // compares the entries afterwards has to clear them first.
    StaticObjectIdentification Create(const std::string& name, const std::string& parent,
                                      const std::string& description = {})
    {
        OpenRequestRecord();
        StaticObjectIdentification created;
        StaticObjectData stored;
        Brix::Common::DataDefinition::Group::StaticGroupRelations relations;
        m_mapper->CreateStaticGroup(&m_audit, kAdmin, Data(name, description), MakeUuid(parent), created,
                                    stored, relations);
        return created;
    }
    // The group's columns joined by "|", as in "Desks|second floor|3|0": name, description, the
    // parent's number and the removed mark. A NULL description reads as empty, and a uuid without
    // a row gives an empty text.
    static std::string Row(const std::string& uuid)
    {
        return Committed(
            "SELECT group_name, IFNULL(group_comment, ''), parent_id, removed FROM tbl_static_groups "
            "WHERE group_uuid = " +
            Bytes(uuid));
    }
};

TEST_F(StaticGroupWritesTest, ACreatedGroupGetsItsObjectIdGuardAndFirstVersionThroughTheChangeLog)
{
    OpenRequestRecord();
    StaticObjectIdentification created;
    StaticObjectData stored;
    Brix::Common::DataDefinition::Group::StaticGroupRelations relations;
    m_mapper->CreateStaticGroup(&m_audit, kAdmin, Data("Desks", "second floor"), MakeUuid(kOffice), created,
                                stored, relations);

    const std::string uuid = created.uuid().uuid();
    ASSERT_EQ(uuid.size(), 36u);
    // The object id is handed out in a table of its own, and the group row must carry the same
    // number as its group_id.
    const std::string id =
        Committed("SELECT object_id FROM tbl_static_object_ids WHERE object_uuid = " + Bytes(uuid));
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(Row(uuid), "Desks|second floor|3|0");
    EXPECT_EQ(Committed("SELECT group_id FROM tbl_static_groups WHERE group_uuid = " + Bytes(uuid)), id);
    // ChangeRow gives "<guard> <version>". The guard varies from run to run and is taken from the
    // returned identification, while a new object starts at version 1.
    EXPECT_EQ(ChangeRow(uuid), std::to_string(created.versionguard()) + " 1");
    EXPECT_GT(created.versionguard(), 0);
    EXPECT_EQ(stored.name(), "Desks");
    EXPECT_EQ(relations.parentgroup().uuid(), kOffice);
    // The mapper fills the new uuid and the detail into the record opened above instead of adding
    // a second one. Backslashes in the path are doubled inside the ICU text, whereas
    // BuildGroupPathLocked returns them single.
    EXPECT_THAT(m_audit.entries, ElementsAre("0x1 " + uuid + " 0x2 ICU(4294968320;Desks;All\\\\Office)"));
    // The creator sees the new group at once, and a restarted server loads it.
    EXPECT_EQ(m_mapper->BuildGroupPathLocked(uuid), "All\\Office\\Desks");
    Restart();
    EXPECT_EQ(m_mapper->BuildGroupPathLocked(uuid), "All\\Office\\Desks");
}

TEST_F(StaticGroupWritesTest, AStaleGuardGivesAVersionConflictAndChangesNothing)
{
    const auto created = Create("Desks", kOffice);
    StaticObjectIdentification renamed;
    // The rename gives the group a newer guard, which leaves the one in created stale for the two
    // calls below.
    m_mapper->ModifyStaticGroup(&m_audit, kAdmin, created, Data("Tables"), renamed);
    ASSERT_GT(renamed.versionguard(), created.versionguard());
    const std::string uuid = created.uuid().uuid();
    const std::string changeRow = ChangeRow(uuid);

    StaticObjectIdentification unused;
    EXPECT_THROW(m_mapper->ModifyStaticGroup(&m_audit, kAdmin, created, Data("Chairs", "new"), unused),
                 Brix::Common::Database::CVersionConflictException);
    EXPECT_THROW(m_mapper->RemoveStaticGroup(&m_audit, kAdmin, created),
                 Brix::Common::Database::CVersionConflictException);

    // The row still shows the first rename, and its empty description proves that "new" was not
    // written by the refused call either.
    EXPECT_EQ(Row(uuid), "Tables||3|0");
    EXPECT_EQ(ChangeRow(uuid), changeRow);
    EXPECT_EQ(m_mapper->BuildGroupPathLocked(uuid), "All\\Office\\Tables");
    // The current guard still works.
    m_mapper->ModifyStaticGroup(&m_audit, kAdmin, renamed, Data("Chairs"), unused);
    EXPECT_EQ(Row(uuid), "Chairs||3|0");
}

TEST_F(StaticGroupWritesTest, ModificationWritesOneRecordPerChangedField)
{
    // The new data, the audit records expected for it in their order, and the row afterwards, for
    // a group that starts as "Lab" without a description.
    struct Case
    {
        StaticObjectData data;
        std::vector<std::string> records;
        std::string row;
    };
    // The detail names the group by its old name and its parent's path, then gives the new name.
    const std::string rename =
        "0x710000000000451 " + kLab + " 0x710000000000449 ICU(4294968322;Lab;All;Bench)";
    // Unchanged data writes no record. When both fields change, the rename comes first, so the
    // description's record already calls the group "Bench", while the case that changes only the
    // description still says "Lab".
    const std::vector<Case> cases{
        {Data("Lab"), {}, "Lab||1|0"},
        {Data("Bench"), {rename}, "Bench||1|0"},
        {Data("Lab", "wet"),
         {"0x710000000000451 " + kLab + " 0x710000000000449 ICU(4294969603;Lab;All;wet)"},
         "Lab|wet|1|0"},
        {Data("Bench", "wet"),
         {rename, "0x710000000000451 " + kLab + " 0x710000000000449 ICU(4294969603;Bench;All;wet)"},
         "Bench|wet|1|0"},
    };
    StaticObjectIdentification stored;
    for (const auto& c : cases)
    {
        // Seeds the database afresh for each case. Without it the second change would present a
        // seed guard that the first one had made stale, and the records of earlier cases would add
        // up.
        SetUp();
        m_mapper->ModifyStaticGroup(&m_audit, kAdmin, Seeded(kLab), c.data, stored);
        EXPECT_EQ(m_audit.entries, c.records) << c.data.ShortDebugString();
        EXPECT_EQ(Row(kLab), c.row);
        EXPECT_EQ(stored.uuid().uuid(), kLab);
    }
    // A description left out keeps the stored one.
    m_mapper->ModifyStaticGroup(&m_audit, kAdmin, stored, Data("Bench"), stored);
    EXPECT_EQ(Row(kLab), "Bench|wet|1|0");
}

TEST_F(StaticGroupWritesTest, MovingReFilesTheGroupAndDescribesBothPaths)
{
    const auto desks = Create("Desks", kOffice);
    // Drops the record that Create() left, so that only the move's record is compared below.
    m_audit.entries.clear();
    OpenRequestRecord();
    StaticObjectIdentification moved;
    m_mapper->MoveStaticGroup(&m_audit, kAdmin, desks, MakeUuid(kLab), moved);

    const std::string uuid = desks.uuid().uuid();
    EXPECT_EQ(Row(uuid), "Desks||4|0");
    EXPECT_GT(moved.versionguard(), desks.versionguard());
    // The detail holds the name, the old parent's path and the new parent's path. The record's
    // target stays "-", because a move fills in only the detail, unlike a creation.
    EXPECT_THAT(m_audit.entries, ElementsAre("0x1 - 0x2 ICU(4294968323;Desks;All\\\\Office;All\\\\Lab)"));
    EXPECT_EQ(m_mapper->BuildGroupPathLocked(uuid), "All\\Lab\\Desks");
    // Under itself: the hierarchy refuses.
    const auto drawers = Create("Drawers", uuid);
    EXPECT_THAT(
        Failure(
            [&]
            { m_mapper->MoveStaticGroup(&m_audit, kAdmin, moved, MakeUuid(drawers.uuid().uuid()), moved); }),
        HasSubstr("ModifyGroup"));
    EXPECT_EQ(Row(uuid), "Desks||4|0");
}

TEST_F(StaticGroupWritesTest, PredefinedGroupsAreNeitherMovedNorRemovedAfterTheDetailIsWritten)
{
    for (const auto& [uuid, name] :
         {std::pair{kAllGroup, std::string("All")}, std::pair{kLostGroup, std::string("Lost and found")}})
    {
        // Each round expects exactly two records, one for the move and one for the removal, so
        // those of the previous group must go.
        m_audit.entries.clear();
        OpenRequestRecord();
        StaticObjectIdentification moved;
        EXPECT_EQ(
            Failure([&]
                    { m_mapper->MoveStaticGroup(&m_audit, kAdmin, Seeded(uuid), MakeUuid(kLab), moved); }),
            "MoveStaticGroup: Predefined static group can not be moved (0x400000019)");
        OpenRequestRecord();
        EXPECT_EQ(Failure([&] { m_mapper->RemoveStaticGroup(&m_audit, kAdmin, Seeded(uuid)); }),
                  "RemoveStaticGroup: Predefined static group can not be removed (0x40000001a)");
        // The root group has no parent, and its parent path is a lone backslash, doubled in the
        // ICU text. The other group lies directly under All.
        const std::string parentPath = uuid == kAllGroup ? "\\\\" : "All";
        // Both details are complete although both calls failed, so the mapper has to write them
        // before it checks for a predefined group. Moving that check up would leave the record of
        // a refused request without its detail.
        EXPECT_THAT(m_audit.entries,
                    ElementsAre("0x1 - 0x2 ICU(4294968323;" + name + ";" + parentPath + ";All\\\\Lab)",
                                "0x1 - 0x2 ICU(4294968324;" + name + ";" + parentPath + ")"));
    }
    EXPECT_EQ(Row(kLostGroup), "Lost and found||1|0");
}

TEST_F(StaticGroupWritesTest, UnknownAndDynamicGroupsAreNotFound)
{
    AddDynamicGroup();
    // The first uuid belongs to no group, the second to a dynamic one. These three calls work on
    // static groups only, so both get the same answer, with the name of the called operation in
    // front.
    for (const auto& uuid : {kUnknownObject, GroupsUuid(50)})
    {
        StaticObjectIdentification out;
        EXPECT_EQ(
            Failure([&] { m_mapper->ModifyStaticGroup(&m_audit, kAdmin, Seeded(uuid), Data("x"), out); }),
            "ModifyStaticGroup: Specified group was not found (0x400000018)");
        EXPECT_EQ(
            Failure([&] { m_mapper->MoveStaticGroup(&m_audit, kAdmin, Seeded(uuid), MakeUuid(kLab), out); }),
            "MoveStaticGroup: Specified group was not found (0x400000018)");
        EXPECT_EQ(Failure([&] { m_mapper->RemoveStaticGroup(&m_audit, kAdmin, Seeded(uuid)); }),
                  "RemoveStaticGroup: Specified group was not found (0x400000018)");
    }
}

TEST_F(StaticGroupWritesTest, RemovalMarksTheSubtreeAndItsComputersRemoved)
{
    OpenRequestRecord();
    m_mapper->RemoveStaticGroup(&m_audit, kAdmin, Seeded(kOffice));

    // Removal keeps the row, with its name and parent, and only sets the mark.
    EXPECT_EQ(Row(kOffice), "Office||1|1");
    // pc1 and pc2 lie in Office and go with it, while pc3 lies in Lab and stays.
    EXPECT_EQ(Committed("SELECT computer_name, removed FROM tbl_computers ORDER BY computer_id"),
              "pc1|1;pc2|1;pc3|0");
    // The seeded objects are at version 1, so version 2 on the group and both computers shows that
    // each got a change entry of its own, not just the group that was named.
    EXPECT_EQ(
        Committed("SELECT COUNT(*) FROM tbl_static_object_changes WHERE object_uuid IN (" + Bytes(kOffice) +
                  ", " + Bytes(kPc1) + ", " + Bytes(kPc2) + ") AND object_version = 2"),
        "3");
    EXPECT_THAT(m_audit.entries, ElementsAre("0x1 - 0x2 ICU(4294968324;Office;All)"));
    EXPECT_FALSE(m_mapper->ComputerExists(kPc1));
    // A group that has left the hierarchy has a lone backslash as its path.
    EXPECT_EQ(m_mapper->BuildGroupPathLocked(kOffice), "\\");
    // After the restart the answers come from the tables, so the removed marks must have been
    // stored and be respected on loading.
    Restart();
    EXPECT_FALSE(m_mapper->ComputerExists(kPc2));
    EXPECT_TRUE(m_mapper->ComputerExists(kPc3));
}

TEST_F(StaticGroupWritesTest, AUserWithoutWriteRightsIsRefusedAndNothingChanges)
{
    const std::string refusal = "CUniqueModifier::AuthorizeUser: User " + kReader +
                                " is not authorized to access object " + kLab + " for: write";
    StaticObjectIdentification out;
    StaticObjectData data;
    Brix::Common::DataDefinition::Group::StaticGroupRelations relations;
    EXPECT_EQ(Failure([&] { m_mapper->ModifyStaticGroup(nullptr, kReader, Seeded(kLab), Data("x"), out); }),
              refusal);
    EXPECT_EQ(Failure([&] { m_mapper->RemoveStaticGroup(nullptr, kReader, Seeded(kLab)); }), refusal);
    // For a creation the write right is checked on the parent, so the refusal names Lab and not
    // the new group.
    EXPECT_EQ(Failure(
                  [&] {
                      m_mapper->CreateStaticGroup(nullptr, kReader, Data("x"), MakeUuid(kLab), out, data,
                                                  relations);
                  }),
              refusal);
    // The officer writes Office but not the target.
    const std::string officerRefusal = "CUniqueModifier::AuthorizeUser: User " + kOfficer +
                                       " is not authorized to access object " + kLab + " for: write";
    // The admin creates Desks in Office, where the officer may write. The refusal can therefore
    // come only from the target Lab, which shows that a move checks the target as well as the
    // group itself.
    const auto desks = Create("Desks", kOffice);
    EXPECT_EQ(Failure([&] { m_mapper->MoveStaticGroup(nullptr, kOfficer, desks, MakeUuid(kLab), out); }),
              officerRefusal);
    // The texts above do not show the exception's type, which is checked here once.
    EXPECT_THROW(m_mapper->RemoveStaticGroup(nullptr, kReader, Seeded(kLab)),
                 Brix::Common::Security::CSecurityException);

    EXPECT_EQ(Row(kLab), "Lab||1|0");
    EXPECT_EQ(Row(desks.uuid().uuid()), "Desks||3|0");
    // Four seeded groups and Desks make 5, so the refused creation left no row.
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_static_groups"), "5");
}

TEST_F(StaticGroupWritesTest, RemovalByPathTakesEachEmptyGroupOnceAndSkipsTheOthers)
{
    // Desks holds a subgroup but no computer, and still counts as empty.
    const auto desks = Create("Desks", kLab);
    const auto drawers = Create("Drawers", desks.uuid().uuid());
    m_audit.entries.clear();
    std::vector<std::string> removed;
    // Paths start below the given group, so {"Lab", "Desks"} means All\Lab\Desks. The list repeats
    // one path, names a group that does not exist, one that holds computers, and one that lies
    // inside a group removed earlier in the same call. None of these makes the call fail.
    m_mapper->RemoveEmptyChildStaticGroupsByPath(
        &m_audit, kAdmin, kAllGroup,
        {{"Lab", "Desks"}, {"Lab", "Desks"}, {"Lab", "Missing"}, {"Office"}, {"Lab", "Desks", "Drawers"}},
        removed);
    // Drawers goes with Desks and is reported once, although its own path is listed too. Only
    // Desks, the top of the removed subtree, gets an audit record.
    EXPECT_THAT(removed, ElementsAre(desks.uuid().uuid(), drawers.uuid().uuid()));
    EXPECT_THAT(m_audit.entries, ElementsAre("0x710000000000451 " + desks.uuid().uuid() +
                                             " 0x71000000000044b ICU(4294968324;Desks;All\\\\Lab)"));
    EXPECT_EQ(Row(desks.uuid().uuid()), "Desks||4|1");
    // Drawers keeps its link to the removed parent. That parent's number was assigned on creation,
    // so it is read from the table.
    EXPECT_EQ(Row(drawers.uuid().uuid()),
              "Drawers||" +
                  Committed("SELECT group_id FROM tbl_static_groups WHERE group_uuid = " +
                            Bytes(desks.uuid().uuid())) +
                  "|1");
    // Office holds computers the admin sees: kept.
    EXPECT_EQ(Row(kOffice), "Office||1|0");
}

TEST_F(StaticGroupWritesTest, ImportKeepsTheUuidsAndFilesParentsBeforeChildren)
{
    Brix::Common::DataDefinition::Group::ExportedStaticGroupsChunk chunk;
    // Adds one exported group to the chunk, with a description made from its name, such as "North
    // text".
    const auto add = [&](const std::string& uuid, const std::string& parent, const std::string& name)
    {
        auto& entry = *chunk.add_exportedstaticgroups();
        entry.mutable_uuid()->set_uuid(uuid);
        *entry.mutable_data() = Data(name, name + " text");
        entry.mutable_relations()->mutable_parentgroup()->set_uuid(parent);
    };
    add(GroupsUuid(60), kOffice, "North");
    // Its parent exists only in this same chunk, so North has to be in place before Desk can be
    // filed.
    add(GroupsUuid(61), GroupsUuid(60), "Desk");
    m_audit.AddLog(0x1, "", 0x2, "");
    m_mapper->ImportStaticGroups(&m_audit, kAdmin, chunk);

    EXPECT_EQ(Row(GroupsUuid(60)), "North|North text|3|0");
    EXPECT_EQ(m_mapper->BuildGroupPathLocked(GroupsUuid(61)), "All\\Office\\North\\Desk");
    // Cuts the guard off, since its value is not known here, and leaves the version: an imported
    // group starts at 1.
    EXPECT_EQ(ChangeRow(GroupsUuid(61)).substr(ChangeRow(GroupsUuid(61)).find(' ')), " 1");
    // Each imported group is named the target of the last record in turn.
    EXPECT_THAT(m_audit.entries, ElementsAre("0x1 " + GroupsUuid(60) + " 0x2 "));

    // A parent the user may not write refuses the whole chunk.
    add(GroupsUuid(62), kLab, "South");
    // Drops North and Desk, so that South under Lab is the only entry and the refusal can come
    // from nothing else.
    chunk.mutable_exportedstaticgroups()->DeleteSubrange(0, 2);
    EXPECT_THROW(m_mapper->ImportStaticGroups(nullptr, kOfficer, chunk),
                 Brix::Common::Security::CSecurityException);
    EXPECT_EQ(Row(GroupsUuid(62)), "");
}

TEST_F(StaticGroupWritesTest, ASecondWriterWaitsForTheRunningModificationAndGivesUp)
{
    // The holder below lives on this same thread until the test ends, so the second writer can
    // never get its turn. The short wait makes it give up after 50 ms.
    m_hierarchy->lockWaits.modifier = std::chrono::milliseconds(50);
    HierarchyMap::CUniqueModifier running(*m_hierarchy, "Holding test");
    StaticObjectIdentification out;
    // The message names the waiting operation first and then the running one, by the text its
    // modifier was created with.
    EXPECT_EQ(Failure([&] { m_mapper->ModifyStaticGroup(nullptr, kAdmin, Seeded(kLab), Data("x"), out); }),
              "It is not possible to complete 'Modify static group' as operation 'Holding test' is being "
              "processed. "
              "Please try again.");
}

}  // namespace
}  // namespace Brix::Testing
