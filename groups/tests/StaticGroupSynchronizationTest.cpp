// The static group synchronisation task in the groups test kernel on the test
// database: a directory read through a registered enumerator of the test's
// own tree or through the real LDAP enumerator from a throw-away directory
// server is mirrored into the group "Sub"; the failing sources and an
// unknown type end with their failure record and leave the database alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "DataDefinition/Task/Server/staticgroupthirdpartyresourcesynchronization_proto.pb.h"
#include "database/logs/LogTypeColumns.h"
#include "database/testing/ResultRows.h"
#include "groups/testing/GroupsKernel.h"
#include "infrastructure/utilities/crypto/XorScrambler.h"
#include "infrastructure/utilities/integrations/PlatformFactories.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/SecurityException.h"
#include "kernel/testing/LogCapture.h"
#include "kernel/testing/WaitUntil.h"
#include "messages/catalogue/StaticGroups.h"
#include "messages/logs/EventLogReceived.h"
#include "modules/platform/directory/DirectoryEnumeratorCreator.h"
#include "modules/platform/directory/testing/SlapdFixture.h"
#include "pki/testing/ProjectScrambleKeyTable.h"

namespace Brix::Testing
{
namespace
{

namespace Msg = Brix::Common::Message;
namespace Directory = Brix::Common::Library::ActiveDirectory;
using Settings = Brix::Common::DataDefinition::Task::Server::StaticGroupThirdPartyResourceSynchronization;
using testing::ElementsAre;

/// The directory the registered enumerator shows, and the arguments it was
/// made with.
struct CTestDirectory
{
    std::vector<std::array<std::wstring, 3>> computers;   // distinguished name, name, host name
    std::vector<std::array<std::wstring, 2>> containers;  // distinguished name, name
    // A copy of the arguments of the latest creation. An earlier creation in the same test is
    // overwritten.
    Directory::Platform::DirectoryEnumeratorArguments arguments;
    // Stays 0 as long as a run or listing fails before it asks for an enumerator, which is how the
    // failure tests show that the directory was not reached.
    int created = 0;
};
// A global, because the creator is registered as a plain function pointer and so cannot carry a
// fixture with it. SetUp empties it before each test.
CTestDirectory g_directory;

// Answers from g_directory as it stands at the time of the call. The flags and the list of names
// it is passed are ignored, so any filtering, grouping or skipping the tests see is the task's own
// work.
class CTestDirectoryEnumerator : public Directory::Platform::CActiveDirectoryEnumerator
{
public:
    void EnumerateNodes(std::vector<Directory::CActiveDirectoryNodePtr>& nodes, bool) override
    {
        // The caller's vector is emptied first, so the result holds the listed containers and
        // nothing left from before.
        nodes.clear();
        for (const auto& [distinguishedName, name] : g_directory.containers)
        {
            auto node = std::make_shared<Directory::CActiveDirectoryNode>();
            node->SetDistinguishedName(distinguishedName);
            node->SetName(name);
            nodes.push_back(node);
        }
    }
    void EnumerateComputers(std::vector<Directory::CActiveDirectoryComputerPtr>& computers, bool,
                            const std::vector<std::wstring>&, bool) override
    {
        computers.clear();
        for (const auto& [distinguishedName, name, hostName] : g_directory.computers)
        {
            auto computer = std::make_shared<Directory::CActiveDirectoryComputer>();
            computer->SetDistinguishedName(distinguishedName);
            computer->SetName(name);
            // A missing host name is handed over as an empty string. The NoHost rows rely on this
            // to reach the code that skips such computers.
            computer->SetDnsHostName(hostName);
            computers.push_back(computer);
        }
    }
    // Leaves the caller's vector untouched, since no test here gives the directory any persons.
    void EnumeratePersons(const std::vector<std::wstring>&,
                          std::vector<Directory::CActiveDirectoryPersonPtr>&, bool) override
    {
    }
};

std::unique_ptr<Directory::Platform::CActiveDirectoryEnumerator> CreateTestEnumerator(
    const Directory::Platform::DirectoryEnumeratorArguments& arguments)
{
    // The arguments are kept before the enumerator is handed out, so a test can still look at them
    // after the run has destroyed it.
    g_directory.arguments = arguments;
    ++g_directory.created;
    return std::make_unique<CTestDirectoryEnumerator>();
}

/// One trace record of the task as "<progress code in hex> <status> <text>".
std::string TraceText(const Msg::Logs::CEventLogReceived& record)
{
    namespace Columns = Brix::Common::Logs::LogTypeColumns::TASK_SERVER_STATUS;
    const auto& symbols = *record.GetSymbolContainer();
    std::ostringstream text;
    // Only the progress code is written in hex. Without the switch back to decimal, status 40
    // would appear as 28. An empty trace text leaves a blank at the end, as in "10000000a 20 ".
    text << std::hex << symbols.GetResourceId(Columns::Progress) << std::dec << " "
         << symbols.GetInt64(Columns::Status) << " " << symbols.GetString(Columns::Trace);
    return text.str();
}

// Stored scrambled in the settings and expected plain in the enumerator's arguments. The tests
// also count it in the log, where it must not occur.
constexpr const char* kPassword = "directory secret";
// The part that the audit entries of good and failed runs share. A third code follows, ending in
// 45f after a good run and in 460 after a failed one, and then the target group. The blank at the
// end lets the tests append them directly.
constexpr const char* kSynchronizeAudit = "0x710000000000451 0x71000000000044c ";

// Each test gets a fresh kernel and an empty test directory. The usual course is to fill
// g_directory, build a task with Task and LdapSettings, send it with Run, and then compare the
// traces, the audit entries and the database rows.
class StaticGroupSynchronizationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        InstallProjectScrambleKeyTable();
        // Also resets the creation counter and the recorded arguments, which would otherwise carry
        // over from the test before.
        g_directory = {};
        Brix::Common::Library::SetDirectoryEnumeratorCreator(&CreateTestEnumerator);
        m_kernel.Start();
        // The kernel's start sets up the trace log anew.
        m_log.emplace();
    }
    // The registration outlives the fixture, so it is taken back here. This also covers the test
    // that registers the real enumerators in place of the test's own.
    void TearDown() override { Brix::Common::Library::SetDirectoryEnumeratorCreator(nullptr); }

