/*
 * Exercises the generic automation mapper against a real database: records or plain SQL put rows
 * in place, a call on the mapper reads or changes them, and the checks look at return values,
 * output parameters and the stored rows. Many outputs start with a marker such as "kept", -1 or
 * 77, which shows whether a call adds to its output, replaces it or leaves it alone. The guard a
 * record holds after Store is the reference for the calls that take a guard, and tests pass it as
 * is or shifted by one. Stored state is compared as text, with columns joined by "|" and rows by
 * ";". One test swaps in a derived mapper to force a retry and a removal in the middle of a
 * listing.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/lexical_cast.hpp>
#include <boost/uuid/string_generator.hpp>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "DataDefinition/Task/clienttaskconfiguration_proto.pb.h"
#include "database/hierarchy/testing/HierarchyLoaders.h"
#include "database/mappers/automation/ClientTaskRecord.h"
#include "database/mappers/automation/ClientTriggerGroupRecord.h"
#include "database/mappers/automation/ClientTriggerRecord.h"
#include "database/mappers/automation/ServerProcedures.h"
#include "database/mappers/automation/tests/GenericMapperFixture.h"
#include "database/odbc/OtlConnect.h"
#include "database/testing/UuidLiteral.h"
#include "database/transactions/DatabaseRetryException.h"
#include "kernel/module/DatabaseException.h"
#include "kernel/module/SecurityException.h"

// The generic automation mapper over client tasks, trigger groups, server
// tasks and server triggers written through their records.

namespace Brix::Testing
{
namespace
{

using namespace Brix::Database::Common::DAL::OdbcOtl::Server;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::ThrowsMessage;
using testing::UnorderedElementsAre;
using Strings = std::vector<std::string>;
using UuidSet = std::set<std::string>;
using Uuid = Brix::Common::DataDefinition::Common::Uuid;
using Package = Brix::Common::DataDefinition::Repository::RepositoryPackage;
using ServerTaskConfiguration = Brix::Common::DataDefinition::Task::ServerTaskConfiguration;
using ServerTriggerConfiguration = Brix::Common::DataDefinition::Trigger::ServerTriggerConfiguration;
using ClientTaskConfiguration = Brix::Common::DataDefinition::Task::ClientTaskConfiguration;
using Info = Brix::Common::Database::ClientTriggerGroupInfo;
using Time = boost::posix_time::ptime;
using Work = Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;

// Version and system are the same constants that PackageValues writes, so a lookup built here can
// differ from a stored row in its id and language only.
Package PackageOf(const std::string& id, const std::string& language = "")
{
    Package package;
    package.set_package_type(Package::SOFTWARE);
    package.set_package_app_id(id);
    package.set_package_version("1.0");
    package.set_package_os("linux");
    // An empty language leaves the field unset instead of setting it to an empty text. The lookup
    // then has no language to filter by, whereas a set one narrows the result.
    if (!language.empty())
        package.set_package_lang(language);
    return package;
}

// Adds client tasks, trigger groups and raw reference rows to what the base fixture offers. The
// reference rows go in as plain SQL, so a test can point at objects in states of its own choosing,
// removed ones included.
class GenericMapperTest : public CGenericMapperTest
{
protected:
    // The type passed in goes to the record alone, while the serialized configuration is an
    // on-demand scan whatever the type. Tests may therefore pick types such as 4 or 6 freely
    // without the configuration following.
    CClientTaskRecord StoreClientTask(int taskType)
    {
        ClientTaskConfiguration configuration;
        configuration.set_tasktype(ClientTaskConfiguration::OnDemandScan);
        CClientTaskRecord task(taskType, "scan", "disks", 0, configuration.SerializeAsString(),
                               std::string(40, 'e'));
        // Store runs on the captured record itself, not on a copy, so the record returned
        // afterwards is the one to take id, uuid and guard from.
        InWork([&](Work& work) { task.Store(work, kAutomationAdmin, -1); });
        return task;
    }

    // A default-constructed time is not_a_date_time, which is special, so leaving the argument out
    // gives a group without expiration. A real time sets the flag and serves as both expiration
    // values.
    CClientTriggerGroupRecord StoreGroup(const CClientTaskRecord& task, const Time& latestExpiration = {})
    {
        CClientTriggerGroupRecord group(2, "nightly", "cfg", task.id, task.uuid, task.taskType,
                                        !latestExpiration.is_special(), true, latestExpiration,
                                        latestExpiration);
        InWork([&](Work& work) { group.Store(work, kAutomationAdmin, -1); });
        return group;
    }

    // The INSERT names no columns, so id, uuid and the given values have to follow the column
    // order of the table. The caller supplies the tail, either one uuid or the five values from
    // PackageValues.
    static std::string Reference(const std::string& table, int id, const std::string& uuid,
                                 const std::string& values)
    {
        return "INSERT INTO " + table + " VALUES (" + std::to_string(id) + ", " + Bytes(uuid) + ", " +
               values + ")";
    }

    // Gives the tail of a package reference: for "editor" and "de" it is 3, 'editor', '1.0',
    // 'linux', 'de'. An empty language becomes an unquoted NULL, which is a different value from
    // an empty text in the column.
    static std::string PackageValues(const std::string& id, const std::string& language)
    {
        return "3, '" + id + "', '1.0', 'linux', " + (language.empty() ? "NULL" : "'" + language + "'");
    }
};

TEST_F(GenericMapperTest, FindsTheLiveObjectsThatReferenceAStaticObjectAndAPackage)
{
    const CClientTaskRecord client = StoreClientTask(4);
    const ServerTask task = StoreServerTask(7);
    ServerTask removed = StoreServerTask(7);
    const ServerTrigger trigger = StoreServerTrigger(task);
    // The task is removed before its reference rows are inserted, so those rows exist whatever
    // Remove does to references. Nothing but the mapper's own check for removed objects can then
    // keep this task out of the results.
    InWork([&](Work& work) { removed.Remove(work, kAutomationAdmin, -1); });
    Execute(
        {Reference("tbl_automation_client_task_so_references", client.id, Text(client),
                   Bytes(kAutomationLab)),
         Reference("tbl_automation_server_task_so_references", task.id, Text(task), Bytes(kAutomationLab)),
         Reference("tbl_automation_server_task_so_references", removed.id, Text(removed),
                   Bytes(kAutomationLab)),
         Reference("tbl_automation_server_trigger_so_references", trigger.id, Text(trigger),
                   Bytes(kAutomationLab)),
         Reference("tbl_automation_client_task_repository_references", client.id, Text(client),
                   PackageValues("editor", "de")),
         Reference("tbl_automation_client_task_repository_references", client.id, Text(client),
                   PackageValues("editor", "en")),
         Reference("tbl_automation_server_task_repository_references", task.id, Text(task),
                   PackageValues("editor", "en")),
         Reference("tbl_automation_server_trigger_repository_references", trigger.id, Text(trigger),
                   PackageValues("editor", "")),
         Reference("tbl_automation_server_task_repository_references", removed.id, Text(removed),
                   PackageValues("editor", "en"))});

    // The marker in the first set must survive, as the call adds to the sets it is given and does
    // not clear them.
    UuidSet clients{"kept"}, tasks, triggers;
    m_generic->GetUuidsByReferencedStaticObject(kAutomationLab, clients, tasks, triggers);
    EXPECT_EQ(clients, (UuidSet{"kept", Text(client)}));
    EXPECT_EQ(tasks, UuidSet{Text(task)});
    EXPECT_EQ(triggers, UuidSet{Text(trigger)});

    // Without a language every language matches; a task referring twice is
    // listed once.
    UuidSet anyClients, anyTasks, anyTriggers;
    m_generic->GetUuidsByReferencedPackage(PackageOf("editor"), anyClients, anyTasks, anyTriggers);
    EXPECT_EQ(anyClients, UuidSet{Text(client)});
    EXPECT_EQ(anyTasks, UuidSet{Text(task)});
    EXPECT_EQ(anyTriggers, UuidSet{Text(trigger)});
    // With "de" only the client task is left. The server task refers to the "en" package, and the
    // trigger's row has NULL as language, which does not count as a match for a language that was
    // asked for.
    UuidSet deClients, deTasks, deTriggers;
    m_generic->GetUuidsByReferencedPackage(PackageOf("editor", "de"), deClients, deTasks, deTriggers);
    EXPECT_EQ(deClients, UuidSet{Text(client)});
    EXPECT_THAT(deTasks, IsEmpty());
    EXPECT_THAT(deTriggers, IsEmpty());
}

TEST_F(GenericMapperTest, ReferencedPackagesByTheValidityOfTheirObjects)
{
    const CClientTaskRecord client = StoreClientTask(4);
    const ServerTask task = StoreServerTask(7);
    // Both owners refer to "editor" without a language, and only the server task refers to
    // "viewer". The two updates then make the client task valid and the server task invalid, so
    // "editor" is due in both result lists: validity belongs to the referring object, not to the
    // package.
    Execute({Reference("tbl_automation_client_task_repository_references", client.id, Text(client),
                       PackageValues("editor", "")),
             Reference("tbl_automation_server_task_repository_references", task.id, Text(task),
                       PackageValues("editor", "")),
             Reference("tbl_automation_server_task_repository_references", task.id, Text(task),
                       PackageValues("viewer", "en")),
             "UPDATE tbl_automation_client_tasks SET task_is_valid = 1",
             "UPDATE tbl_automation_server_tasks SET task_is_valid = 0"});
    Brix::Common::Database::AutomationTypes::Packages valid, invalid;
    m_generic->GetReferencedPackages(Package::SOFTWARE, valid, invalid);
    ASSERT_EQ(valid.size(), 1u);
    EXPECT_EQ(valid[0].package_app_id(), "editor");
    // A NULL language comes back as an unset field, so a package that is read here can be told
    // from one with a language.
    EXPECT_FALSE(valid[0].has_package_lang());
    EXPECT_EQ(valid[0].package_type(), Package::SOFTWARE);
    ASSERT_EQ(invalid.size(), 2u);
    // Reading an unset language yields an empty text, which is why the first entry is "editor/".
    // The order of the list is left open.
    EXPECT_THAT((Strings{invalid[0].package_app_id() + "/" + invalid[0].package_lang(),
                         invalid[1].package_app_id() + "/" + invalid[1].package_lang()}),
                UnorderedElementsAre("editor/", "viewer/en"));

    // The same rows yield nothing for another package type, so the type filters both lists.
    Brix::Common::Database::AutomationTypes::Packages none, stillNone;
    m_generic->GetReferencedPackages(Package::AGENT, none, stillNone);
    EXPECT_THAT(none, IsEmpty());
    EXPECT_THAT(stillNone, IsEmpty());
}

TEST_F(GenericMapperTest, ServerTasksByTypeAndUserAndTheTriggersOfATask)
{
    const ServerTask report = StoreServerTask(5);
    const ServerTask notification = StoreServerTask(7);
    const ServerTrigger trigger = StoreServerTrigger(report);
    // Gives the second task to the reader directly in the table. Each of the two users then owns
    // exactly one task, and the lookups by user can be told apart.
    Execute({"UPDATE tbl_automation_server_tasks SET user_uuid = " + Bytes(kAutomationReader) +
             " WHERE task_uuid = " + Bytes(Text(notification))});

    // Only the list by type starts with an entry; it must come first in the result, because new
    // uuids are appended.
    Strings byType{"kept"}, byAdmin, byReader, triggers;
    m_generic->GetServerTaskUuidsByType(5, byType);
    m_generic->GetServerTaskUuidsByUser(kAutomationAdmin, byAdmin);
    m_generic->GetServerTaskUuidsByUser(kAutomationReader, byReader);
    m_generic->GetServerTriggerUuidsForTask(Text(report), triggers);
    EXPECT_THAT(byType, ElementsAre("kept", Text(report)));
    EXPECT_EQ(byAdmin, Strings{Text(report)});
    EXPECT_EQ(byReader, Strings{Text(notification)});
    EXPECT_EQ(triggers, Strings{Text(trigger)});
}

TEST_F(GenericMapperTest, ConfigurationsComeWithTheirGuardAndUser)
{
    const ServerTask task =
        StoreServerTask(5, ServerTaskConfigurationOf(ServerTaskConfiguration::GENERATE_REPORT));
    const ServerTrigger trigger = StoreServerTrigger(task);
    // No task is handed to this trigger, unlike the one made from a task above. It is stored by
    // the admin as well, yet the user expected for it below is not the admin, so the reported user
    // is not simply whoever stored the trigger.
    ServerTrigger lonely(1, "alone", "", "", -1, true);
    InWork([&](Work& work) { lonely.Store(work, kAutomationAdmin, -1); });

    ServerTaskConfiguration configuration;
    std::int64_t guard = 0;
    std::string user;
    ASSERT_TRUE(m_generic->GetServerTaskConfiguration(Text(task), configuration, guard, user));
    EXPECT_EQ(configuration.tasktype(), ServerTaskConfiguration::GENERATE_REPORT);
    // The guard read with a configuration equals the one the record holds after Store, so a caller
    // can hand it on to the calls that check a guard.
    EXPECT_EQ(guard, task.guard);
    EXPECT_EQ(user, kAutomationAdmin);

    ServerTriggerConfiguration triggerConfiguration;
    ASSERT_TRUE(m_generic->GetServerTriggerConfiguration(Text(trigger), triggerConfiguration, guard, user));
    EXPECT_EQ(guard, trigger.guard);
    EXPECT_EQ(user, kAutomationAdmin);
    ASSERT_TRUE(m_generic->GetServerTriggerConfiguration(Text(lonely), triggerConfiguration, guard, user));
    EXPECT_EQ(user, "00000000-0000-0000-0000-000000000000");

    const CClientTaskRecord client = StoreClientTask(4);
    ClientTaskConfiguration clientConfiguration;
    // Client tasks are read without a user; this getter reports configuration and guard only.
    ASSERT_TRUE(m_generic->GetClientTaskConfiguration(Text(client), clientConfiguration, guard));
    EXPECT_EQ(guard, client.guard);

    // Unknown, malformed and removed objects leave the outputs alone.
    ServerTask removed = StoreServerTask(5);
    InWork([&](Work& work) { removed.Remove(work, kAutomationAdmin, -1); });
    // The earlier reads have filled both variables, so they get fresh markers here. One failing
    // call that wrote to them would show up in the checks after the loop.
    guard = 77;
    user = "untouched";
    // Three ways to miss: a removed server task, a well-formed uuid that no object has, and text
    // that is no uuid. The last one must end in a plain false and not in an exception from
    // parsing.
    for (const std::string& uuid : {Text(removed), AutomationUuid(999), std::string("no uuid")})
    {
        SCOPED_TRACE(uuid);
        EXPECT_FALSE(m_generic->GetServerTaskConfiguration(uuid, configuration, guard, user));
        EXPECT_FALSE(m_generic->GetServerTriggerConfiguration(uuid, triggerConfiguration, guard, user));
        EXPECT_FALSE(m_generic->GetClientTaskConfiguration(uuid, clientConfiguration, guard));
    }
    EXPECT_EQ(guard, 77);
    EXPECT_EQ(user, "untouched");
}

TEST_F(GenericMapperTest, ValidityMarksAreWrittenWhileTheGuardHolds)
{
    // Needs the full 64 bits and still fits a signed integer. Cut to 32 bits it would come back as
    // 5, and passing through a double would lose the final 5, so the comparisons below catch
    // either loss.
    const std::int64_t reason = 0x7000000000000005LL;
    const CClientTaskRecord client = StoreClientTask(4);
    const ServerTask task = StoreServerTask(7);
    const ServerTrigger trigger = StoreServerTrigger(task);
    // The three setters differ in name, object and table but follow the same rules, so each is
    // wrapped in a function taking guard and validity, next to the guard of its object and the
    // query that reads its two columns.
    const struct
    {
        const char* name;
        std::function<bool(std::int64_t, bool)> set;
        std::int64_t guard;
        std::string validity;
    } cases[] = {
        {"client task",
         [&](std::int64_t guard, bool valid)
         { return m_generic->SetClientTaskValidity(Text(client), guard, valid, reason); },
         client.guard, "SELECT task_is_valid, task_invalid_reason FROM tbl_automation_client_tasks"},
        {"server task",
         [&](std::int64_t guard, bool valid)
         { return m_generic->SetServerTaskValidity(Text(task), guard, valid, reason); },
         task.guard, "SELECT task_is_valid, task_invalid_reason FROM tbl_automation_server_tasks"},
        {"server trigger",
         [&](std::int64_t guard, bool valid)
         { return m_generic->SetServerTriggerValidity(Text(trigger), guard, valid, reason); },
         trigger.guard,
         "SELECT trigger_is_valid, trigger_invalid_reason FROM tbl_automation_server_triggers"},
    };
    // The number of logged changes before any mark is written. It is compared again after the
    // loop, because marking an object must not be logged as a change to it.
    const std::string changes = Committed("SELECT COUNT(*) FROM tbl_static_object_changes");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A guard one lower than the stored one is refused with false, not with an exception as in
        // the storing of planned computers.
        EXPECT_FALSE(c.set(c.guard - 1, false));
        EXPECT_TRUE(c.set(c.guard, false));
        EXPECT_EQ(Committed(c.validity), "0|" + std::to_string(reason));
        // The mark is no change of the object: the same guard passes again.
        EXPECT_TRUE(c.set(c.guard, true));
        // The reason is written along with a valid mark too; it is neither cleared nor skipped
        // when validity is true.
        EXPECT_EQ(Committed(c.validity), "1|" + std::to_string(reason));
    }
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_static_object_changes"), changes);
    EXPECT_FALSE(m_generic->SetServerTaskValidity("no uuid", task.guard, true, 0));
}

TEST_F(GenericMapperTest, MetadataOfATaskAndATriggerWhileTheGuardHolds)
{
    // Not const, because Remove is called on this record at the end.
    ServerTask task = StoreServerTask(5);
    const ServerTrigger trigger = StoreServerTrigger(task);
    const ServerTaskMetadata metadata{{"ops@example.org", "dev@example.org"}, {"weekly"}, "/reports"};
    // The refused call comes first and carries the same metadata, so it is the return value that
    // shows the refusal; the accepted call right after it writes what is read back below.
    EXPECT_FALSE(m_generic->StoreServerTaskMetadata(Text(task), task.guard - 1, metadata));
    EXPECT_TRUE(m_generic->StoreServerTaskMetadata(Text(task), task.guard, metadata));
    EXPECT_FALSE(m_generic->StoreServerTriggerMetadata(Text(trigger), trigger.guard - 1, {"d", "t", "c"}));
    EXPECT_TRUE(m_generic->StoreServerTriggerMetadata(Text(trigger), trigger.guard, {"d", "t", "c"}));

    ServerTaskMetadata read;
    ASSERT_TRUE(m_generic->GetServerTaskMetadata(Text(task), read));
    EXPECT_EQ(read.mailRecipients, metadata.mailRecipients);
    EXPECT_EQ(read.reportNames, metadata.reportNames);
    EXPECT_EQ(read.fileSystemPath, "/reports");
    ServerTriggerMetadata triggerRead;
    ASSERT_TRUE(m_generic->GetServerTriggerMetadata(Text(trigger), triggerRead));
    // Joining three different letters checks all three fields at once, and swapped fields would
    // give another order than "dtc".
    EXPECT_EQ(triggerRead.description + triggerRead.timeSpecification + triggerRead.metadataConfiguration,
              "dtc");

    // A removed task's metadata is still read, but no longer written.
    InWork([&](Work& work) { task.Remove(work, kAutomationAdmin, -1); });
    EXPECT_TRUE(m_generic->GetServerTaskMetadata(Text(task), read));
    EXPECT_FALSE(m_generic->StoreServerTaskMetadata(Text(task), task.guard, ServerTaskMetadata{}));
    ServerTaskMetadata none;
    // False here means that no such task exists at all, whereas the removed task above still
    // answers true.
    EXPECT_FALSE(m_generic->GetServerTaskMetadata(AutomationUuid(999), none));
}

/// Removes the `vanishing` group right before the mapper loads it, inside
/// the same work, as a concurrent removal between the listing and the
/// loading would; asks for the whole operation again at the load numbered
/// `retryAtLoad`.
class CVanishingGroupMapper : public CAutomationMapperGeneric
{
public:
    using CAutomationMapperGeneric::CAutomationMapperGeneric;
    // Compared as text with the uuid the mapper passes in, so it has to be in the same form; Text
    // of a record gives that form.
    std::string vanishing;
    // The counter is raised before the comparison, so the first load has number 1 and the default
    // 0 never asks for a retry.
    int retryAtLoad = 0;

protected:
    // Counting and throwing come before the removal, so the load that asks for a retry deletes
    // nothing. With retryAtLoad at 3, the first attempt makes loads 1 and 2 and stops at 3. The
    // second continues from 4, past the number, and can finish.
    bool LoadClientTriggerGroupInfo(Work& work, const std::string& group, Info& info) override
    {
        if (++m_loads == retryAtLoad)
            throw Brix::Database::Common::DAL::OdbcOtl::CDatabaseRetryException("again");
        // Deleting through the connection of the same work makes the row disappear for the load
        // that follows, without waiting for another transaction to commit.
        if (group == vanishing)
            work.GetConnection()
                << ("DELETE FROM tbl_automation_client_trigger_groups WHERE trigger_group_uuid = " +
                    UuidLiteral(group))
                       .c_str();
        return CAutomationMapperGeneric::LoadClientTriggerGroupInfo(work, group, info);
    }

private:
    // Kept across attempts on purpose of the retry test: were it reset for a new attempt, the
    // third load would throw again each time.
    int m_loads = 0;
};

TEST_F(GenericMapperTest, ActiveTriggerGroupsWithTheirPlannedComputers)
{
    const CClientTaskRecord task = StoreClientTask(4);
    // Whole seconds, so that the equality check on the expiration does not hinge on fractions of a
    // second surviving the trip through the database.
    const auto now = boost::posix_time::second_clock::universal_time();
    const CClientTriggerGroupRecord active = StoreGroup(task);
    const CClientTriggerGroupRecord expiring = StoreGroup(task, now + boost::posix_time::hours(1));
    // Expired an hour ago and kept in no variable, since it must simply be missing from the active
    // groups.
    StoreGroup(task, now - boost::posix_time::hours(1));
    // Has no expiration and so counts as active: it is listed, and then gone by the time it is
    // loaded.
    const CClientTriggerGroupRecord vanishing = StoreGroup(task);

    CVanishingGroupMapper mapper(DatabaseType::MySQL, s_db->Pool(), m_hierarchy, m_changes.get(),
                                 m_hierarchy.get());
    mapper.vanishing = Text(vanishing);
    // The abandoned first attempt had loaded two groups; none of them stay.
    mapper.retryAtLoad = 3;
    std::vector<Info> infos(1);
    infos[0].id = -5;
    mapper.GetActiveClientTriggerGroupInfos(true, infos);
    // One entry that was there before, plus the active, the expiring and the vanished group make
    // 4. Had the two loads of the abandoned attempt stayed, there would be 6.
    ASSERT_EQ(infos.size(), 4u);
    EXPECT_EQ(infos[0].id, -5);
    // Keyed by uuid because the order of the groups is not fixed. The loop starts at 1 to pass
    // over the marker entry, whose uuid is empty like that of the blank entry and would share its
    // key.
    std::map<std::string, Info> byUuid;
    for (std::size_t i = 1; i < infos.size(); ++i)
        byUuid[infos[i].uuid.uuid()] = infos[i];
    ASSERT_EQ(byUuid.size(), 3u);
    // A group that cannot be loaded any more still takes up an entry, left in its default state.
    // It is expected wherever the group stood in the listing, so a deletion made in the abandoned
    // attempt has to be undone before the second one lists the groups.
    const Info& blank = byUuid.at("");
    EXPECT_EQ(blank.id, 0);
    EXPECT_EQ(blank.versionGuard, 0);
    EXPECT_EQ(blank.taskId, 0);
    EXPECT_EQ(blank.taskUuid.uuid(), "");
    EXPECT_FALSE(blank.hasExpiration || blank.expirationIsUtc);
    EXPECT_TRUE(blank.expiration.is_not_a_date_time() && blank.latestUtcExpiration.is_not_a_date_time());
    const Info& withExpiration = byUuid.at(Text(expiring));
    EXPECT_EQ(withExpiration.id, expiring.id);
    EXPECT_EQ(withExpiration.versionGuard, expiring.guard);
    EXPECT_EQ(withExpiration.taskId, task.id);
    EXPECT_EQ(withExpiration.taskUuid.uuid(), Text(task));
    EXPECT_TRUE(withExpiration.hasExpiration && withExpiration.expirationIsUtc);
    EXPECT_EQ(withExpiration.latestUtcExpiration, now + boost::posix_time::hours(1));
    EXPECT_FALSE(byUuid.at(Text(active)).hasExpiration);
    // Passing false is not supported and ends in an exception with this exact text, instead of
    // quietly returning the active groups.
    EXPECT_THAT(
        [&] { m_generic->GetActiveClientTriggerGroupInfos(false, infos); },
        ThrowsMessage<std::runtime_error>(
            "CClientTriggerGroupRecord: GetAllUuids: Retrieval of expired triggers is not yet supported."));

    // The planned computers keep their order and follow the group's guard.
    const Uuid group = UuidOf(Text(active));
    // The ids are deliberately neither ascending nor descending, so a result sorted by id would
    // not match.
    EXPECT_TRUE(m_generic->StoreOrderedTriggerTargetComputerList(group, {5, 3, 9}, active.guard));
    // Loading replaces what the list held, unlike the appending calls: the 1 must be gone
    // afterwards.
    std::vector<std::int32_t> computers{1};
    std::int64_t guard = -1;
    EXPECT_TRUE(m_generic->LoadOrderedTriggerTargetComputerList(group, computers, guard));
    EXPECT_EQ(computers, (std::vector<std::int32_t>{5, 3, 9}));
    EXPECT_EQ(guard, active.guard);
    // Here an outdated guard raises a conflict that names both guards, while an unknown group,
    // further down, gives just false.
    EXPECT_THAT([&] { m_generic->StoreOrderedTriggerTargetComputerList(group, {1}, active.guard - 1); },
                ThrowsMessage<Brix::Common::Database::CVersionConflictException>(
                    HasSubstr("Real guard is " + std::to_string(active.guard) + " and the provided " +
                              std::to_string(active.guard - 1) + ".")));
    // A guard higher than the group's is accepted, so only a lower one counts as outdated. An
    // empty list is a plan of its own: loading it returns true with no computers.
    EXPECT_TRUE(m_generic->StoreOrderedTriggerTargetComputerList(group, {}, active.guard + 1));
    EXPECT_TRUE(m_generic->LoadOrderedTriggerTargetComputerList(group, computers, guard));
    EXPECT_THAT(computers, IsEmpty());

    // After the removal there is no plan, and loading returns false. The list is emptied all the
    // same, and the guard is still reported because the group itself exists.
    m_generic->RemoveOrderedTriggerTargetComputerList(group);
    computers = {1};
    EXPECT_FALSE(m_generic->LoadOrderedTriggerTargetComputerList(group, computers, guard));
    EXPECT_THAT(computers, IsEmpty());
    EXPECT_EQ(guard, active.guard);

    // Without a group the guard comes back as 0 and the group info is not touched. A malformed
    // uuid is handled like an unknown one.
    for (const Uuid& unknown : {UuidOf(AutomationUuid(999)), UuidOf("no uuid")})
    {
        EXPECT_FALSE(m_generic->StoreOrderedTriggerTargetComputerList(unknown, {1}, 0));
        EXPECT_FALSE(m_generic->LoadOrderedTriggerTargetComputerList(unknown, computers, guard));
        EXPECT_EQ(guard, 0);
        Info untouched;
        untouched.id = 42;
        EXPECT_FALSE(m_generic->GetClientTriggerGroupInfo(unknown, untouched));
        EXPECT_EQ(untouched.id, 42);
    }
    // Neither the removed plan nor the attempts for unknown groups may leave target rows behind.
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_automation_client_trigger_group_plan_targets"), "0");
}

TEST_F(GenericMapperTest, TargetsOfATriggerGroupByType)
{
    const CClientTaskRecord task = StoreClientTask(4);
    const CClientTriggerGroupRecord group = StoreGroup(task);
    InWork(
        [&](Work& work)
        {
            // One trigger ties the group to target 101 with type 11, so type 11 has one pair to
            // return and type 10 has none.
            CClientTriggerRecord trigger(2, task.id, task.uuid, 11, 101,
                                         boost::uuids::string_generator()(kAutomationPc1), group.id,
                                         group.uuid, "");
            trigger.Store(work, kAutomationAdmin, -1);
        });
    Brix::Common::Database::IAutomationMapperGeneric::TargetPairs computers, groups;
    EXPECT_TRUE(m_generic->GetClientTriggerGroupTargets(UuidOf(Text(group)), 11, computers));
    // The return value tells whether the group exists, not whether it has targets: no target of
    // this type still gives true, with an empty list.
    EXPECT_TRUE(m_generic->GetClientTriggerGroupTargets(UuidOf(Text(group)), 10, groups));
    EXPECT_EQ(computers,
              (Brix::Common::Database::IAutomationMapperGeneric::TargetPairs{{101, kAutomationPc1}}));
    EXPECT_THAT(groups, IsEmpty());
    EXPECT_FALSE(m_generic->GetClientTriggerGroupTargets(UuidOf(AutomationUuid(999)), 11, computers));
}

TEST_F(GenericMapperTest, TheValidatorsKeyValuePairs)
{
    // The answers while no value has been written: not ready, validation required, and -1 for a
    // number. A caller cannot tell this -1 from a stored one.
    EXPECT_FALSE(m_generic->IsValidatorMetadataReady());
    EXPECT_TRUE(m_generic->IsTaskValidationRequired());
    EXPECT_EQ(m_generic->GetKeyValueNumber("counter"), -1);

    m_generic->SetValidatorMetadataReady(true);
    m_generic->SetTaskValidationRequired(false);
    // A negative value other than -1, so it cannot be mistaken for the answer given for a missing
    // key.
    m_generic->SetKeyValueNumber("counter", -5);
    EXPECT_TRUE(m_generic->IsValidatorMetadataReady());
    EXPECT_FALSE(m_generic->IsTaskValidationRequired());
    EXPECT_EQ(m_generic->GetKeyValueNumber("counter"), -5);
    // Each write of a key that has a row replaces its value.
    m_generic->SetKeyValueNumber("counter", 9000000000LL);
    m_generic->SetTaskValidationRequired(true);
    m_generic->SetValidatorMetadataReady(false);
    EXPECT_EQ(m_generic->GetKeyValueNumber("counter"), 9000000000LL);
    EXPECT_TRUE(m_generic->IsTaskValidationRequired());
    EXPECT_FALSE(m_generic->IsValidatorMetadataReady());
    // Every key has been written twice by now, yet there is one row for each. The counter needs
    // more than 32 bits and is stored in full.
    EXPECT_EQ(
        Committed("SELECT pair_key, CAST(pair_value AS CHAR) FROM tbl_key_value_pairs ORDER BY pair_key"),
        "automation-validator-metadata-ready|0;automation-validator-task-validation-required|;counter|"
        "9000000000");

    // Readiness is not read as a number or a word: "01" would be 1 and "true" would be true, yet
    // both count as not ready.
    for (const char* stored : {"01", "true"})
    {
        InWork([&](Work& work) { Generic::SetKeyValue(work, Generic::kMetadataReadyKey, stored); });
        EXPECT_FALSE(m_generic->IsValidatorMetadataReady()) << stored;
    }
    // A value that is no number is reported by an exception; the -1 is reserved for a key that is
    // missing.
    InWork([&](Work& work) { Generic::SetKeyValue(work, "counter", "abc"); });
    EXPECT_THROW(m_generic->GetKeyValueNumber("counter"), boost::bad_lexical_cast);
}

TEST_F(GenericMapperTest, UuidsByIdForEachKindOfObject)
{
    const ServerTask task = StoreServerTask(7);
    const CClientTaskRecord client = StoreClientTask(4);
    // Without a kind, the lookup finds seeded objects such as 3 as well as newly stored tasks.
    EXPECT_EQ(m_generic->GetUuidById(3), kAutomationOffice);
    EXPECT_EQ(m_generic->GetUuidById(task.id), Text(task));
    EXPECT_EQ(m_generic->GetUuidById(Generic::ObjectKind::ServerTask, task.id), Text(task));
    EXPECT_EQ(m_generic->GetUuidById(Generic::ObjectKind::ClientTask, client.id), Text(client));
    // The id exists but belongs to a server task, so asking for a client task finds nothing. A
    // miss gives an empty text, not an exception.
    EXPECT_EQ(m_generic->GetUuidById(Generic::ObjectKind::ClientTask, task.id), "");
    EXPECT_EQ(m_generic->GetUuidById(987654), "");
    // Compares the whole statement for the other database type without running it; :object_id<int>
    // is the typed placeholder that OTL binds the id to.
    EXPECT_EQ(Generic::UuidByIdStatement(Generic::ObjectKind::StaticObject, DatabaseType::MSSQL),
              "SELECT object_uuid FROM tbl_static_object_ids AS SOI WHERE SOI.object_id = :object_id<int> ");
    // A value outside the enumeration has to be refused by the lookup and by the building of the
    // statement alike, instead of running a query against some default table.
    const auto unknown = static_cast<Generic::ObjectKind>(11);
    EXPECT_THAT(
        [&] { m_generic->GetUuidById(unknown, 101); },
        ThrowsMessage<std::runtime_error>("CAutomationMapperGeneric: GetUuidById: Unknown object kind 11."));
    EXPECT_THROW(Generic::UuidByIdStatement(unknown, DatabaseType::MySQL), std::runtime_error);
}

TEST_F(GenericMapperTest, ObjectIdsOfUuidTextsInEveryForm)
{
    std::vector<std::int32_t> ids{-1};
    // Dashed, in braces and without dashes are accepted forms of a uuid. The ids come in the order
    // of the request, after what the list already held.
    m_generic->GetObjectIdsByUuids({UuidOf(kAutomationPc1), UuidOf("{" + kAutomationPc2 + "}"),
                                    UuidOf("00000000000000000a0a000000000103"), UuidOf(AutomationUuid(555))},
                                   ids);
    ASSERT_EQ(ids.size(), 5u);
    EXPECT_THAT(std::vector<std::int32_t>(ids.begin(), ids.begin() + 4), ElementsAre(-1, 101, 102, 103));
    // The uuid that was unknown has been given an id by the call, and the row for it is committed.
    // Asking for ids can therefore write to the database.
    EXPECT_EQ(Committed("SELECT object_id FROM tbl_static_object_ids WHERE object_uuid = " +
                        Bytes(AutomationUuid(555))),
              std::to_string(ids[4]));
    // Once the first dash is there, the others are required. After 00000000-0000 comes another 0
    // where a dash is due, so the text is refused with an exception, unlike the malformed uuids
    // that other calls answer with false.
    EXPECT_THAT([&] { m_generic->GetObjectIdsByUuids({UuidOf("00000000-00000000-0a0a-000000000101")}, ids); },
                ThrowsMessage<std::runtime_error>(HasSubstr("dash expected")));
}

TEST_F(GenericMapperTest, ChangeLogAfterATransaction)
{
    using Entries = std::vector<Brix::Common::Database::StaticObjectChangeEntry>;
    const ServerTask task = StoreServerTask(7);
    Entries all{{"kept"}};
    m_generic->GetStaticObjectChangesAfter(-1, all);
    // The seven seeded objects and the task, after what was there.
    ASSERT_EQ(all.size(), 9u);
    EXPECT_EQ(all[0].objectUuid, "kept");

    Entries after;
    // The lower bound is exclusive, so the guard minus one is the highest value that still
    // includes the entry of the task itself.
    m_generic->GetStaticObjectChangesAfter(task.guard - 1, after);
    // Searched for and not taken from the front, since seeded entries may lie above the same
    // bound.
    const auto created = std::find_if(after.begin(), after.end(),
                                      [&](const auto& entry) { return entry.objectUuid == Text(task); });
    ASSERT_NE(created, after.end());
    EXPECT_EQ(created->objectType, 40);
    EXPECT_EQ(created->operation, 1);
    Entries none;
    // Takes the higher of the two guards, because either the seeded entries or the task may be the
    // latest; past both of them nothing is left.
    m_generic->GetStaticObjectChangesAfter(std::max<std::int64_t>(task.guard, kAutomationSeedGuard), none);
    EXPECT_THAT(none, IsEmpty());
}

TEST_F(GenericMapperTest, ClientTasksRemovedByType)
{
    const CClientTaskRecord scan = StoreClientTask(4);
    const CClientTaskRecord other = StoreClientTask(6);
    // This output is replaced, not extended: the entry must be gone even when nothing was removed.
    Strings removed{"stale"};
    // An empty list of types means no type, not all types, so no task is removed.
    m_generic->RemoveClientTasksByType(kAutomationAdmin, {}, removed);
    EXPECT_THAT(removed, IsEmpty());
    m_generic->RemoveClientTasksByType(kAutomationAdmin, {4, 5}, removed);
    EXPECT_EQ(removed, Strings{Text(scan)});
    // Removed tasks keep their row and are only flagged, and the task of type 6 is left as it was.
    EXPECT_EQ(Committed("SELECT task_type, removed FROM tbl_automation_client_tasks ORDER BY task_type"),
              "4|1;6|0");
    // A task that is already removed is not removed or reported a second time.
    m_generic->RemoveClientTasksByType(kAutomationAdmin, {4}, removed);
    EXPECT_THAT(removed, IsEmpty());
}

TEST_F(GenericMapperTest, ServerTaskConfigurationChangedUnderTheRightCheck)
{
    const ServerTask task =
        StoreServerTask(5, ServerTaskConfigurationOf(ServerTaskConfiguration::GENERATE_REPORT));
    // The task sits in Office; the admin may read, use and write report
    // tasks, the reader only read them.
    const std::string reportTasks = Bytes("00000000-0000-0000-7004-000000001005");
    Execute(
        {"INSERT INTO tbl_objects_placement (object_id, object_uuid, object_type, object_subtype, group_id, "
         "group_uuid) VALUES (" +
             std::to_string(task.id) + ", " + Bytes(Text(task)) + ", 40, 5, 3, " + Bytes(kAutomationOffice) +
             ")",
         "INSERT INTO tbl_competence_access_rights (competence_id, object_uuid, read_access, use_access, "
         "write_access) VALUES (20, " +
             reportTasks + ", 1, 1, 1), (21, " + reportTasks + ", 1, 0, 0)"});
    // Placement and rights were written with plain SQL, past the mapper and its hierarchy, so the
    // restart has to follow them for the access checks below.
    RestartWithGeneric();
    int runs = 0;
    // A callback that returns false calls the change off, and the method returns false as well.
    // The comma expression counts the run and then yields that answer.
    EXPECT_FALSE(m_generic->ModifyServerTaskConfiguration(
        Text(task), kAutomationAdmin, [&](ServerTaskConfiguration&) { return ++runs, false; }));
    const std::string before = Committed("SELECT COUNT(*) FROM tbl_static_object_changes");

    EXPECT_THAT(
        [&]
        {
            m_generic->ModifyServerTaskConfiguration(Text(task), kAutomationReader,
                                                     [&](ServerTaskConfiguration&) { return ++runs, true; });
        },
        ThrowsMessage<Brix::Common::Security::CSecurityException>("AuthorizeUser: User " + kAutomationReader +
                                                                  " is not authorized to access object " +
                                                                  Text(task) + " for: read write"));
    // Still 1 from the first call: the reader is turned away before the callback gets to see the
    // configuration.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_static_object_changes"), before);

    EXPECT_TRUE(m_generic->ModifyServerTaskConfiguration(Text(task), kAutomationAdmin,
                                                         [&](ServerTaskConfiguration& configuration)
                                                         {
                                                             configuration.set_tasktype(
                                                                 ServerTaskConfiguration::CLEANUP_LOGS);
                                                             return true;
                                                         }));
    ServerTaskConfiguration stored;
    std::int64_t guard = 0;
    std::string user;
    ASSERT_TRUE(m_generic->GetServerTaskConfiguration(Text(task), stored, guard, user));
    EXPECT_EQ(stored.tasktype(), ServerTaskConfiguration::CLEANUP_LOGS);
    // Unlike a validity mark, a new configuration is a change of the object and raises its guard,
    // so guards read earlier are outdated.
    EXPECT_GT(guard, task.guard);
    // A removed task is no longer changed, though its placement still passes.
    ServerTask removed = task;
    InWork(
        [&](Work& work)
        {
            // The copied record still has the guard from before the configuration was changed, so
            // it is loaded afresh before it is removed. A failing ASSERT_TRUE leaves just this
            // lambda, which is allowed because the lambda returns nothing.
            ASSERT_TRUE(removed.Load(work, Text(task)));
            removed.Remove(work, kAutomationAdmin, -1);
        });
    EXPECT_FALSE(m_generic->ModifyServerTaskConfiguration(Text(task), kAutomationAdmin,
                                                          [](ServerTaskConfiguration&) { return true; }));
}

TEST_F(GenericMapperTest, ComputersOfAGroupFromTheHierarchy)
{
    // The server's own user, as an installed database keeps it.
    Execute(
        {"INSERT INTO tbl_security_users (user_id, user_uuid, user_login, home_group_uuid) VALUES (3, " +
             Bytes(kAutomationSystemUser) + ", 'system', NULL)",
         "INSERT INTO tbl_security_groups_to_users (relation_uuid, group_id, group_uuid, user_id, user_uuid) "
         "VALUES (" +
             Bytes(AutomationUuid(9100)) + ", 10, " + Bytes(AutomationUuid(9010)) + ", 3, " +
             Bytes(kAutomationSystemUser) + ")"});
    RestartWithGeneric();
    AddAclUsers(*m_hierarchy, s_db->Pool(), DatabaseType::MySQL, {kAutomationSystemUser});
    std::vector<std::int32_t> direct, below, forAdmin;
    // The flag decides whether subgroups count. The top group holds no computer directly, so false
    // gives an empty list and true gives the three computers below it.
    m_generic->GetGroupComputerIds(kAutomationAll, false, direct);
    m_generic->GetGroupComputerIds(kAutomationAll, true, below);
    // Asks on behalf of a user and from a smaller group: 103 is below the top group but not in the
    // result for Office.
    m_generic->GetGroupComputerIdsForUser(kAutomationAdmin, kAutomationOffice, true, forAdmin);
    EXPECT_THAT(direct, IsEmpty());
    EXPECT_THAT(below, testing::UnorderedElementsAre(101, 102, 103));
    EXPECT_THAT(forAdmin, testing::UnorderedElementsAre(101, 102));
}

}  // namespace
}  // namespace Brix::Testing
