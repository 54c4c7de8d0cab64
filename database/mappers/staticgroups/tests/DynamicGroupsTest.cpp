// Dynamic groups through the dynamic groups and templates store: their rows,
// audit texts, refusals, places among their siblings, moves and removals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/mappers/staticgroups/tests/GroupevalFixture.h"

namespace Brix::Testing
{
namespace
{

using testing::ElementsAre;

// Runs the dynamic group operations of the store. A group can't exist without a template, so SetUp
// creates one that the tests bind their groups to.
class DynamicGroupsTest : public CGroupevalMapperTest
{
protected:
    // The base set-up has to run first, as it provides the store that CreateTemplate writes
    // through.
    void SetUp() override
    {
        CGroupevalMapperTest::SetUp();
        m_template = CreateTemplate("Windows", Filter(1)).uuid().uuid();
    }
    void OpenRequestRecord() { m_audit.AddLog(0x1, "", 0x2, ""); }
    std::string GroupRow(const std::string& uuid)
    {
        return Committed(
            "SELECT g.group_name, g.group_comment, g.group_order, g.removed, HEX(g.parent_uuid), "
            "HEX(g.template_uuid) FROM tbl_dynamic_groups g WHERE g.group_uuid = " +
            Bytes(uuid));
    }
    // Gives a uuid the form of MySQL's HEX() of its 16 bytes: no hyphens, upper-case digits. The
    // cast to unsigned char is needed because toupper is undefined for negative values.
    static std::string Hex(const std::string& uuid)
    {
        std::string hex;
        for (const char c : uuid)
            if (c != '-')
                hex += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return hex;
    }