    // A task with the settings common to all tests: target group Sub, computers with their groups,
    // colliding computers skipped and vanished ones removed. Tests change single settings
    // afterwards through GetConfiguration.
    static std::shared_ptr<Msg::StaticGroups::CStaticGroupThirdPartyResourceSynchronization> Task(
        Settings::SynchronizationType type)
    {
        auto task = std::make_shared<Msg::StaticGroups::CStaticGroupThirdPartyResourceSynchronization>();
        Brix::Common::DataDefinition::Common::Uuid id;
        id.set_uuid("00000000-0000-0000-0a0d-000000000001");
        // One identifier serves as task, trigger and execution, because no test in this fixture
        // tells them apart.
        task->SetTaskUuid(id);
        task->SetTriggerUuid(id);
        task->SetExecutionUuid(id);
        auto& settings = task->GetConfiguration();
        settings.mutable_groupuuid()->set_uuid(CGroupsKernel::kSubGroup);
        settings.set_synchronizedobjects(Settings::COMPUTERS_AND_GROUPS);
        settings.set_computercollisionshandling(Brix::Common::DataDefinition::Computer::SKIP);
        settings.set_computerextinctionhandling(Settings::REMOVE);
        settings.set_synchronizationtype(type);
        return task;
    }

    // Fills in the directory part of the given settings and returns a reference into them, so a
    // test can alter single fields before posting. The reference is valid only as long as the task
    // that owns the settings.
    static Settings::ActiveDirectorySettings& LdapSettings(Settings& settings)
    {
        auto& directory = *settings.mutable_activedirectorysettings();
        directory.set_server("ldap.example.org");
        directory.set_containerdistinguishedname("dc=example,dc=org");
        // Login and password go in scrambled, the form in which the task expects them. The first
        // test checks that they reach the enumerator in plain text.
        directory.mutable_usercredentials()->set_login(
            Brix::Common::Library::XorScrambleString("cn=reader,dc=example,dc=org", false));
        directory.mutable_usercredentials()->set_password(
            Brix::Common::Library::XorScrambleString(kPassword, false));
        directory.set_ignoredisabledcomputers(false);
        // The mere presence of this block makes the run an LDAP one. The test that clears it gets
        // arguments with ldap set to false and a different second trace record.
        auto& fallback = *directory.mutable_ldapfallbacksettings();
        fallback.set_useldapv3(true);
        fallback.set_usesimpleauthentication(true);
        fallback.set_computersfilter("(objectClass=device)");
        return directory;
    }

