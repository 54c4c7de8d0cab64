// Dynamic group templates through the dynamic groups and templates store:
// their rows, computer references, audit texts, change history, the refusal
// of removing a template a group uses, export and import.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/uuid/uuid_io.hpp>

#include "DataDefinition/Group/exporteddynamicgrouptemplate_proto.pb.h"
#include "database/mappers/staticgroups/tests/GroupevalFixture.h"
#include "database/testing/ScratchDatabase.h"
#include "database/testing/UuidLiteral.h"

namespace Brix::Testing
{
namespace
{

using testing::ElementsAre;
using Changes = Brix::Common::DataDefinition::Group::DynamicGroupTemplateChanges;
using Brix::Common::DataDefinition::Common::References;

// The change uuid of a baseline event, as opposed to one that a recorded change has produced.
constexpr const char* kNil = "00000000-0000-0000-0000-000000000000";

/// Also keeps the change ids given to the last record.
class CChangeIdAuditLog : public CRecordingAuditLog
{
public:
    // The id is kept with the 1-based position of the record it belongs to. The record is already
    // in entries at this point, so after two records the text starts with "2 ".
    void AddChangeIdToLastLog(const UuidBytes& changeId) override
    {
        boost::uuids::uuid uuid{};
        std::copy(changeId.begin(), changeId.end(), uuid.begin());
        changeIds.push_back(std::to_string(entries.size()) + " " + boost::uuids::to_string(uuid));
    }
    std::vector<std::string> changeIds;
};

// Shared helpers for the template tests. They read back through the store (History,
// StoredReferences) or from the committed row (TemplateRow), so a test can compare both views of
// one template.
class DynamicGroupTemplatesTest : public CGroupevalMapperTest
{
protected:
    // Adds a record without object or detail, as a request would before it calls the store. The
    // operation under test then completes this record instead of adding its own, which is why the
    // expected entries keep 0x1 and 0x2.
    void OpenRequestRecord() { m_audit.AddLog(0x1, "", 0x2, ""); }
    Changes History(const std::string& uuid, const std::string& user = kAdmin)
    {
        Changes changes;
        m_groupeval->GetDynamicGroupTemplateHistory(user, uuid, changes);
        return changes;
    }
    // The store returns a template in one call through several output parameters; everything but
    // the references is dropped here.
    References StoredReferences(const std::string& uuid)
    {
        StaticObjectIdentification identification;
        StaticObjectData data;
        CompositeFilter filter;
        TimeFilter timeFilter;
        References references;
        m_groupeval->GetDynamicGroupTemplate(kAdmin, MakeUuid(uuid), identification, data, filter, timeFilter,
                                             references);
        return references;
    }
    // The removed flag is part of the text and not a condition, so a removed template still yields
    // its row.
    std::string TemplateRow(const std::string& uuid)
    {
        return Committed(
            "SELECT template_name, template_comment, removed FROM tbl_dynamic_group_templates "
            "WHERE template_uuid = " +
            Bytes(uuid));
    }
};

TEST_F(DynamicGroupTemplatesTest, CreateStoresTheComputerReferencesAndOneHistoryEvent)
{
    OpenRequestRecord();
    StaticObjectIdentification created;
    // The nested filters name the computers; the outer one's own filter is
    // not looked at.
    CompositeFilter filter = Filter(2005, {kPc3});
    *filter.add_compositefilters() = Filter(2005, {kPc1, kUnknownObject});
    *filter.add_compositefilters() = Filter(7, {kPc2});
    // The comment is left empty and the name holds both a semicolon and a hash, to show that the
    // row keeps them raw while the audit text escapes them.
    m_groupeval->CreateDynamicGroupTemplate(&m_audit, kAdmin, Data("Named;#"), filter, TimeFilter(), created);
    const std::string uuid = created.uuid().uuid();
    EXPECT_THAT(m_audit.entries, ElementsAre("0x1 " + uuid + " 0x2 ICU(4294968340;Named\\;\\#)"));
    PlaceTemplate(uuid);
    EXPECT_EQ(TemplateRow(uuid), "Named;#||0");
    // The guard handed back to the caller is the one stored in the change row, and a new object
    // starts with version 1.
    EXPECT_EQ(ChangeRow(uuid), std::to_string(created.versionguard()) + " 1");
    const auto references = StoredReferences(uuid);
    // Two references remain from four named computers: pc3 belongs to the outer filter and pc2 to
    // a filter with symbol 7, not 2005.
    ASSERT_EQ(references.uuidstringpairs_size(), 2);
    EXPECT_EQ(references.uuidstringpairs(0).uuid().uuid(), kPc1);
    EXPECT_EQ(references.uuidstringpairs(0).name(), "pc1");
    // A uuid that no computer has is kept as a reference, with an empty name.
    EXPECT_EQ(references.uuidstringpairs(1).uuid().uuid(), kUnknownObject);
    EXPECT_EQ(references.uuidstringpairs(1).name(), "");

    const auto history = History(uuid);
    ASSERT_EQ(history.changes_size(), 1);
    EXPECT_NE(history.changes(0).changeuuid().uuid(), kNil);
    // The event holds a full copy of the content, with the references and both nested filters, and
    // not just a note that something changed.
    EXPECT_EQ(history.changes(0).content().references().uuidstringpairs_size(), 2);
    EXPECT_EQ(history.changes(0).content().filter().compositefilters_size(), 2);
    EXPECT_GE(history.changes(0).occurred().year(), 2024);
}

TEST_F(DynamicGroupTemplatesTest, ARenameAddsNoHistoryEventAndANewFilterOne)
{
    const auto created = CreateTemplate("Windows", Filter(1));
    const std::string uuid = created.uuid().uuid();
    const std::string prefix = "0x710000000000454 " + uuid + " 0x710000000000449 ";
    StaticObjectIdentification stored;
    // Name changes, filter stays: one audit record is written and the history keeps its single
    // creation event.
    m_groupeval->ModifyDynamicGroupTemplate(&m_audit, kAdmin, Current(uuid), Data("Win"), Filter(1),
                                            TimeFilter(), stored);
    EXPECT_THAT(m_audit.entries, ElementsAre(prefix + "ICU(4294968342;Windows;Win)"));
    EXPECT_EQ(History(uuid).changes_size(), 1);
    EXPECT_EQ(TemplateRow(uuid), "Win||0");

    // The change id goes to the configuration record, the second one, and
    // is the new event's.
    CChangeIdAuditLog audit;
    // Comment and filter change together, which gives two audit records in this order: the comment
    // first, then the configuration.
    m_groupeval->ModifyDynamicGroupTemplate(&audit, kAdmin, Current(uuid), Data("Win", "new"), Filter(2),
                                            TimeFilter(), stored);
    EXPECT_THAT(audit.entries,
                ElementsAre(prefix + "ICU(4294969606;Win;new)", prefix + "ICU(4294968341;Win)"));
    const auto history = History(uuid);
    ASSERT_EQ(history.changes_size(), 2);
    // The leading 2 is the number of audit records at the moment the id was attached, so the id
    // sits on the configuration record and not on the comment's.
    EXPECT_THAT(audit.changeIds, ElementsAre("2 " + history.changes(1).changeuuid().uuid()));
    EXPECT_EQ(history.changes(1).content().filter().filters(0).symbol_id(), 2);
    // The hierarchy's template table holds the stored record.
    EXPECT_FALSE(Failure(
                     [&]
                     {
                         // Guard 1 is older than the stored one, so the change is refused and the
                         // row below still has the values of the last accepted call.
                         m_groupeval->ModifyDynamicGroupTemplate(nullptr, kAdmin, Identification(uuid, 1),
                                                                 Data("Stale"), Filter(3), TimeFilter(),
                                                                 stored);
                     })
                     .empty());
    EXPECT_EQ(TemplateRow(uuid), "Win|new|0");
}

TEST_F(DynamicGroupTemplatesTest, ATemplateWithoutReadableHistoryGetsABaselineEventOnItsFirstChange)
{
    // No history at all, and history bytes that do not parse.
    for (const std::string damage :
         {"DELETE FROM tbl_audit_event_details", "UPDATE tbl_audit_event_details SET event_details = 0xffff"})
    {
        SCOPED_TRACE(damage);
        // The first six letters of the statement, DELETE or UPDATE, keep the template names of the
        // two rounds apart.
        const auto created = CreateTemplate("Old " + damage.substr(0, 6), Filter(1));
        const std::string uuid = created.uuid().uuid();
        // The statement has no WHERE clause and hits the details of every template, also that of
        // the earlier round. This does no harm, because each round looks only at its own uuid.
        ExecuteOn(s_db->Cs(), damage);
        // Missing and unparsable history give the same error, so a reader can't tell the two
        // apart.
        EXPECT_EQ(Failure([&] { History(uuid); }),
                  "No access to dynamic group template history [Uuid=" + uuid + "]");
        StaticObjectIdentification stored;
        // The name stays the same and the filter goes from 1 to 9, so this is a change that
        // belongs in the history.
        m_groupeval->ModifyDynamicGroupTemplate(nullptr, kAdmin, Current(uuid),
                                                Data("Old " + damage.substr(0, 6)), Filter(9), TimeFilter(),
                                                stored);
        const auto history = History(uuid);
        ASSERT_EQ(history.changes_size(), 2);
        // The baseline comes first and holds the content from before the change (symbol 1) under
        // the nil uuid; the real change (symbol 9) follows it.
        EXPECT_EQ(history.changes(0).changeuuid().uuid(), kNil);
        EXPECT_EQ(history.changes(0).content().filter().filters(0).symbol_id(), 1);
        EXPECT_EQ(history.changes(1).content().filter().filters(0).symbol_id(), 9);
    }
}

TEST_F(DynamicGroupTemplatesTest, ACompleteTimeFilterIsStoredAndAnIncompleteOneIsNot)
{
    TimeFilter complete;
    auto& item = *complete.add_time_filter_items();
    // The complete item has a weekday selector, a full start time and a duration. The incomplete
    // one below has just the duration.
    item.set_week_days_selector(Brix::Common::DataDefinition::Filter::TimeFilterItem::Weekend);
    item.mutable_start_time()->set_hour(8);
    item.mutable_start_time()->set_minute(0);
    item.mutable_start_time()->set_second(0);
    item.set_duration_in_minutes(90);
    TimeFilter incomplete;
    incomplete.add_time_filter_items()->set_duration_in_minutes(5);
    // The second value is the number of items expected after reading back; it also makes the names
    // differ, "Timed 1" and "Timed 0".
    for (const auto& [timeFilter, items] : {std::pair{complete, 1}, std::pair{incomplete, 0}})
    {
        StaticObjectIdentification created;
        m_groupeval->CreateDynamicGroupTemplate(nullptr, kAdmin, Data("Timed " + std::to_string(items)),
                                                Filter(1), timeFilter, created);
        PlaceTemplate(created.uuid().uuid());
        StaticObjectIdentification identification;
        StaticObjectData data;
        CompositeFilter filter;
        TimeFilter read;
        // The output starts with one item on purpose. If the call left it alone, the incomplete
        // case would read 1 item instead of 0.
        read.add_time_filter_items();
        References references;
        m_groupeval->GetDynamicGroupTemplate(kAdmin, created.uuid(), identification, data, filter, read,
                                             references);
        ASSERT_EQ(read.time_filter_items_size(), items);
        EXPECT_EQ(identification.versionguard(), created.versionguard());
        if (items)
        {
            EXPECT_EQ(read.time_filter_items(0).duration_in_minutes(), 90);
        }
    }
}

TEST_F(DynamicGroupTemplatesTest, ATemplateABoundGroupUsesIsNotRemovedAndARemovedOneKeepsRowAndHistory)
{
    const auto created = CreateTemplate("Bound", Filter(1));
    const std::string uuid = created.uuid().uuid();
    StaticObjectIdentification group;
    // The group binds the template, which is what blocks the removal below.
    m_groupeval->CreateDynamicGroup(nullptr, kAdmin, Data("Users"), MakeUuid(kOffice), created.uuid(), group);
    OpenRequestRecord();
    EXPECT_EQ(Failure([&] { m_groupeval->RemoveDynamicGroupTemplate(&m_audit, kAdmin, Current(uuid)); }),
              "RemoveDynamicGroupTemplate: template is still used by some dynamic group (0x300000007)");
    // The refused removal still fills in the open record with the template's name. Its object
    // stays "-", whereas a creation puts the new uuid there.
    EXPECT_THAT(m_audit.entries, ElementsAre("0x1 - 0x2 ICU(4294968343;Bound)"));
    EXPECT_EQ(TemplateRow(uuid), "Bound||0");

    // A removed group no longer holds its template.
    m_groupeval->RemoveDynamicGroup(nullptr, kAdmin, Identification(group.uuid().uuid(), -1));
    m_groupeval->RemoveDynamicGroupTemplate(nullptr, kAdmin, Current(uuid));
    // Removal only sets the flag; name and comment stay in the row.
    EXPECT_EQ(TemplateRow(uuid), "Bound||1");
    // The part from the space on is the version. Creation gave 1 and the removal raises it to 2;
    // the guard before it isn't compared.
    EXPECT_EQ(ChangeRow(uuid).substr(ChangeRow(uuid).find(' ')), " 2");
    EXPECT_NE(
        Committed("SELECT removal_time FROM tbl_audit_event_details WHERE object_uuid = " + Bytes(uuid)), "");

    // The history stays readable through the right on the template type;
    // its last event has no content.
    const auto history = History(uuid, kReader);
    ASSERT_EQ(history.changes_size(), 2);
    EXPECT_FALSE(history.changes(1).has_content());
    // With the template gone, the right is checked on the object that stands for the template
    // type, so the message names that uuid and not the template's.
    EXPECT_EQ(Failure([&] { History(uuid, kGuest); }), "AuthorizeUser: User " + kGuest +
                                                           " is not authorized to access object " +
                                                           "00000000-0000-0000-7004-000000000019 for: read");

    // The removed template is gone for every other operation.
    StaticObjectIdentification unused;
    // Reading, binding a new group and a second removal all report "not found", although the row
    // still exists with its flag set.
    EXPECT_EQ(Failure([&] { StoredReferences(uuid); }),
              "GetDynamicGroupTemplate: template was not found (0x400000006)");
    EXPECT_EQ(Failure(
                  [&]
                  {
                      m_groupeval->CreateDynamicGroup(nullptr, kAdmin, Data("Late"), MakeUuid(kOffice),
                                                      created.uuid(), unused);
                  }),
              "CreateDynamicGroup: template was not found (0x400000006)");
    EXPECT_EQ(Failure([&] { m_groupeval->RemoveDynamicGroupTemplate(nullptr, kAdmin, Current(uuid)); }),
              "RemoveDynamicGroupTemplate: template was not found (0x400000006)");
}

TEST_F(DynamicGroupTemplatesTest, AnExportedChunkImportsAsCopiesWithNewUuids)
{
    const auto first = CreateTemplate("First", Filter(2005, {kPc1}));
    const auto second = CreateTemplate("Second", Filter(4));
    std::string text;
    Brix::Common::DataDefinition::ExportImport::ExportMetadata metadata;
    // The empty uuid list exports every template the user may read, here both.
    m_groupeval->ExportDynamicGroupTemplates(kAdmin, Brix::Common::DataDefinition::ExportImport::TEMPLATE, {},
                                             text, metadata);
    EXPECT_EQ(metadata.count(), 2u);
    ASSERT_EQ(metadata.metadata_size(), 2);
    Brix::Common::DataDefinition::Group::ExportedDynamicGroupTemplatesChunk chunk;
    ASSERT_TRUE(chunk.ParseFromString(text));
    ASSERT_EQ(chunk.exporteddynamicgrouptemplates_size(), 2);
    // This kind of export carries the uuids, yet the import below still assigns new ones.
    EXPECT_TRUE(chunk.exporteddynamicgrouptemplates(0).has_uuid());
    EXPECT_FALSE(chunk.exporteddynamicgrouptemplates(0).has_time_filter());

    // A regular export carries no uuids and no metadata entries; a user
    // without read right on the templates exports nothing.
    std::string regular;
    // The same metadata object is passed again, so the count of 1 and the empty entry list also
    // show that the call resets the values of the export before.
    m_groupeval->ExportDynamicGroupTemplates(kAdmin, Brix::Common::DataDefinition::ExportImport::REGULAR,
                                             {first.uuid()}, regular, metadata);
    EXPECT_EQ(metadata.count(), 1u);
    EXPECT_EQ(metadata.metadata_size(), 0);
    std::string none;
    // A missing read right is no error here; the templates are left out and the count is 0.
    m_groupeval->ExportDynamicGroupTemplates(kGuest, Brix::Common::DataDefinition::ExportImport::TEMPLATE, {},
                                             none, metadata);
    EXPECT_EQ(metadata.count(), 0u);

    OpenRequestRecord();
    // Two templates are imported but a single audit record is written, the one opened before the
    // call.
    m_groupeval->ImportDynamicGroupTemplates(&m_audit, kAdmin, text);
    ASSERT_EQ(m_audit.entries.size(), 1u);
    EXPECT_EQ(m_audit.entries[0].substr(m_audit.entries[0].find("ICU(")), "ICU(4294995968)");
    // Each name now has two distinct uuids, the original and its copy, so an import neither
    // overwrites nor merges templates with equal names.
    EXPECT_EQ(
        Committed("SELECT template_name, COUNT(DISTINCT template_uuid) FROM tbl_dynamic_group_templates "
                  "GROUP BY template_name ORDER BY template_name"),
        "First|2;Second|2");
    EXPECT_EQ(TemplateRow(first.uuid().uuid()), "First||0");
    // Both bytes have the continuation bit set, so the first field tag never ends and parsing
    // fails.
    EXPECT_EQ(Failure([&] { m_groupeval->ImportDynamicGroupTemplates(nullptr, kAdmin, "\xff\xff"); }),
              "ImportDynamicGroupTemplates: Invalid exported dynamic group templates");
    // The text is valid here, so the refusal comes from the missing write right on the template
    // type.
    EXPECT_EQ(Failure([&] { m_groupeval->ImportDynamicGroupTemplates(nullptr, kReader, text); }),
              "CUniqueModifier::AuthorizeUser: User " + kReader +
                  " is not authorized to access object 00000000-0000-0000-7004-000000000019 for: write");
}

}  // namespace
}  // namespace Brix::Testing