    std::string m_template;
};

TEST_F(DynamicGroupsTest, CreateStoresTheGroupUnderItsParentAndDescribesItWithEscapedNames)
{
    OpenRequestRecord();
    StaticObjectIdentification created;
    // The name a\;b#c contains all three characters that audit arguments escape.
    m_groupeval->CreateDynamicGroup(&m_audit, kAdmin, Data("a\\;b#c", "laptops"), MakeUuid(kOffice),
                                    MakeUuid(m_template), created);
    const std::string uuid = created.uuid().uuid();
    EXPECT_EQ(GroupRow(uuid), "a\\;b#c|laptops|0|0|" + Hex(kOffice) + "|" + Hex(m_template));
    // The name a\;b#c turns into a\\\;b\#c, and the path All\Office gets its backslash doubled.
    // The row above keeps the raw name.
    EXPECT_THAT(m_audit.entries,
                ElementsAre("0x1 " + uuid + " 0x2 ICU(4294968335;a\\\\\\;b\\#c;All\\\\Office)"));
    EXPECT_EQ(ChangeRow(uuid), std::to_string(created.versionguard()) + " 1");
    // A second group under the same parent comes after the first.
    const auto second = CreateGroup("Servers", kOffice, m_template);
    // The 14 characters cover the name, an empty comment, order 1, removed 0 and the first hex
    // digit of the parent's uuid.
    EXPECT_EQ(GroupRow(second.uuid().uuid()).substr(0, 14), "Servers||1|0|0");

    // The in-memory hierarchy answers reads, also after a restart.
    RestartAll();
    StaticObjectIdentification read;
    StaticObjectData data;
    Uuid boundTemplate;
    Brix::Common::DataDefinition::Group::StaticGroupRelations relations;
    // Reading needs no more than the reader's rights; the same user is refused a creation in the
    // next test.
    m_groupeval->GetDynamicGroup(kReader, MakeUuid(uuid), read, data, boundTemplate, relations);
    EXPECT_EQ(read.uuid().uuid(), uuid);
    EXPECT_EQ(read.versionguard(), created.versionguard());
    EXPECT_EQ(data.name(), "a\\;b#c");
    EXPECT_EQ(boundTemplate.uuid(), m_template);
    EXPECT_EQ(relations.parentgroup().uuid(), kOffice);
}

TEST_F(DynamicGroupsTest, RefusalsNameTheOperationAndLeaveTheDatabaseAsItWas)
{
    StaticObjectIdentification unused;
    StaticObjectData data;
    Uuid boundTemplate;
    Brix::Common::DataDefinition::Group::StaticGroupRelations relations;
    // The order of the checks shows in the messages. A static group passes the rights check and
    // then isn't found as a dynamic group, while an unknown uuid already fails at the rights
    // check.
    const std::vector<std::pair<std::function<void()>, std::string>> cases{
        {[&]
         { m_groupeval->GetDynamicGroup(kAdmin, MakeUuid(kOffice), unused, data, boundTemplate, relations); },
         "GetDynamicGroup: Specified group was not found (0x400000005)"},
        {[&] {
             m_groupeval->GetDynamicGroup(kAdmin, MakeUuid(kUnknownObject), unused, data, boundTemplate,
                                          relations);
         },
         "AuthorizeUser: User " + kAdmin + " is not authorized to access object " + kUnknownObject +
             " for: read"},
        {[&] { m_groupeval->RemoveDynamicGroup(nullptr, kAdmin, Seeded(kLab)); },
         "RemoveDynamicGroup: Specified group was not found (0x400000005)"},
        {[&] { m_groupeval->MoveDynamicGroup(nullptr, kAdmin, Seeded(kLab), MakeUuid(kOffice), unused); },
         "MoveDynamicGroup: Specified group was not found (0x400000005)"},
        {[&]
         {
             m_groupeval->CreateDynamicGroup(nullptr, kReader, Data("x"), MakeUuid(kOffice),
                                             MakeUuid(m_template), unused);
         },
         "CUniqueModifier::AuthorizeUser: User " + kReader + " is not authorized to access object " +
             kOffice + " for: write"},
        // The unknown template is no object the admin may use.
        {[&]
         {
             m_groupeval->CreateDynamicGroup(nullptr, kAdmin, Data("x"), MakeUuid(kOffice),
                                             MakeUuid(kUnknownObject), unused);
         },
         "CUniqueModifier::AuthorizeUser: User " + kAdmin + " is not authorized to access object " +
             kUnknownObject + " for: use"},
    };
    for (const auto& [call, expected] : cases)
        EXPECT_EQ(Failure(call), expected);
    // SetUp creates a template but no group, so 0 means that the refused creations left no row
    // behind.
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_dynamic_groups"), "0");
}

TEST_F(DynamicGroupsTest, ModifyAddsOneAuditRecordPerChangedAspect)
{
    const auto created = CreateGroup("Laptops", kOffice, m_template);
    const std::string uuid = created.uuid().uuid();
    const std::string prefix = "0x710000000000453 " + uuid + " 0x710000000000449 ";
    struct Case
    {
        const char* what;
        std::int32_t order;
        std::string name;
        std::string description;
        std::vector<std::string> records;
    };
    // The cases build on each other: every one starts from the row the previous one left, so the
    // old name in a record is the new name of the case before (Laptops, Notebooks, Books).
    const std::vector<Case> cases{
        {"nothing changed", 0, "Laptops", "", {}},
        {"renamed", 0, "Notebooks", "", {prefix + "ICU(4294968337;Laptops;All\\\\Office;Notebooks)"}},
        {"renamed and described",
         0,
         "Books",
         "thin",
         {prefix + "ICU(4294968337;Notebooks;All\\\\Office;Books)",
          prefix + "ICU(4294969605;Books;All\\\\Office;thin)"}},
        {"order -1 for a placed group",
         -1,
         "Books",
         "thin",
         {prefix + "ICU(4294968336;Books;All\\\\Office)"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Entries pile up in the log, so they are cleared to compare just the records of this
        // case.
        m_audit.entries.clear();
        StaticObjectIdentification stored;
        // Each successful change may raise the guard, so the current one is read again for every
        // case; the guard from the creation could be stale by then.
        m_groupeval->ModifyDynamicGroup(&m_audit, kAdmin, Current(uuid), c.order, Data(c.name, c.description),
                                        MakeUuid(m_template), stored);
        // The order of the records matters too: the rename comes before the description, whose
        // record already uses the new name Books.
        EXPECT_EQ(m_audit.entries, c.records);
        // The length is name plus comment plus two separators: for "Books|thin|" that is 5 + 4 + 2
        // = 11.
        EXPECT_EQ(GroupRow(uuid).substr(0, c.name.size() + c.description.size() + 2),
                  c.name + "|" + c.description + "|");
        EXPECT_GE(stored.versionguard(), created.versionguard());
    }
    // A stale guard is refused.
    StaticObjectIdentification stored;
    EXPECT_FALSE(Failure(
                     [&]
                     {
                         // All other values are acceptable, so guard 1 is the reason for the
                         // refusal, and the name Books must remain.
                         m_groupeval->ModifyDynamicGroup(nullptr, kAdmin, Identification(uuid, 1), 0,
                                                         Data("Stale"), MakeUuid(m_template), stored);
                     })
                     .empty());
    EXPECT_EQ(GroupRow(uuid).substr(0, 6), "Books|");
}

TEST_F(DynamicGroupsTest, ReorderingRenumbersTheSiblingsAndStoresThem)
{
    const auto first = CreateGroup("First", kOffice, m_template);
    const auto second = CreateGroup("Second", kOffice, m_template);
    StaticObjectIdentification stored;
    // Second was created at place 1. Asking for place 0 pushes First from 0 to 1, so the row of a
    // group that the call didn't name changes as well.
    m_groupeval->ModifyDynamicGroup(nullptr, kAdmin, Current(second.uuid().uuid()), 0, Data("Second"),
                                    MakeUuid(m_template), stored);
    EXPECT_EQ(Committed("SELECT group_name, group_order FROM tbl_dynamic_groups ORDER BY group_order"),
              "Second|0;First|1");
}

TEST_F(DynamicGroupsTest, MoveAndRemoveTakeTheNestedGroupsAlong)
{
    const auto outer = CreateGroup("Outer", kOffice, m_template);
    const auto inner = CreateGroup("Inner", outer.uuid().uuid(), m_template);
    OpenRequestRecord();
    StaticObjectIdentification moved;
    // The guard must be at least the nested group's.
    m_groupeval->MoveDynamicGroup(&m_audit, kAdmin, Identification(outer.uuid().uuid(), inner.versionguard()),
                                  MakeUuid(kLab), moved);
    // One record describes the move of the outer group, with its old and new path; the nested
    // group gets none of its own.
    EXPECT_THAT(m_audit.entries, ElementsAre("0x1 - 0x2 ICU(4294968338;Outer;All\\\\Office;All\\\\Lab)"));
    // Outer is the first dynamic group under the new parent and gets order 0 there.
    EXPECT_EQ(GroupRow(outer.uuid().uuid()).substr(0, 11), "Outer||0|0|");
    EXPECT_NE(GroupRow(outer.uuid().uuid()).find(Hex(kLab)), std::string::npos);

    // An older guard than the nested group's refuses the removal.
    EXPECT_THAT(
        Failure(
            [&]
            { m_groupeval->RemoveDynamicGroup(nullptr, kAdmin, Identification(outer.uuid().uuid(), 1)); }),
        testing::HasSubstr("version conflict"));
    m_audit.entries.clear();
    OpenRequestRecord();
    // With -1 the version check doesn't apply, so neither guard has to be known.
    m_groupeval->RemoveDynamicGroup(&m_audit, kAdmin, Identification(outer.uuid().uuid(), -1));
    EXPECT_THAT(m_audit.entries, ElementsAre("0x1 - 0x2 ICU(4294968339;Outer;All\\\\Lab)"));
    // The nested group's row is flagged along with the outer one; both rows stay in the table.
    EXPECT_EQ(Committed("SELECT group_name, removed FROM tbl_dynamic_groups ORDER BY group_name"),
              "Inner|1;Outer|1");
    // Both are gone from the hierarchy.
    EXPECT_EQ(m_hierarchy->GetGroupByUuidText(inner.uuid().uuid()), nullptr);
    EXPECT_EQ(m_hierarchy->GetGroupByUuidText(outer.uuid().uuid()), nullptr);
}

}  // namespace
}  // namespace Brix::Testing