    /// Posts the task and waits for its last trace record (status 30 or 40);
    /// returns the task's trace records in order.
    std::vector<std::string> Run(
        const std::shared_ptr<Msg::StaticGroups::CStaticGroupThirdPartyResourceSynchronization>& task)
    {
        m_kernel.Post(task);
        std::vector<std::string> traces;
        const bool ended = WaitUntil(
            [&]
            {
                // The whole list is read again at each poll, so after the wait it holds the
                // records up to the closing one, or whatever had arrived when time ran out.
                traces = Traces();
                // The blanks on both sides single out the status: "10000000b 30 " ends the wait,
                // while "10000000a 20 " keeps it going. The empty check must come first, because
                // back() on an empty vector is undefined.
                return !traces.empty() && (traces.back().find(" 30 ") != std::string::npos ||
                                           traces.back().find(" 40 ") != std::string::npos);
            });
        // A non-fatal check, since the fatal kind cannot be used in a function that returns a
        // value. After a timeout the caller's comparison still shows which records did arrive.
        EXPECT_TRUE(ended);
        // The audit entry is closed after the handler returned.
        WaitUntil([&] { return !m_kernel.AuditEntries().empty(); });
        return traces;
    }

    // Collects the trace records from everything the kernel's asker has received since it was last
    // cleared.
    std::vector<std::string> Traces()
    {
        namespace Columns = Brix::Common::Logs::LogTypeColumns::TASK_SERVER_STATUS;
        std::vector<std::string> traces;
        for (const auto& message :
             m_kernel.kernel.asker->Received(Msg::Logs::CEventLogReceived::GetClassType()))
        {
            // Log messages without a status column are no trace records of a task and are passed
            // over, as is a message for which the cast gives null.
            const auto record = std::dynamic_pointer_cast<Msg::Logs::CEventLogReceived>(message);
            if (record && record->GetSymbolContainer()->Contains(Columns::Status))
                traces.push_back(TraceText(*record));
        }
        return traces;
    }

    std::vector<std::string> Audit()
    {
        std::vector<std::string> entries;
        for (const auto& entry : m_kernel.AuditEntries())
            entries.push_back(AuditText(*entry));
        return entries;
    }

    /// "name:parent name" of every live static group, and "name:group name"
    /// of every live computer.
    std::string Groups() const
    {
        // The left join keeps the top group, which has no parent and is shown with a dash. With
        // rows joined by semicolons the untouched database reads "All:-;Lost and
        // found:All;Sub:All". Rows whose group_id is not positive are left out.
        return CommittedRowsText(
            m_kernel.kernel.ConnectionString(),
            "SELECT CONCAT(g.group_name, ':', COALESCE(p.group_name, '-')) FROM tbl_static_groups g LEFT "
            "JOIN "
            "tbl_static_groups p ON p.group_uuid = g.parent_uuid WHERE g.group_id > 0 AND g.removed = 0 "
            "ORDER BY g.group_name");
    }
    std::string Computers() const
    {
        // An inner join, so a computer whose parent identifier matches no group row does not
        // appear at all.
        return CommittedRowsText(
            m_kernel.kernel.ConnectionString(),
            "SELECT CONCAT(c.computer_name, ':', g.group_name) FROM tbl_computers c JOIN "
            "tbl_static_groups g ON g.group_uuid = c.parent_uuid WHERE c.removed = 0 "
            "ORDER BY c.computer_name");
    }

