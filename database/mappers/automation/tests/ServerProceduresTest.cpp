/*
 * Checks the helpers that read and write server tasks, triggers, their metadata and the redirect
 * links, each call inside a work that InWork supplies. Tasks and triggers are stored through their
 * records, and where a state has no such way in, rows are inserted by hand. Many tests fill the
 * output beforehand, because the calls differ in what they do with it: some append, some overwrite
 * and some leave it alone when there is nothing to read. Two tests need no database: the joining
 * of lists and the comparison of the SQL Server calls with the routine script.
 */
#include <gmock/gmock.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <string>
#include <vector>

#include "database/mappers/automation/AutomationCalls.h"
#include "database/mappers/automation/NotificationRedirectLink.h"
#include "database/mappers/automation/ServerProcedures.h"
#include "database/mappers/automation/tests/GenericMapperFixture.h"
#include "database/routines/RoutineScripts.h"
#include "database/testing/SqlServerCallCheck.h"

// The routine calls of the server side over server tasks and triggers
// written through their records, and the redirect links of notifications.

namespace Brix::Testing
{
namespace
{

using namespace Brix::Database::Common::DAL::OdbcOtl::Server;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::ProcedureCall;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;
using Strings = std::vector<std::string>;

// Joining loses data by design when a list is too long, so each case gives both the joined text
// and what can be read back from it. Both functions must agree on the separator and on the mark
// for left out elements.
TEST(MetadataListTest, JoinsWhatFitsAndReadsItBack)
{
    const std::string long500(500, 'a');
    const std::string long600(600, 'b');
    const std::string long1100(1100, 'c');
    // Every element is counted with its two characters of separator, against 1021. Joining stops
    // at the first element that does not fit: "x" would still have room after the 500 characters,
    // but is dropped too. The mark is not read back as an element, except in the last case, where
    // the dots are part of the cut element itself. The longest results are 1019 + 4 and 1020 + 3,
    // both 1023 characters.
    const struct
    {
        Strings list;
        std::string joined;
        Strings readBack;
    } cases[] = {
        {{}, "", {}},
        {{"a"}, "a", {"a"}},
        {{"a", "b"}, "a, b", {"a", "b"}},
        // 500 + 2 + 600 + 2 passes 1021: the second element is left out.
        {{long500, long600, "x"}, long500 + ",...", {long500}},
        // Exactly 1021 with its separator still fits.
        {{std::string(1019, 'd'), "e"}, std::string(1019, 'd') + ",...", {std::string(1019, 'd')}},
        {{std::string(1016, 'd'), "e"}, std::string(1016, 'd') + ", e", {std::string(1016, 'd'), "e"}},
        // A first element that does not fit alone is kept cut, never empty.
        {{long1100, "y"}, std::string(1020, 'c') + "...", {std::string(1020, 'c') + "..."}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.joined.substr(0, 20) + " (" + std::to_string(c.joined.size()) + ")");
        const std::string joined = JoinWithLimit(c.list, kMetadataListLimit);
        EXPECT_EQ(joined, c.joined);
        EXPECT_LT(joined.size(), kMetadataListLimit);
        EXPECT_EQ(SplitJoinedList(joined), c.readBack);
    }
    // A cut first element never ends inside a UTF-8 character.
    const std::string umlauts = []
    {
        // The single leading byte shifts the two-byte characters, so that they start at odd
        // positions. A cut after 1020 bytes would then split one of them; the text is cut at 1019,
        // which is "x" and 509 whole characters.
        std::string text = "x";
        for (int i = 0; i < 600; ++i)
            text += "\xc3\xa4";
        return text;
    }();
    EXPECT_EQ(JoinWithLimit({umlauts}, kMetadataListLimit), umlauts.substr(0, 1019) + "...");
    // The mark is recognised with a blank before it too, not just in the form ",..." that joining
    // writes.
    EXPECT_EQ(SplitJoinedList("a, b, ..."), (Strings{"a", "b"}));
}

// Adds nothing to its base; it gives these tests a suite name of their own.
class ServerProceduresTest : public CGenericMapperTest
{
};

TEST_F(ServerProceduresTest, ListsAppendAndSkipRemovedObjects)
{
    const ServerTask first = StoreServerTask(7);
    const ServerTask second = StoreServerTask(7);
    ServerTask removed = StoreServerTask(7);
    const ServerTask other = StoreServerTask(9);
    const ServerTrigger trigger = StoreServerTrigger(first);
    // The trigger was stored for the first task, so the relation to a task of another type is
    // added by hand. That gives the trigger two tasks whose types can be told apart.
    Execute({"INSERT INTO tbl_automation_server_task_trigger_relations VALUES (" + std::to_string(other.id) +
             ", " + Bytes(Text(other)) + ", " + std::to_string(trigger.id) + ", " + Bytes(Text(trigger)) +
             ")"});
    // Removed before the lists are read, so that three tasks of type 7 exist as rows and two are
    // expected.
    InWork([&](Work& work) { removed.Remove(work, kAutomationAdmin, -1); });

    // The entry put in beforehand shows whether a call appends to the list or clears it.
    Strings byType{"kept"}, byUser{"kept"}, forTrigger{"kept"}, triggers;
    ServerTaskTypes typed;
    InWork(
        [&](Work& work)
        {
            ServerTaskGetUuidsByType(work, 7, byType);
            ServerTaskGetUuidsByUser(work, kAutomationAdmin, byUser);
            ServerTaskGetUuidsForTrigger(work, Text(trigger), forTrigger);
            ServerTaskGetUuidsAndTypesForTrigger(work, Text(trigger), typed);
            ServerTriggerGetUuidsForTask(work, Text(first), triggers);
        });
    EXPECT_EQ(byType.front(), "kept");
    // The first element is the one put in beforehand, so the comparison starts behind it. The
    // order of the uuids is left open.
    EXPECT_THAT(Strings(byType.begin() + 1, byType.end()), UnorderedElementsAre(Text(first), Text(second)));
    EXPECT_THAT(Strings(byUser.begin() + 1, byUser.end()),
                UnorderedElementsAre(Text(first), Text(second), Text(other)));
    // Both readings of the trigger's tasks list the same tasks in the same
    // order; only one carries the types.
    ASSERT_EQ(forTrigger.size(), 3u);
    // Assertions, because the elements are accessed by index next. The list of uuids is one longer
    // on account of its first entry, so its index 1 belongs to index 0 of the typed list.
    ASSERT_EQ(typed.size(), 2u);
    EXPECT_EQ(forTrigger[1], typed[0].first);
    EXPECT_EQ(forTrigger[2], typed[1].first);
    EXPECT_THAT(typed, UnorderedElementsAre(std::pair{Text(first), ServerTaskType(7)},
                                            std::pair{Text(other), ServerTaskType(9)}));
    EXPECT_EQ(triggers, Strings{Text(trigger)});
}

// Each trigger departs from the plain one in a single property, so a uuid missing from a result
// points to the filter that removed it.
TEST_F(ServerProceduresTest, AllTriggersFilteredByStateValidityAndUserFlag)
{
    const ServerTask task = StoreServerTask(7);
    const ServerTrigger plain = StoreServerTrigger(task);
    const ServerTrigger invalid = StoreServerTrigger(task);
    const ServerTrigger userDisabled = StoreServerTrigger(task);
    const ServerTrigger stateDisabled = StoreServerTrigger(task);
    const ServerTrigger stateEnabled = StoreServerTrigger(task);
    ServerTrigger removed = StoreServerTrigger(task);
    // Being disabled has two sources: the trigger's own is_enabled flag, set by the user, and a
    // row in the table of states. The plain trigger has no state row.
    Execute({"UPDATE tbl_automation_server_triggers SET is_enabled = 0 WHERE trigger_uuid = " +
                 Bytes(Text(userDisabled)),
             "INSERT INTO tbl_automation_server_trigger_states VALUES (" + Bytes(Text(stateDisabled)) +
                 ", 0, NULL)",
             "INSERT INTO tbl_automation_server_trigger_states VALUES (" + Bytes(Text(stateEnabled)) +
                 ", 1, NULL)"});
    InWork(
        [&](Work& work)
        {
            // Validity is written for the valid triggers as well, so the results do not depend on
            // what a new trigger starts with. The reason 3 is read back at the end.
            ServerTriggerSetValidity(work, invalid.GetObjectUuid(), false, 3);
            for (const ServerTrigger* valid : {&plain, &userDisabled, &stateDisabled, &stateEnabled})
                ServerTriggerSetValidity(work, valid->GetObjectUuid(), true, 0);
            removed.Remove(work, kAutomationAdmin, -1);
        });
    // A flag of false means that the property is not asked for, not that its opposite is wanted:
    // with three times false the disabled and invalid triggers are listed too, and just the
    // removed one is absent.
    const auto all = [&](bool enabled, bool valid, bool userEnabled)
    {
        Strings triggers;
        InWork([&](Work& work) { ServerTriggerGetAllUuids(work, enabled, valid, userEnabled, triggers); });
        return triggers;
    };
    EXPECT_THAT(all(false, false, false), UnorderedElementsAre(Text(plain), Text(invalid), Text(userDisabled),
                                                               Text(stateDisabled), Text(stateEnabled)));
    // Drops the trigger whose state row says 0. A trigger without a state row counts as enabled,
    // and the user's flag is not looked at here.
    EXPECT_THAT(all(true, false, false),
                UnorderedElementsAre(Text(plain), Text(invalid), Text(userDisabled), Text(stateEnabled)));
    EXPECT_THAT(all(false, true, false), UnorderedElementsAre(Text(plain), Text(userDisabled),
                                                              Text(stateDisabled), Text(stateEnabled)));
    EXPECT_THAT(all(true, true, true), UnorderedElementsAre(Text(plain), Text(stateEnabled)));
    EXPECT_EQ(
        Committed("SELECT trigger_invalid_reason FROM tbl_automation_server_triggers WHERE trigger_uuid = " +
                  Bytes(Text(invalid))),
        "3");
}

TEST_F(ServerProceduresTest, TaskMetadataListsAndTheirEmptyColumns)
{
    const ServerTask task = StoreServerTask(7);
    // Three names of 400 characters exceed the limit: two take 804 with their separators, and a
    // third would make 1206. What is stored is 400 + 2 + 400 and the mark of 4, which is the 806
    // expected below.
    const Strings names(3, std::string(400, 'r'));
    InWork(
        [&](Work& work) {
            ServerTaskMetadataStore(work, task.id, Text(task),
                                    ServerTaskMetadata{{"a@x", "b@x"}, names, "/out"});
        });
    EXPECT_EQ(Committed("SELECT task_id, LENGTH(report_names), mail_recipients, file_system_path FROM "
                        "tbl_automation_server_task_metadata"),
              std::to_string(task.id) + "|806|a@x, b@x|/out");

    // Old values in all three fields, which have to be gone after a successful read.
    ServerTaskMetadata read{{"old"}, {"old"}, "old"};
    EXPECT_TRUE(InWork([&](Work& work) { return ServerTaskMetadataGetByUuid(work, Text(task), read); }));
    EXPECT_EQ(read.mailRecipients, (Strings{"a@x", "b@x"}));
    // The third name no longer fit.
    EXPECT_EQ(read.reportNames, Strings(2, std::string(400, 'r')));
    EXPECT_EQ(read.fileSystemPath, "/out");

    // Empty lists are stored as empty texts, which leave the reader's lists
    // as they were.
    InWork(
        [&](Work& work) {
            ServerTaskMetadataStore(work, task.id, Text(task), ServerTaskMetadata{{}, {}, ""});
        });
    EXPECT_EQ(Committed("SELECT report_names, mail_recipients FROM tbl_automation_server_task_metadata"),
              "|");
    // The lists and the path behave differently: an empty list column leaves the reader's list
    // alone, while an empty path overwrites the old one. A caller that wants empty lists has to
    // start with empty ones.
    ServerTaskMetadata kept{{"m"}, {"r"}, "p"};
    EXPECT_TRUE(InWork([&](Work& work) { return ServerTaskMetadataGetByUuid(work, Text(task), kept); }));
    EXPECT_EQ(kept.mailRecipients, Strings{"m"});
    EXPECT_EQ(kept.reportNames, Strings{"r"});
    EXPECT_EQ(kept.fileSystemPath, "");

    // Without a row the call answers false and does not touch the path. Compare the metadata of
    // triggers, where a missing row empties the fields.
    ServerTaskMetadata none{{"m"}, {"r"}, "p"};
    InWork([&](Work& work) { ServerTaskMetadataDelete(work, Text(task)); });
    EXPECT_FALSE(InWork([&](Work& work) { return ServerTaskMetadataGetByUuid(work, Text(task), none); }));
    EXPECT_EQ(none.fileSystemPath, "p");
}

TEST_F(ServerProceduresTest, TriggerMetadataStoredReadAndDeleted)
{
    const ServerTrigger trigger = StoreServerTrigger(StoreServerTask(7));
    // A failed read has to clear these three texts. Adding them together checks them at once,
    // since the sum is empty exactly when each part is.
    ServerTriggerMetadata read{"stale", "stale", "stale"};
    EXPECT_FALSE(
        InWork([&](Work& work) { return ServerTriggerMetadataGetByUuid(work, Text(trigger), read); }));
    EXPECT_EQ(read.description + read.timeSpecification + read.metadataConfiguration, "");

    InWork(
        [&](Work& work) {
            ServerTriggerMetadataStore(work, trigger.id, Text(trigger), {"daily", "0 3 * * *", "{}"});
        });
    EXPECT_TRUE(
        InWork([&](Work& work) { return ServerTriggerMetadataGetByUuid(work, Text(trigger), read); }));
    EXPECT_EQ(read.description, "daily");
    EXPECT_EQ(read.timeSpecification, "0 3 * * *");
    EXPECT_EQ(read.metadataConfiguration, "{}");
    InWork([&](Work& work) { ServerTriggerMetadataDelete(work, Text(trigger)); });
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_automation_server_trigger_metadata"), "0");
}

TEST_F(ServerProceduresTest, ReferencesOfAStaticObject)
{
    const ServerTask task = StoreServerTask(7);
    const ServerTrigger trigger = StoreServerTrigger(task);
    // The reference rows are written directly, both pointing at the same object, so each lookup
    // must find the task or the trigger and not the other.
    Execute({"INSERT INTO tbl_automation_server_task_so_references VALUES (" + std::to_string(task.id) +
                 ", " + Bytes(Text(task)) + ", " + Bytes(kAutomationPc1) + ")",
             "INSERT INTO tbl_automation_server_trigger_so_references VALUES (" + std::to_string(trigger.id) +
                 ", " + Bytes(Text(trigger)) + ", " + Bytes(kAutomationPc1) + ")"});
    Strings tasks, triggers, none;
    InWork(
        [&](Work& work)
        {
            ServerTaskGetUuidsByReferencedSo(work, kAutomationPc1, tasks);
            ServerTriggerGetUuidsByReferencedSo(work, kAutomationPc1, triggers);
            // A text that is no uuid matches nothing.
            ServerTaskGetUuidsByReferencedSo(work, "not a uuid", none);
        });
    EXPECT_EQ(tasks, Strings{Text(task)});
    EXPECT_EQ(triggers, Strings{Text(trigger)});
    EXPECT_THAT(none, IsEmpty());
}

TEST_F(ServerProceduresTest, RedirectLinksStoreLoadReplaceAndRemove)
{
    NotificationRedirectLink link;
    link.objectKey.set_uuid(AutomationUuid(600));
    // The time carries 890 microseconds on purpose. They do not survive storing: the loaded time
    // prints without a fraction.
    link.creationTime = boost::posix_time::ptime(
        boost::gregorian::date(2026, 3, 4),
        boost::posix_time::time_duration(5, 6, 7) + boost::posix_time::microseconds(890));
    // The length is given for the last two bytes, because a literal without it would end at the
    // zero byte. The data must come back byte for byte, zero and 0xff included.
    link.notificationObjectData = std::string(100, '\x01') + std::string("\0\xff", 2);
    link.staticObjectUuid = kAutomationPc2;

    // No link is stored yet, so the lookup by static object gives an empty result instead of an
    // error.
    EXPECT_FALSE(
        InWork([&](Work& work) { return NotificationRedirectLinksGetByStaticObject(work, kAutomationPc2); }));
    InWork([&](Work& work) { link.Store(work); });

    NotificationRedirectLink loaded;
    ASSERT_TRUE(InWork([&](Work& work) { return loaded.Load(work, link.objectKey); }));
    EXPECT_EQ(loaded.objectKey.uuid(), link.objectKey.uuid());
    EXPECT_EQ(loaded.staticObjectUuid, kAutomationPc2);
    EXPECT_EQ(loaded.notificationObjectData, link.notificationObjectData);
    EXPECT_EQ(boost::posix_time::to_simple_string(loaded.creationTime), "2026-Mar-04 05:06:07");
    const auto key =
        InWork([&](Work& work) { return NotificationRedirectLinksGetByStaticObject(work, kAutomationPc2); });
    ASSERT_TRUE(key);
    EXPECT_EQ(key->uuid(), link.objectKey.uuid());

    // A store of the same key replaces the row.
    link.notificationObjectData = "second";
    link.staticObjectUuid = kAutomationPc3;
    // Data, object and time all change while the key stays, so one row in the result means that it
    // was replaced and not added. A day later turns 4 March into 5 March.
    link.creationTime += boost::posix_time::hours(24);
    InWork([&](Work& work) { link.Store(work); });
    // The binary column is shown as hexadecimal digits: 73 65 63 6F 6E 64 are the bytes of
    // "second".
    EXPECT_EQ(
        Committed(
            "SELECT created_at, notification_object_data FROM tbl_automation_notification_redirect_links"),
        "2026-03-05 05:06:07|7365636F6E64");

    InWork([&](Work& work) { NotificationRedirectLinksRemove(work, link.objectKey); });
    NotificationRedirectLink untouched;
    untouched.notificationObjectData = "mine";
    // A key without a row gives false, and the record keeps what it held before.
    EXPECT_FALSE(InWork([&](Work& work) { return untouched.Load(work, link.objectKey); }));
    EXPECT_EQ(untouched.notificationObjectData, "mine");
}

TEST_F(ServerProceduresTest, RedirectLinkWithoutARealCreationTimeIsRefused)
{
    // A ptime can hold these three special values, none of which is a point in time that a date
    // column could take. Store has to throw for each of them before a row is written, as the count
    // at the end shows.
    for (const auto time : {boost::posix_time::ptime(boost::posix_time::not_a_date_time),
                            boost::posix_time::ptime(boost::posix_time::pos_infin),
                            boost::posix_time::ptime(boost::posix_time::neg_infin)})
    {
        SCOPED_TRACE(boost::posix_time::to_simple_string(time));
        NotificationRedirectLink link;
        link.objectKey.set_uuid(AutomationUuid(601));
        link.creationTime = time;
        EXPECT_THROW(InWork([&](Work& work) { link.Store(work); }), std::runtime_error);
    }
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_automation_notification_redirect_links"), "0");
}

TEST(ServerProceduresStatementsTest, SqlServerCallsMatchTheRoutineScript)
{
    const std::string& script = Brix::Database::Routines::GetMsSqlRoutineScript();
    // A call has to be listed in kServerAll to be compared with the script. The one exception is
    // matched as an exact list, so a second fault in that routine fails the test, and so does the
    // disappearance of the known one.
    for (const ProcedureCall& call : AutomationCalls::kServerAll)
    {
        const Strings faults = SqlServerCallFaults(script, call.Sql(DatabaseType::MSSQL));
        // SQL Server keeps a trigger's schedule text in twice the room that
        // MySQL does; the call binds the narrower width both take.
        if (call.procedure == std::string("usp_automation_server_trigger_metadata_store"))
            EXPECT_THAT(faults, ElementsAre("usp_automation_server_trigger_metadata_store: parameter 4 "
                                            "(@_time_specification nvarchar(512)) takes no char[255]"));
        else
            EXPECT_THAT(faults, IsEmpty()) << call.procedure;
    }
}

}  // namespace
}  // namespace Brix::Testing
