// The dynamic groups module in the groups test kernel on the test database:
// every row of its binding table answered over the bus with its audit
// entries, and the failures that reach the requester.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "database/groups/GroupevalManagementMapper.h"
#include "database/interfaces/DatabaseResource.h"
#include "groups/testing/GroupsKernel.h"
#include "kernel/module/AuditLog.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/SecurityException.h"
#include "kernel/testing/LogCapture.h"
#include "kernel/testing/TestMessages.h"
#include "kernel/testing/WaitUntil.h"
#include "messages/catalogue/Groupeval.h"
#include "messages/logs/EventLogReceived.h"

namespace Brix::Testing
{
namespace
{

namespace Msg = Brix::Common::Message::Groupeval;
namespace Audit = Brix::Common::Module::AuditSymbols;
using Brix::Common::DataDefinition::Common::Uuid;
using Brix::Common::DataDefinition::StaticObject::StaticObjectData;
using Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification;
using RequestPtr = std::shared_ptr<Brix::Common::Module::CRequest>;

// Filled by position from the generated rows, so the order of the fields must match the order of
// the values there. The handler is the key into RowRequests, and the binder tells whether the row
// writes audit entries.
struct CBindingRow
{
    int type;
    const char* message;
    const char* handler;
    const char* binder;
    bool enabled;
};

// The rows of data/dynamic-groups-bindings.tsv, generated at build time.
constexpr CBindingRow kRows[] = {
#include "GroupevalBindingRows.inc"
};

Uuid MakeUuid(const std::string& text)
{
    Uuid uuid;
    uuid.set_uuid(text);
    return uuid;
}

// Sets the name alone; whatever else the message holds keeps its default.
StaticObjectData Data(const std::string& name)
{
    StaticObjectData data;
    data.set_name(name);
    return data;
}

// A filter on one symbol, complete as the console sends it.
Brix::Common::DataDefinition::Filter::CompositeFilter Filter(std::int32_t symbol)
{
    Brix::Common::DataDefinition::Filter::CompositeFilter filter;
    filter.set_logicoperator(Brix::Common::DataDefinition::Filter::CompositeFilter::AND);
    auto& single = *filter.add_filters();
    single.set_symbol_id(symbol);
    single.set_used_operator(
        static_cast<Brix::Common::DataDefinition::Filter::FilterDefinition::Operators>(1));
    // Called for its effect only: it creates the operand, so that the filter carries one although
    // it is empty.
    single.mutable_operand();
    return filter;
}

/// The kernel, shared by the tests of one suite (a scratch database each).
class DynamicGroupsModuleTest : public testing::Test
{
protected:
    // One kernel serves the whole suite, so templates, groups and audit entries of earlier tests
    // are still there when a later one runs. Tests therefore count audit entries from a starting
    // number and not from zero.
    static void SetUpTestSuite()
    {
        s_kernel = new CGroupsKernel();
        s_kernel->Start();
    }
    // Deletes the kernel when the suite ends, rather than leaving it to the end of the program.
    static void TearDownTestSuite()
    {
        delete s_kernel;
        s_kernel = nullptr;
    }

    CGroupsKernel& K() { return *s_kernel; }

    // Goes through the module like a console request and waits for the answer, so the template
    // exists on return. It can leave audit entries of its own, which a test must let arrive before
    // it starts counting.
    StaticObjectIdentification CreateTemplate(const std::string& name)
    {
        auto request = std::make_shared<Msg::CCreateDynamicGroupTemplateRequest>();
        request->SetStaticObjectData(Data(name));
        request->SetFilter(Filter(1));
        return K().Ask<Msg::CCreateDynamicGroupTemplateResponse>(request)->GetStaticObjectIdentification();
    }
    // Takes the template's uuid as text, hence the uuid().uuid() at the callers: the first gives
    // the Uuid message, the second its string. The group is put under the root group.
    StaticObjectIdentification CreateGroup(const std::string& name, const std::string& groupTemplate)
    {
        auto request = std::make_shared<Msg::CCreateDynamicGroupRequest>();
        request->SetStaticObjectData(Data(name));
        request->SetParentGroupUuid(MakeUuid(CGroupsKernel::kRootGroup));
        request->SetGroupTemplateUuid(MakeUuid(groupTemplate));
        return K().Ask<Msg::CCreateDynamicGroupResponse>(request)->GetStaticObjectIdentification();
    }
    // Reads the changes from the database mapper and not over the bus, which gives the diff tests
    // something to compare the module's answer with.
    Brix::Common::DataDefinition::Group::DynamicGroupTemplateChanges History(const std::string& groupTemplate)
    {
        Brix::Common::DataDefinition::Group::DynamicGroupTemplateChanges changes;
        std::dynamic_pointer_cast<Brix::Common::Database::IGroupevalManagementMapper>(
            K().kernel.DatabaseResource()->GetMapper(11))
            ->GetDynamicGroupTemplateHistory(CGroupsKernel::kAdministrator, groupTemplate, changes);
        return changes;
    }