    // Declared before the log capture, so the capture is destroyed first, while the kernel still
    // exists.
    CGroupsKernel m_kernel;
    // Optional because the capture may only begin once the kernel has started, which happens in
    // SetUp and not in the constructor.
    std::optional<CLogCapture> m_log;
};

// Five computers go in and two come out: PC1 in the new group Lab, and Top directly in Sub because
// its parent is the search base itself. The other three show one reason each for being left out.
TEST_F(StaticGroupSynchronizationTest, AnLdapTreeBecomesTheGroupsAndComputersOfTheTargetGroup)
{
    // Fatal, because the later comparison of the groups means nothing if the database starts out
    // differently.
    ASSERT_EQ(Groups(), "All:-;Lost and found:All;Sub:All");
    g_directory.computers = {
        {L"cn=PC1,ou=Lab,dc=example,dc=org", L"PC1", L"PC1.Example.org"},
        // Only the letter case differs: the first one stays.
        {L"cn=PC1b,OU=LAB,dc=example,dc=org", L"PC1b", L"pc1.example.org"},
        {L"cn=NoHost,ou=Lab,dc=example,dc=org", L"NoHost", L""},
        {L"cn=Top,dc=example,dc=org", L"Top", L"top.example.org"},
        // Its container is not listed, so its group never joins the tree.
        {L"cn=Lone,ou=Hidden,dc=example,dc=org", L"Lone", L"lone.example.org"},
    };
    // Both containers are listed, but Empty holds no computer and so must not become a group.
    g_directory.containers = {
        {L"ou=Lab,dc=example,dc=org", L"Lab"},
        {L"ou=Empty,dc=example,dc=org", L"Empty"},
    };
    auto task = Task(Settings::ACTIVE_DIRECTORY);
    LdapSettings(task->GetConfiguration());

    // The second record is 100000052 here and 100000050 in the run without fallback settings. The
    // other three are the same in both, and status 30 closes a run that succeeded.
    EXPECT_THAT(Run(task), ElementsAre("10000000a 20 ", "100000052 20 ", "100000051 20 ", "10000000b 30 "));
    // The run's own entry and the store's: the group Lab and two computers.
    const auto audit = Audit();
    // Searched for among all entries, so the test does not depend on where the run's own entry
    // stands relative to the store's.
    EXPECT_THAT(audit, testing::Contains(std::string(kSynchronizeAudit) + "0x71000000000045f " +
                                         CGroupsKernel::kSubGroup));
    // One entry for the run, one for the group Lab and two for the computers make four.
    EXPECT_EQ(audit.size(), 4u);

    // The enumerator got the plain credentials and the LDAP settings.
    ASSERT_EQ(g_directory.created, 1);
    // The settings held the scrambled form, so this also proves that the credentials were
    // unscrambled on the way.
    EXPECT_EQ(g_directory.arguments.login, L"cn=reader,dc=example,dc=org");
    EXPECT_EQ(g_directory.arguments.password, L"directory secret");
    EXPECT_EQ(g_directory.arguments.server, L"ldap.example.org");
    EXPECT_EQ(g_directory.arguments.searchBase, L"dc=example,dc=org");
    // True because LdapSettings supplied the fallback block.
    EXPECT_TRUE(g_directory.arguments.ldap);
    EXPECT_TRUE(g_directory.arguments.useLdapV3);
    EXPECT_EQ(g_directory.arguments.objectFilter, L"(objectClass=device)");

    // Lab has joined below Sub. Neither Empty nor Hidden has left a group behind.
    EXPECT_EQ(Groups(), "All:-;Lab:Sub;Lost and found:All;Sub:All");
    // A search and not a comparison of the whole text, since the test database has computers of
    // its own. PC1.Example.org was stored in lower case.
    EXPECT_NE(Computers().find("pc1.example.org:Lab"), std::string::npos) << Computers();
    EXPECT_NE(Computers().find("top.example.org:Sub"), std::string::npos) << Computers();
    EXPECT_EQ(Computers().find("lone.example.org"), std::string::npos) << Computers();
    EXPECT_TRUE(m_log->Contains(
        "Skipping computer with name 'NoHost' because it is missing DNS host name attribute"));
    EXPECT_TRUE(m_log->Contains("Using non empty password"));
    // The log tells whether a password was given, but must not contain it.
    EXPECT_EQ(m_log->Count(kPassword), 0);
}

// In this mode the containers play no part: PC2 sits two levels down and still lands directly in
// Sub.
TEST_F(StaticGroupSynchronizationTest, OnlyComputersPutsEveryComputerIntoTheTargetGroup)
{
    g_directory.computers = {
        {L"cn=PC1,ou=Lab,dc=example,dc=org", L"PC1", L"pc1.example.org"},
        {L"cn=PC2,ou=Deep,ou=Lab,dc=example,dc=org", L"PC2", L"pc2.example.org"},
    };
    // Lab is listed and holds a computer, so it would become a group if groups were synchronised
    // as well.
    g_directory.containers = {{L"ou=Lab,dc=example,dc=org", L"Lab"}};
    const std::string groupsBefore = Groups();
    auto task = Task(Settings::ACTIVE_DIRECTORY);
    task->GetConfiguration().set_synchronizedobjects(Settings::ONLY_COMPUTERS);
    auto& directory = LdapSettings(task->GetConfiguration());
    directory.clear_ldapfallbacksettings();
    // An unset password is allowed: the run goes through and logs that the password is empty.
    directory.mutable_usercredentials()->clear_password();

    // Without fallback settings it is a Windows domain.
    EXPECT_THAT(Run(task), ElementsAre("10000000a 20 ", "100000050 20 ", "100000051 20 ", "10000000b 30 "));
    EXPECT_FALSE(g_directory.arguments.ldap);
    EXPECT_TRUE(m_log->Contains("Using empty password"));
    // No group Lab was made, although the directory lists it.
    EXPECT_EQ(Groups(), groupsBefore);
    EXPECT_NE(Computers().find("pc1.example.org:Sub"), std::string::npos) << Computers();
    EXPECT_NE(Computers().find("pc2.example.org:Sub"), std::string::npos) << Computers();
}

// The same path with the real enumerator and a real server. The filters and attribute names count
// here, whereas the test's own enumerator ignores them.
TEST_F(StaticGroupSynchronizationTest, ADirectoryServersComputersLandInTheGroupOfTheirContainer)
{
    // Kept as a local for the whole test, because the server must be there until the run has
    // finished reading.
    const CSlapdFixture slapd;
    // Takes the place of the test enumerator that SetUp registered, so g_directory is not used in
    // this test.
    Brix::Common::Library::ActiveDirectory::Platform::Unix::RegisterDirectoryEnumerators();
    auto task = Task(Settings::ACTIVE_DIRECTORY);
    auto& directory = *task->GetConfiguration().mutable_activedirectorysettings();
    directory.set_server(slapd.GetServer());
    directory.set_containerdistinguishedname(CSlapdFixture::kSuffix);
    directory.mutable_usercredentials()->set_login(
        Brix::Common::Library::XorScrambleString(CSlapdFixture::kReaderDn, false));
    directory.mutable_usercredentials()->set_password(
        Brix::Common::Library::XorScrambleString(CSlapdFixture::kReaderPassword, false));
    directory.set_ignoredisabledcomputers(false);
    auto& fallback = *directory.mutable_ldapfallbacksettings();
    fallback.set_useldapv3(true);
    fallback.set_usesimpleauthentication(true);
    fallback.set_domaindistinguishednameattribute("namingContexts");
    fallback.set_nodesfilter("(|(objectClass=organizationalUnit)(objectClass=container))");
    fallback.set_nodedisplaynameattribute("name");
    fallback.set_computersfilter("(objectClass=computer)");
    fallback.set_computerhostnameattribute("dNSHostName");
    // Matches any host name and captures the whole of it, so the value of dNSHostName is taken as
    // it is.
    fallback.set_computerhostnameregex("(.*)");

    EXPECT_THAT(Run(task), ElementsAre("10000000a 20 ", "100000052 20 ", "100000051 20 ", "10000000b 30 "));
    // Only the container that holds computers stays.
    EXPECT_EQ(Groups(), "All:-;Computers:Sub;Lost and found:All;Sub:All");
    const std::string computers = Computers();
    // The two host names lie in different domains and both computers land in the same group: the
    // container decides, not the domain of the name.
    EXPECT_NE(computers.find("pc1.example.test:Computers"), std::string::npos) << computers;
    EXPECT_NE(computers.find("pc2.other.test:Computers"), std::string::npos) << computers;
    EXPECT_EQ(m_log->Count(CSlapdFixture::kReaderPassword), 0);
}