    /// The audit entries that arrive after `before` entries were there,
    /// once `count` of them have come (or after the wait).
    std::vector<std::shared_ptr<Brix::Common::Message::Logs::CEventLogReceived>> EntriesAfter(
        std::size_t before, std::size_t count)
    {
        // The result is ignored on purpose: if the entries don't come in time, the caller gets
        // fewer and its own checks fail. With a count of 0 the condition holds at once and nothing
        // is waited for.
        WaitUntil([&] { return K().AuditEntries().size() >= before + count; });
        // A copy, so the erase leaves the kernel's list alone. With before at 5 and count at 1,
        // the wait is for a sixth entry, and the first 5 are then dropped.
        auto entries = K().AuditEntries();
        entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(before));
        return entries;
    }

    /// The request of each row, with what it needs made through the bus
    /// first.
    std::map<std::string, std::function<RequestPtr()>> RowRequests()
    {
        // Maps a handler name to a function and not to a finished request, so the templates and
        // groups a row needs are made only when its turn comes, not all when the map is built.
        return {
            {"CreateDynamicGroup",
             [this]
             {
                 auto request = std::make_shared<Msg::CCreateDynamicGroupRequest>();
                 request->SetStaticObjectData(Data("Created group"));
                 request->SetParentGroupUuid(MakeUuid(CGroupsKernel::kRootGroup));
                 request->SetGroupTemplateUuid(CreateTemplate("For a new group").uuid());
                 return request;
             }},
            {"CreateDynamicGroupTemplate",
             []
             {
                 // Needs nothing made beforehand, so unlike the other functions this one captures
                 // nothing.
                 auto request = std::make_shared<Msg::CCreateDynamicGroupTemplateRequest>();
                 request->SetStaticObjectData(Data("Created template"));
                 request->SetFilter(Filter(1));
                 return request;
             }},
            {"GetDynamicGroupTemplate",
             [this]
             {
                 auto request = std::make_shared<Msg::CGetDynamicGroupTemplateRequest>();
                 request->SetTemplateUuid(CreateTemplate("Read template").uuid());
                 return request;
             }},
            {"GetDynamicGroup",
             [this]
             {
                 auto request = std::make_shared<Msg::CGetDynamicGroupRequest>();
                 request->SetGroupUuid(
                     CreateGroup("Read group", CreateTemplate("For a read group").uuid().uuid()).uuid());
                 return request;
             }},
            {"ModifyDynamicGroup",
             [this]
             {
                 auto request = std::make_shared<Msg::CModifyDynamicGroupRequest>();
                 // Kept in a variable because it is used twice: the group is created from it, and
                 // the change names it again so that the group stays on the same template.
                 const auto groupTemplate = CreateTemplate("For a renamed group");
                 request->SetStaticObjectIdentification(
                     CreateGroup("Group to rename", groupTemplate.uuid().uuid()));
                 request->SetOrder(-1);
                 request->SetStaticObjectData(Data("Renamed group"));
                 request->SetGroupTemplateUuid(groupTemplate.uuid());
                 return request;
             }},
            {"ModifyDynamicGroupTemplate",
             [this]
             {
                 auto request = std::make_shared<Msg::CModifyDynamicGroupTemplateRequest>();
                 request->SetStaticObjectIdentification(CreateTemplate("Template to rename"));
                 request->SetStaticObjectData(Data("Renamed template"));
                 // The same filter the template was created with, so the name is all that changes.
                 request->SetFilter(Filter(1));
                 return request;
             }},
            {"MoveDynamicGroup",
             [this]
             {
                 auto request = std::make_shared<Msg::CMoveDynamicGroupRequest>();
                 request->SetStaticObjectIdentification(
                     CreateGroup("Group to move", CreateTemplate("For a moved group").uuid().uuid()));
                 // CreateGroup put the group under the root group, so the subgroup is a different
                 // parent.
                 request->SetNewParentGroupUuid(MakeUuid(CGroupsKernel::kSubGroup));
                 return request;
             }},
            {"RemoveDynamicGroup",
             [this]
             {
                 auto request = std::make_shared<Msg::CRemoveDynamicGroupRequest>();
                 request->SetStaticObjectIdentification(
                     CreateGroup("Group to remove", CreateTemplate("For a removed group").uuid().uuid()));
                 return request;
             }},
            {"RemoveDynamicGroupTemplate",
             [this]
             {
                 auto request = std::make_shared<Msg::CRemoveDynamicGroupTemplateRequest>();
                 request->SetStaticObjectIdentification(CreateTemplate("Template to remove"));
                 return request;
             }},
            {"ExportDynamicGroupTemplates",
             [this]
             {
                 auto request = std::make_shared<Msg::CExportDynamicGroupTemplatesRequest>();
                 request->GetTemplateUuids().push_back(CreateTemplate("Exported template").uuid());
                 return request;
             }},
            {"ImportDynamicGroupTemplates",
             [this]
             {
                 // The serialized templates come from an export made just before, so the import
                 // gets data the module itself has written. The exported template still exists
                 // when it is imported back.
                 auto exporting = std::make_shared<Msg::CExportDynamicGroupTemplatesRequest>();
                 exporting->GetTemplateUuids().push_back(CreateTemplate("Template to import").uuid());
                 auto request = std::make_shared<Msg::CImportDynamicGroupTemplatesRequest>();
                 request->SetSerializedTemplates(
                     K().Ask<Msg::CExportDynamicGroupTemplatesResponse>(exporting)->GetSerializedTemplates());
                 return request;
             }},
            {"GetDynamicGroupTemplateDiff",
             [this]
             {
                 const auto groupTemplate = CreateTemplate("Compared template");
                 auto request = std::make_shared<Msg::CGetDGTemplateDiffRequest>();
                 request->SetTemplateUuid(groupTemplate.uuid());
                 // A new template already has one change, the one from its creation, so index 0
                 // exists without any modification.
                 request->SetChangeUuid(History(groupTemplate.uuid().uuid()).changes(0).changeuuid());
                 return request;
             }},
        };
    }