struct CFailureCase
{
    const char* name;
    // A plain int so that the table can also hold 9, a value the task rejects as unknown.
    int type;
    // Replaces the stored password with "ABC". Its three characters are an odd count, which the
    // unscrambling refuses.
    bool badCredentials;
    // All records of the run in order. When the last one begins with LOCALIZED, the progress code
    // is not compared, only the status and the text after it.
    std::vector<std::string> traces;
};

// The cases share one kernel and one database, so each must leave both as it found them. The rows
// are compared once, after the last case.
TEST_F(StaticGroupSynchronizationTest, AFailedRunEndsWithItsFailureRecordAndChangesNothing)
{
    const CFailureCase cases[] = {
        {"unknown type", 9, false, {"10000000a 20 ", "100000007 40 Unknown synchronization type"}},
        {"Windows network",
         Settings::MS_WINDOWS_NETWORK,
         false,
         {"10000000a 20 ", "100000056 20 ",
          "LOCALIZED 40 CUnixWindowsNetworkEnumerator::EnumerateNodes is not supported on this platform"}},
        {"damaged stored password",
         Settings::ACTIVE_DIRECTORY,
         true,
         {"10000000a 20 ", "100000052 20 ", "100000054 40 Odd character count in the field."}},
    };
    const std::string groupsBefore = Groups();
    const std::string computersBefore = Computers();
    // There is a computer to be found, so a run that wrongly got through would show in the
    // database.
    g_directory.computers = {{L"cn=PC1,dc=example,dc=org", L"PC1", L"pc1.example.org"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Without this the closing record of the case before would end the wait in Run at once,
        // and the traces of both cases would be mixed.
        m_kernel.kernel.asker->ClearReceived();
        auto task = Task(static_cast<Settings::SynchronizationType>(c.type));
        auto& directory = LdapSettings(task->GetConfiguration());
        if (c.badCredentials)
            directory.mutable_usercredentials()->set_password("ABC");
        auto traces = Run(task);
        // The localized code of the platform's failure is its own.
        if (!traces.empty() && c.traces.back().starts_with("LOCALIZED"))
            traces.back() = "LOCALIZED" + traces.back().substr(traces.back().find(' '));
        EXPECT_EQ(traces, c.traces);
        const auto audit = Audit();
        // Just the run's own entry. The store adds none, because nothing was changed.
        ASSERT_EQ(audit.size(), 1u);
        EXPECT_EQ(audit[0], std::string(kSynchronizeAudit) + "0x710000000000460 " + CGroupsKernel::kSubGroup);
        // All cases fail before an enumerator of the test is made. The damaged password does so
        // too, although its second trace record has already been written by then.
        EXPECT_EQ(g_directory.created, 0);
    }
    EXPECT_EQ(Groups(), groupsBefore);
    EXPECT_EQ(Computers(), computersBefore);
}

// A request for one level of the directory below the list path. The type is an int so that a test
// can also ask for an unknown one.
std::shared_ptr<Msg::StaticGroups::CListSynchronizationNodesRequest> Listing(int type)
{
    auto request = std::make_shared<Msg::StaticGroups::CListSynchronizationNodesRequest>();
    request->SetServerHostName("ldap.example.org");
    // Reaches the enumerator as its search base.
    request->SetListPath("dc=example,dc=org");
    request->SetNodeType(
        static_cast<Brix::Common::DataDefinition::StaticGroups::SynchronizationNodeType>(type));
    request->SetUseLdapFallback(true);
    request->GetServerCredentials().set_login(Brix::Common::Library::XorScrambleString("reader", false));
    request->GetServerCredentials().set_password(Brix::Common::Library::XorScrambleString(kPassword, false));
    return request;
}

TEST_F(StaticGroupSynchronizationTest, ListingGivesOneLevelOfTheDirectory)
{
    g_directory.computers = {
        {L"cn=PC1,dc=example,dc=org", L"PC1", L"PC1.example.org"},
        {L"cn=NoHost,dc=example,dc=org", L"NoHost", L""},
    };
    g_directory.containers = {{L"ou=Lab,dc=example,dc=org", L"Lab"}};
    // Asks for one node type, checks that the answer repeats the host and path of the request, and
    // gives each node as "type path name".
    const auto nodes = [this](int type)
    {
        const auto response =
            m_kernel.Ask<Msg::StaticGroups::CListSynchronizationNodesResponse>(Listing(type));
        EXPECT_EQ(response->GetServerHostName(), "ldap.example.org");
        EXPECT_EQ(response->GetListPath(), "dc=example,dc=org");
        std::vector<std::string> texts;
        for (const auto& pointer : response->GetNodes())
        {
            // The nodes are read-only.
            const Msg::StaticGroups::CSynchronizationNode& node = *pointer;
            texts.push_back(std::to_string(node.GetNodeType()) + " " + node.GetPath() + " " + node.GetName());
        }
        return texts;
    };
    // Type 1 lists the containers and type 2 the computers. Each node carries the type it was
    // asked for.
    EXPECT_THAT(nodes(1), ElementsAre("1 ou=Lab,dc=example,dc=org Lab"));
    // The host name as the directory gives it; a computer without one is left out.
    EXPECT_THAT(nodes(2), ElementsAre("2 cn=PC1,dc=example,dc=org PC1.example.org"));
    // These are the arguments of the second listing, the one for computers, since each creation
    // overwrites the record.
    EXPECT_TRUE(g_directory.arguments.ldap);
    EXPECT_EQ(g_directory.arguments.password, L"directory secret");
    EXPECT_EQ(g_directory.arguments.searchBase, L"dc=example,dc=org");
    EXPECT_EQ(m_log->Count(kPassword), 0);
}

TEST_F(StaticGroupSynchronizationTest, AFailedListingAnswersWithItsError)
{
    // Turns the outcome into one text: the hex text identifier and the message of a localized
    // error, the bare message of any other, or "listed" if nothing was thrown.
    const auto failure = [this](int type)
    {
        try
        {
            m_kernel.Ask<Msg::StaticGroups::CListSynchronizationNodesResponse>(Listing(type));
            return std::string("listed");
        }
        catch (const Brix::Common::Module::CLocalizedException& e)
        {
            std::ostringstream text;
            text << std::hex << e.GetLocalizedTextId() << " " << e.what();
            return text.str();
        }
        catch (const std::exception& e)
        {
            return std::string(e.what());
        }
    };
    // Types 3 and 4 both lead to the Windows network enumerator, which this platform does not
    // support, so they fail alike.
    EXPECT_EQ(failure(3),
              "100000102 CUnixWindowsNetworkEnumerator::EnumerateNodes is not supported on this platform");
    EXPECT_EQ(failure(4),
              "100000102 CUnixWindowsNetworkEnumerator::EnumerateNodes is not supported on this platform");
    // An unknown type is no localized error, so its text has no code in front.
    EXPECT_EQ(failure(9), "ListSynchronizationNodes: Unknown node type to list");
    try
    {
        // The same request succeeds in the listing test, so only the asking user can be the reason
        // for the refusal.
        m_kernel.Ask<Msg::StaticGroups::CListSynchronizationNodesResponse>(Listing(1),
                                                                           CGroupsKernel::kReader);
        ADD_FAILURE() << "the reader listed";
    }
    catch (const Brix::Common::Security::CSecurityException& e)
    {
        EXPECT_EQ(std::string(e.what()),
                  std::string("ListSynchronizationNodes: User ") + CGroupsKernel::kReader +
                      " is not authorized to use static groups or staff synchronisation");
    }
    // No call got as far as making an enumerator. The reader, too, was turned away before the
    // directory was touched.
    EXPECT_EQ(g_directory.created, 0);
}

}  // namespace
}  // namespace Brix::Testing