    static CGroupsKernel* s_kernel;
};

CGroupsKernel* DynamicGroupsModuleTest::s_kernel = nullptr;

// Drives the test from the table: each row looks up its request by handler name, sends it, and
// checks the answer and the audit entries. A new row without a function in RowRequests fails here.
TEST_F(DynamicGroupsModuleTest, EveryRowOfTheBindingTableAnswersItsRequestWithItsAuditEntries)
{
    auto requests = RowRequests();
    for (const auto& row : kRows)
    {
        SCOPED_TRACE(row.handler);
        // An ASSERT leaves the whole test, so a disabled row or one without a request also ends
        // the check of the rows after it.
        ASSERT_TRUE(row.enabled);
        const auto scenario = requests.find(row.handler);
        ASSERT_NE(scenario, requests.end()) << "no request for the row";
        // Calling the function also creates what the request needs, so it has to happen before the
        // audit entries are counted.
        const auto request = scenario->second();
        EXPECT_EQ(request->GetType(), row.type);
        // Turned into a string because comparing two character pointers would compare addresses
        // and not text.
        const bool audited = std::string(row.binder) == "BindSynchronousWithAuditLog";
        // The entries of what the scenario made first are in by then.
        WaitUntil([] { return false; }, std::chrono::milliseconds(50));
        // Taken after the pause and right before the request, so that entries from the preparation
        // aren't taken for entries of the row.
        const std::size_t before = K().AuditEntries().size();

        const auto response = K().AskAny(request);
        // A response has the number after its request's type: a request of type 100 would be
        // answered by type 101. The request id ties the answer to this very request.
        EXPECT_EQ(response->GetType(), row.type + 1);
        EXPECT_EQ(response->GetRequestId(), request->GetRequestId());

        const auto entries = EntriesAfter(before, audited ? 1 : 0);
        if (!audited)
        {
            EXPECT_TRUE(entries.empty());
            continue;
        }
        ASSERT_FALSE(entries.empty());
        for (const auto& entry : entries)
        {
            // Looks at every entry that has arrived, since a handler may write more than one; a
            // single one that isn't a success fails the row.
            EXPECT_EQ(entry->GetSymbolContainer()->GetResourceId(Audit::Result),
                      static_cast<std::int64_t>(Audit::ResultSuccess))
                << AuditText(*entry);
        }
    }
    // The lookup above shows that each row has a request. Equal sizes show the reverse, that no
    // request is left over from a row taken out of the table.
    EXPECT_EQ(requests.size(), std::size(kRows)) << "a request for a row the table does not have";
}

TEST_F(DynamicGroupsModuleTest, AStoreFailureReachesTheRequesterAndItsEntryIsWrittenAsFailure)
{
    CLogCapture log;
    const auto groupTemplate = CreateTemplate("In use");
    // The group is never used again by the test; it exists to keep the template in use, which
    // makes the store refuse the removal.
    CreateGroup("Using it", groupTemplate.uuid().uuid());
    // The condition never holds, so this is a plain pause of 50 ms that lets the entries of the
    // two creations arrive before they are counted.
    WaitUntil([] { return false; }, std::chrono::milliseconds(50));
    const std::size_t before = K().AuditEntries().size();
    auto request = std::make_shared<Msg::CRemoveDynamicGroupTemplateRequest>();
    request->SetStaticObjectIdentification(groupTemplate);
    try
    {
        // A failure in the handler comes back to the requester as an exception thrown from Ask,
        // with both the text and the localized text id.
        K().Ask<Msg::CRemoveDynamicGroupTemplateResponse>(request);
        FAIL() << "removed a template that a group uses";
    }
    catch (const Brix::Common::Module::CLocalizedException& e)
    {
        EXPECT_STREQ(e.what(), "RemoveDynamicGroupTemplate: template is still used by some dynamic group");
        EXPECT_EQ(e.GetLocalizedTextId(), 0x300000007u);
    }
    // The entry the handler started before the store refused.
    const auto entries = EntriesAfter(before, 1);
    // An ASSERT, because the next check reads the first entry and must not run on an empty list.
    ASSERT_EQ(entries.size(), 1u);
    // Two symbols, the result and the uuid of the template. The denied removal in the next test
    // gives the same text but for the result, which ends in 461 there and in 460 here.
    EXPECT_EQ(AuditText(*entries[0]),
              "0x710000000000454 0x71000000000044b 0x710000000000460 " + groupTemplate.uuid().uuid());
    EXPECT_TRUE(log.Contains("Removing dynamic group template with uuid " + groupTemplate.uuid().uuid()));
    EXPECT_TRUE(
        log.Contains("Exception in module:CGroupevalModule exception:RemoveDynamicGroupTemplate: "
                     "template is still used by some dynamic group"));
}

TEST_F(DynamicGroupsModuleTest, AUserWithoutWriteRightsIsDeniedAndTheEntrySaysSo)
{
    const auto groupTemplate = CreateTemplate("Not removable by the reader");
    WaitUntil([] { return false; }, std::chrono::milliseconds(50));
    const std::size_t before = K().AuditEntries().size();
    auto request = std::make_shared<Msg::CRemoveDynamicGroupTemplateRequest>();
    request->SetStaticObjectIdentification(groupTemplate);
    // Sent as the reader. Any exception will do here; that the cause was missing rights is shown
    // by the result in the audit entry below.
    EXPECT_ANY_THROW(K().Ask<Msg::CRemoveDynamicGroupTemplateResponse>(request, CGroupsKernel::kReader));
    const auto entries = EntriesAfter(before, 1);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(AuditText(*entries[0]),
              "0x710000000000454 0x71000000000044b 0x710000000000461 " + groupTemplate.uuid().uuid());

    // The template is still there.
    auto read = std::make_shared<Msg::CGetDynamicGroupTemplateRequest>();
    // Asked without naming the reader, so the template's presence is checked apart from what the
    // reader may see.
    read->SetTemplateUuid(groupTemplate.uuid());
    EXPECT_EQ(K().Ask<Msg::CGetDynamicGroupTemplateResponse>(read)->GetStaticObjectData().name(),
              "Not removable by the reader");
}

TEST_F(DynamicGroupsModuleTest, AMessageOfAnotherClassUnderARequestsTypeFailsAndTheNextRequestIsAnswered)
{
    CLogCapture log;
    // The message has the type number of a group request but is of another class, so it reaches
    // the handler for that type and fails there. It is posted and not asked, and the log is where
    // the failure shows.
    K().Post(std::make_shared<CTestMessage>(Msg::CGetDynamicGroupRequest::GetClassType()));
    EXPECT_TRUE(WaitUntil([&] { return log.Contains("Bad mapping of request type and message type"); }));
    auto request = std::make_shared<Msg::CGetDynamicGroupTemplateRequest>();
    // Creating and reading a template takes two answered requests, which shows that the bad
    // message did not stop the module.
    request->SetTemplateUuid(CreateTemplate("After the wrong message").uuid());
    EXPECT_EQ(K().Ask<Msg::CGetDynamicGroupTemplateResponse>(request)->GetStaticObjectData().name(),
              "After the wrong message");
}

TEST_F(DynamicGroupsModuleTest, TheRemovedGroupIsAnsweredWithTheIdentificationTheRequestSent)
{
    auto request = std::make_shared<Msg::CRemoveDynamicGroupRequest>();
    auto identification = CreateGroup("Removed", CreateTemplate("For the removed").uuid().uuid());
    // Overwritten after the creation, so the request carries a value set by hand. Comparing the
    // serialized bytes checks that this value, too, comes back as it was sent.
    identification.set_versionguard(-1);
    request->SetStaticObjectIdentification(identification);
    const auto response = K().Ask<Msg::CRemoveDynamicGroupResponse>(request);
    EXPECT_EQ(response->GetStaticObjectIdentification().SerializeAsString(),
              identification.SerializeAsString());
}

TEST_F(DynamicGroupsModuleTest, TheDiffOfATemplatesChangesGivesTheChangeAndTheOneBefore)
{
    const auto groupTemplate = CreateTemplate("Changed twice");
    auto modify = std::make_shared<Msg::CModifyDynamicGroupTemplateRequest>();
    modify->SetStaticObjectIdentification(groupTemplate);
    modify->SetStaticObjectData(Data("Changed twice"));
    // The name stays the same and only the filter's symbol goes from 1 to 2, which is enough to be
    // recorded as a change.
    modify->SetFilter(Filter(2));
    K().Ask<Msg::CModifyDynamicGroupTemplateResponse>(modify);
    const auto history = History(groupTemplate.uuid().uuid());
    // One change from the creation and one from the modification, oldest first. It is an ASSERT
    // because both are read by index below.
    ASSERT_EQ(history.changes_size(), 2);

    auto diff = std::make_shared<Msg::CGetDGTemplateDiffRequest>();
    diff->SetTemplateUuid(groupTemplate.uuid());
    diff->SetChangeUuid(history.changes(1).changeuuid());
    const auto second = K().Ask<Msg::CGetDGTemplateDiffResponse>(diff);
    EXPECT_EQ(second->GetActual().SerializeAsString(), history.changes(1).SerializeAsString());
    EXPECT_EQ(second->GetPrevious().SerializeAsString(), history.changes(0).SerializeAsString());

    // The first change has nothing before it.
    diff = std::make_shared<Msg::CGetDGTemplateDiffRequest>();
    diff->SetTemplateUuid(groupTemplate.uuid());
    diff->SetChangeUuid(history.changes(0).changeuuid());
    const auto first = K().Ask<Msg::CGetDGTemplateDiffResponse>(diff);
    EXPECT_EQ(first->GetActual().SerializeAsString(), history.changes(0).SerializeAsString());
    // The answer has no flag for a missing predecessor; it shows in a previous change without a
    // change uuid.
    EXPECT_FALSE(first->GetPrevious().has_changeuuid());
}

// Two refusals of the same request: first a change uuid that the template's history does not hold,
// then a real one asked for by a user without the right to the audit log. Each has its own
// exception class and text id.
TEST_F(DynamicGroupsModuleTest, TheDiffRefusesAnUnknownChangeAndAUserWhoMayNotReadTheAuditLog)
{
    const auto groupTemplate = CreateTemplate("Never changed that way");
    const std::string unknown = "00000000-0000-0000-0a0e-00000000beef";
    auto diff = std::make_shared<Msg::CGetDGTemplateDiffRequest>();
    diff->SetTemplateUuid(groupTemplate.uuid());
    diff->SetChangeUuid(MakeUuid(unknown));
    try
    {
        K().Ask<Msg::CGetDGTemplateDiffResponse>(diff);
        FAIL() << "answered a change the template never had";
    }
    catch (const Brix::Common::Module::CLocalizedException& e)
    {
        EXPECT_EQ(
            std::string(e.what()),
            "CGroupevalModule:GetDynamicGroupTemplateDiff() Specified dynamic group template change event "
            "was not found [Uuid=" +
                unknown + "]");
        EXPECT_EQ(e.GetLocalizedTextId(), 0x40000002Bu);
    }

    diff = std::make_shared<Msg::CGetDGTemplateDiffRequest>();
    diff->SetTemplateUuid(groupTemplate.uuid());
    // A change that does exist, so that the refusal can only come from the user's rights and not
    // from an unknown uuid as above.
    diff->SetChangeUuid(History(groupTemplate.uuid().uuid()).changes(0).changeuuid());
    try
    {
        K().Ask<Msg::CGetDGTemplateDiffResponse>(diff, CGroupsKernel::kReader);
        FAIL() << "the reader may not read the audit log";
    }
    catch (const Brix::Common::Security::CSecurityException& e)
    {
        EXPECT_STREQ(e.what(), "No access to audit log");
        EXPECT_EQ(e.GetLocalizedTextId(), std::optional<std::uint64_t>(0x1000000A0));
    }
}

}  // namespace
}  // namespace Brix::Testing
