#include "modules/platform/directory/DomainLogin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kernel/testing/LogCapture.h"
#include "kernel/testing/TempDirectory.h"
#include "modules/platform/directory/ToolProcess.h"
#include "modules/platform/directory/testing/KdcFixture.h"
#include "modules/platform/directory/testing/SlapdFixture.h"
#include "modules/platform/directory/testing/StandInPath.h"

namespace
{

using Brix::Common::Library::ActiveDirectory::CActiveDirectoryGroup;
using Brix::Common::Library::DomainLogin::Unix::CUnixDomainLogin;
using Brix::Common::Library::DomainLogin::Unix::DomainLoginSettings;
using Brix::Common::Library::DomainLogin::Unix::IDomainDirectory;
using Brix::Testing::CKdcFixture;
using Brix::Testing::CStandInPath;
using testing::ElementsAre;
namespace Tools = Brix::Common::Library::Tools;

// RealmServedBy and the expected messages spell this realm out as a literal, so a change here has
// to be made there too.
constexpr const char* kRealm = "BRIX.TEST";
// The leak checks search for this text as a substring, so it must not turn up by chance in a
// tool's arguments, environment, messages or log lines.
constexpr const char* kPassword = "Right-Secret-7291";

// A file that cannot be opened gives an empty string, not an error. A test that looks for the
// absence of a text therefore also needs a check that something was read. NUL bytes are kept,
// which the /proc contents below depend on.
std::string ReadAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

/// Settings whose one Kerberos configuration, written into the folder, names
/// `kdc` as the KDC of the test realm; in a domain that host also serves
/// the directory.
DomainLoginSettings RealmServedBy(const std::string& folder, const std::string& kdc)
{
    const std::string configuration = folder + "/krb5.conf";
    // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
    // closed before a login reads it.
    std::ofstream(configuration)
        << "[libdefaults]\n default_realm = BRIX.TEST\n[realms]\n BRIX.TEST = {\n  kdc = " << kdc << "\n }\n";
    DomainLoginSettings settings;
    // This list steers only what the login itself reads. kinit still finds the fixture's KDC
    // through KRB5_CONFIG, which is why `kdc` may name a host that runs no KDC at all.
    settings.kerberosConfigurationFiles = {configuration};
    return settings;
}

// What the directory of a realm holds for the tests: one user and a group
// tree with a cycle (G3 <-> G4) and a group reachable on two paths (G2).
struct DirectoryContent
{
    std::string account = "alice";
    std::string userSid = "S-1-5-21-7-1001";
    // The walk through the groups starts here and in this order, which is why the expected SIDs
    // begin with 501 and 503.
    std::vector<std::string> directGroups{"CN=G1,DC=brix", "CN=G3,DC=brix"};
    // Each entry gives the DN, then the SID, and last the DNs of the groups it is a member of.
    // NoSid has an empty SID but leads on to G5, so a walk that stopped at it would lose 505.
    std::vector<CActiveDirectoryGroup> groups{
        {"CN=G1,DC=brix", "S-1-5-21-7-501", "G1", "", {"CN=G2,DC=brix"}},
        {"CN=G2,DC=brix", "S-1-5-21-7-502", "G2", "", {}},
        {"CN=G3,DC=brix", "S-1-5-21-7-503", "G3", "", {"CN=G4,DC=brix", "CN=G2,DC=brix"}},
        {"CN=G4,DC=brix", "S-1-5-21-7-504", "G4", "", {"CN=G3,DC=brix", "CN=NoSid,DC=brix"}},
        {"CN=NoSid,DC=brix", "", "NoSid", "", {"CN=G5,DC=brix"}},
        {"CN=G5,DC=brix", "S-1-5-21-7-505", "G5", "", {}}};
};

// Records what the login opened and checks, while the login runs, that the
// ticket's credential cache is a private file.
struct DirectoryProbe
{
    // Gains one entry for each directory opened; empty means that the login never got as far as
    // the directory.
    std::vector<std::string> kdcs;
    std::vector<std::string> caches;
    // Counted here and not in the directory object, because each login may open a new directory
    // while the probe lasts for the whole test.
    int groupListings = 0;
    // Both flags are overwritten at each opening and stay false if none takes place, so a login
    // that skips the directory cannot pass the checks on them.
    bool cachePrivate = false;
    bool ticketHeld = false;
};

// Holds references, so the content and the probe must outlive it. A test may change the content
// between two logins, and the next call sees the change.
class CTestDirectory : public IDomainDirectory
{
public:
    CTestDirectory(const DirectoryContent& content, DirectoryProbe& probe)
        : m_content(content), m_probe(probe)
    {
    }

    bool FindUser(const std::string& account, std::string& userSid,
                  std::vector<std::string>& groupNames) override
    {
        // An unknown account returns before either output is written.
        if (account != m_content.account)
        {
            return false;
        }
        userSid = m_content.userSid;
        groupNames = m_content.directGroups;
        return true;
    }
    std::vector<CActiveDirectoryGroup> EnumerateGroups() override
    {
        ++m_probe.groupListings;
        return m_content.groups;
    }

private:
    const DirectoryContent& m_content;
    DirectoryProbe& m_probe;
};

// While the login runs: is the cache a file only the server's account can
// reach, in a folder of its own, and does it hold a valid ticket (klist -s)?
void InspectCache(const std::string& cache, DirectoryProbe& probe)
{
    // Turns "FILE:/tmp/x/cc" into "/tmp/x/cc". The prefix is not verified: another cache type
    // would give a wrong path, and a name shorter than five characters would throw.
    const std::filesystem::path path = cache.substr(std::string("FILE:").size());
    struct stat file = {};
    struct stat folder = {};
    // The file's mode must be exactly 0600, while the folder only has to deny group and others:
    // 0700 passes, but 0750 leaves 0050 after the mask and fails. Each mode is looked at only
    // after its stat succeeded.
    probe.cachePrivate = ::stat(path.c_str(), &file) == 0 && (file.st_mode & 0777) == 0600 &&
                         ::stat(path.parent_path().c_str(), &folder) == 0 && (folder.st_mode & 0077) == 0;
    Tools::ToolRun klist;
    klist.path = Tools::FindTool("klist");
    // The list starts with the program name, as argv does; the path to run is given separately.
    // With -s klist prints nothing and answers through its exit status.
    klist.arguments = {"klist", "-s", "-c", cache};
    // The cache is named by -c and KRB5CCNAME is given no value, so the answer concerns the
    // login's cache and not one inherited from the test's environment.
    klist.environment = Tools::EnvironmentWith("KRB5CCNAME", std::nullopt);
    const auto checked = Tools::RunTool(klist);
    // A klist ended by a signal has given no answer, so its exit code must not be taken as one.
    probe.ticketHeld = !checked.signalled && checked.exitCode == 0;
}

// GoogleTest builds a new fixture object for each test, so the content and the probe start fresh,
// while the static KDC is shared.
class DomainLoginTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Only alice and bob exist in the realm; any other name is unknown to the KDC. The
        // variable can be set only after the fixture is built, because the fixture supplies the
        // path.
        s_kdc = new CKdcFixture(kRealm, {{"alice", kPassword}, {"bob", "Bob-Secret-1"}});
        ::setenv("KRB5_CONFIG", s_kdc->ConfigurationFile().c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        ::unsetenv("KRB5_CONFIG");
        delete s_kdc;
        s_kdc = nullptr;
    }
    // The tool timeout is global to the process, and one test lowers it to 300 ms. Setting it here
    // keeps that from reaching later tests, even when a failed ASSERT leaves the test early.
    void TearDown() override { Tools::SetToolTimeout(std::chrono::seconds(60)); }

    // A login that reads the fixture's configuration and the test directory.
    CUnixDomainLogin MakeLogin()
    {
        DomainLoginSettings settings;
        settings.kerberosConfigurationFiles = {s_kdc->ConfigurationFile()};
        // The factory captures the test object, so the returned login must not be used after the
        // test has ended.
        return CUnixDomainLogin(settings,
                                [this](const std::string& kdc, const std::string& cache)
                                {
                                    m_probe.kdcs.push_back(kdc);
                                    m_probe.caches.push_back(cache);
                                    // The inspection has to happen inside the factory, while the
                                    // ticket is in use; once Login has returned, the cache no
                                    // longer exists.
                                    InspectCache(cache, m_probe);
                                    return std::make_unique<CTestDirectory>(m_content, m_probe);
                                });
    }

    static CKdcFixture* s_kdc;
    DirectoryContent m_content;
    DirectoryProbe m_probe;
};

CKdcFixture* DomainLoginTest::s_kdc = nullptr;

TEST_F(DomainLoginTest, RightPasswordGivesTheUserAndEveryGroupOnce)
{
    auto login = MakeLogin();
    std::string sid;
    // The stale entry shows that Login replaces the caller's list and does not append to it.
    std::vector<std::string> groups{"left over"};
    std::string message;
    ASSERT_TRUE(login.Login("alice", kPassword, sid, groups, message)) << message;

    EXPECT_EQ(sid, "S-1-5-21-7-1001");
    // Breadth-first from G1, G3: G2 once (first reached from G1), G4 once
    // despite the cycle, G5 through the group that has no SID.
    EXPECT_THAT(groups, ElementsAre("S-1-5-21-7-501", "S-1-5-21-7-503", "S-1-5-21-7-502", "S-1-5-21-7-504",
                                    "S-1-5-21-7-505"));
    // The full group list keeps the order in which the directory returned it, with NoSid before
    // G5, whereas the closing SID list follows the walk. A group without parents ends in "Member
    // Of:" with no blank, and NoSid is listed with an empty SID but is missing from the closing
    // list.
    EXPECT_EQ(message,
              "Realm: BRIX.TEST, KDC: " + s_kdc->Kdc() +
                  ", User: alice, SID: S-1-5-21-7-1001, Member Of: [CN=G1,DC=brix; CN=G3,DC=brix]"
                  ", All security groups: [(DN: CN=G1,DC=brix, SID: S-1-5-21-7-501, Member Of: CN=G2,DC=brix)"
                  "(DN: CN=G2,DC=brix, SID: S-1-5-21-7-502, Member Of:)"
                  "(DN: CN=G3,DC=brix, SID: S-1-5-21-7-503, Member Of: CN=G4,DC=brix CN=G2,DC=brix)"
                  "(DN: CN=G4,DC=brix, SID: S-1-5-21-7-504, Member Of: CN=G3,DC=brix CN=NoSid,DC=brix)"
                  "(DN: CN=NoSid,DC=brix, SID: , Member Of: CN=G5,DC=brix)"
                  "(DN: CN=G5,DC=brix, SID: S-1-5-21-7-505, Member Of:)]"
                  ", Group SIDs: [S-1-5-21-7-501; S-1-5-21-7-503; S-1-5-21-7-502; S-1-5-21-7-504; "
                  "S-1-5-21-7-505]");
    EXPECT_THAT(m_probe.kdcs, ElementsAre(s_kdc->Kdc()));
    // The ticket went to a private cache of this login, gone afterwards.
    ASSERT_EQ(m_probe.caches.size(), 1u);
    EXPECT_TRUE(m_probe.cachePrivate);
    EXPECT_TRUE(m_probe.ticketHeld);
    // Five characters are dropped for the "FILE:" prefix.
    EXPECT_FALSE(std::filesystem::exists(m_probe.caches[0].substr(5)));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(m_probe.caches[0].substr(5)).parent_path()));
}

TEST_F(DomainLoginTest, RightPasswordReadsTheDomainDirectoryWithItsTicket)
{
    // The test slapd offers no GSSAPI: an ldapsearch in front of the real one
    // checks that the cache it is given holds the login's ticket, then
    // searches with an anonymous simple bind in place of "-Y GSSAPI".
    Brix::Testing::CSlapdFixture slapd;
    const std::string realLdapsearch = Tools::FindTool("ldapsearch");
    CStandInPath tools;
    // The loop takes each argument off the front and puts it back at the end, so their order is
    // kept: "-Y GSSAPI -b dc" becomes "-x -b dc". The cache name is written only if klist accepts
    // the ticket, so a search without one leaves no line in the file.
    tools.AddScript("ldapsearch",
                    "klist -s && echo \"$KRB5CCNAME\" >> \"$(dirname \"$0\")/tickets\"\n"
                    "for argument; do shift; case \"$argument\" in -Y) set -- \"$@\" -x ;; GSSAPI) ;; "
                    "*) set -- \"$@\" \"$argument\" ;; esac; done\n"
                    "exec " +
                        realLdapsearch + " \"$@\"\n");
    // As in a domain, the realm's KDC host also serves its directory.
    CUnixDomainLogin login(RealmServedBy(tools.Folder(), slapd.GetServer()));

    std::string sid;
    std::vector<std::string> groups;
    std::string message;
    ASSERT_TRUE(login.Login("alice", kPassword, sid, groups, message)) << message;
    const std::string alice = "S-1-5-21-1-2-3-1001";
    const std::string staff = "S-1-5-21-1-2-3-513";
    const std::string admins = "S-1-5-21-1-2-3-512";
    EXPECT_EQ(sid, alice);
    // Alice is in both groups directly, and Admins is itself a member of Staff; Staff must still
    // appear only once.
    EXPECT_THAT(groups, ElementsAre(staff, admins));
    // The message is compared in three pieces, its head, the Admins entry and its tail, so the
    // test does not depend on the order or number of the other groups slapd returns.
    const std::string head = "Realm: BRIX.TEST, KDC: " + slapd.GetServer() + ", User: alice, SID: " + alice +
                             ", Member Of: [cn=Staff,ou=Groups,dc=example,dc=test; "
                             "cn=Admins,ou=Groups,dc=example,dc=test], All security groups: [";
    EXPECT_EQ(message.substr(0, head.size()), head) << message;
    EXPECT_NE(message.find("(DN: cn=Admins,ou=Groups,dc=example,dc=test, SID: " + admins +
                           ", Member Of: cn=Staff,ou=Groups,dc=example,dc=test)"),
              std::string::npos)
        << message;
    const std::string tail = "], Group SIDs: [" + staff + "; " + admins + "]";
    // Without the minimum, a message shorter than the tail would make the unsigned subtraction
    // wrap and substr throw. This way the comparison just fails and prints the message.
    EXPECT_EQ(message.substr(message.size() - std::min(message.size(), tail.size())), tail) << message;
    // Every search ran with the ticket of the login's own cache.
    const auto tickets = ReadAll(tools.Folder() + "/tickets");
    EXPECT_NE(tickets.find("FILE:"), std::string::npos);
    EXPECT_EQ(tickets.find(std::string(kPassword)), std::string::npos);
}

TEST_F(DomainLoginTest, SecondLoginOfARealmUsesTheGroupsListedOnce)
{
    // Both logins must go through one object, because the listed groups are cached inside it.
    auto login = MakeLogin();
    std::string sid;
    std::vector<std::string> groups;
    std::string message;
    // The first login names the realm and the second relies on the default realm; both have to
    // arrive at the same cache entry.
    ASSERT_TRUE(login.Login("alice@BRIX.TEST", kPassword, sid, groups, message)) << message;
    m_content.groups.clear();  // a second listing would find nothing
    ASSERT_TRUE(login.Login("alice", kPassword, sid, groups, message)) << message;

    EXPECT_EQ(m_probe.groupListings, 1);
    // The message describes the full group list only when it was fetched during that login.
    EXPECT_EQ(message.find("All security groups"), std::string::npos) << message;
    // The content is empty by now, so these five SIDs can only come from the cached group tree.
    EXPECT_EQ(groups.size(), 5u);
    // Six and not five, because NoSid is cached too, although its SID is never reported.
    EXPECT_EQ(login.GetGroupSidCache().at(kRealm).size(), 6u);
    // The cache holds one entry for each parent of a group; G3 has two, G4 and G2.
    EXPECT_EQ(login.GetGroupParentCache().at(kRealm).count("CN=G3,DC=brix"), 2u);
}

TEST_F(DomainLoginTest, RefusedLoginsCarryTheirReason)
{
    // The first two refusals come from kinit, the other three from the format checks. Those three
    // carry the right password, so only the format can be the reason. A name such as "-alice"
    // would look like an option to kinit, and a password with a line end would be read only up to
    // "Right-Secret-7291", which is correct.
    const struct
    {
        std::string user;
        std::string password;
        std::string message;
    } cases[] = {
        {"alice", "wrong-password", "kinit: Password incorrect while getting initial credentials\n"},
        {"nobody", kPassword,
         "kinit: Client 'nobody@BRIX.TEST' not found in Kerberos database while getting initial "
         "credentials\n"},
        {"alice@", kPassword, "User name has bad format. Bad use of '@' delimiter in user name"},
        {"-alice", kPassword, "User name has bad format. A user name must not begin with '-'"},
        {"alice", std::string(kPassword) + "\nrest",
         "Password has bad format. A password must not hold a line end"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.user);
        auto login = MakeLogin();
        std::string sid = "kept";
        std::vector<std::string> groups;
        std::string message;
        EXPECT_FALSE(login.Login(c.user, c.password, sid, groups, message));
        EXPECT_EQ(message, c.message);
        // A refused login leaves the caller's SID as it was.
        EXPECT_EQ(sid, "kept");
        // The probe is shared by all cases, so this also shows that no earlier case opened a
        // directory.
        EXPECT_TRUE(m_probe.kdcs.empty());
    }
}

TEST_F(DomainLoginTest, PasswordReachesKinitOnlyOnItsStandardInput)
{
    // A kinit in front of the real one notes what the child process was
    // started with, then becomes the real tool (same process).
    const std::string realKinit = Tools::FindTool("kinit");
    CStandInPath tools;
    // In the script $$ is the shell's own process, which exec then turns into the real kinit. Each
    // run overwrites both files, so at the end they describe the last one, bob's.
    tools.AddScript("kinit",
                    "cat /proc/$$/cmdline > \"$(dirname \"$0\")/cmdline\"\n"
                    "cat /proc/$$/environ > \"$(dirname \"$0\")/environ\"\n"
                    "exec " +
                        realKinit + " \"$@\"\n");
    // Has to exist before the first login, or that login's lines would not be captured.
    Brix::Testing::CLogCapture log;
    auto login = MakeLogin();
    std::string sid;
    std::vector<std::string> groups;
    std::string message;
    ASSERT_TRUE(login.Login("alice@BRIX.TEST", kPassword, sid, groups, message)) << message;
    std::string refusal;
    // A mistyped password takes the refusal path, which builds its message from kinit's output; it
    // gets a string of its own so that the first message can still be searched.
    EXPECT_FALSE(login.Login("bob", "Mistyped-Secret-55", sid, groups, refusal));

    const auto commandLine = ReadAll(tools.Folder() + "/cmdline");
    const auto environment = ReadAll(tools.Folder() + "/environ");
    // Arguments in cmdline end in NUL, so this matches an argument ending in "bob" and not just
    // part of a longer one. It also proves that the file was captured; the searches for absent
    // text below would pass on an empty one.
    ASSERT_NE(commandLine.find(std::string("bob") + '\0'), std::string::npos) << commandLine;
    EXPECT_NE(environment.find("KRB5CCNAME=FILE:"), std::string::npos);
    for (const std::string& secret : {std::string(kPassword), std::string("Mistyped-Secret-55")})
    {
        EXPECT_EQ(commandLine.find(secret), std::string::npos);
        EXPECT_EQ(environment.find(secret), std::string::npos);
        EXPECT_EQ(message.find(secret), std::string::npos);
        EXPECT_EQ(refusal.find(secret), std::string::npos);
        for (const auto& line : log.Lines())
        {
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
    }
    // Shows that the capture worked, since the search for secrets also passes when no line was
    // logged.
    EXPECT_TRUE(log.Contains("checking the password of 'alice@BRIX.TEST' with kinit"));
}

TEST_F(DomainLoginTest, DirectoryFailureFallsBackToWinbind)
{
    CStandInPath tools;
    // Each line gives the expected arguments, an action and the output, separated by bars. The
    // name lookup prints the SID followed by its type, and only the SID may reach the caller.
    tools.AddWbinfo(
        "--name-to-sid|alice|print|S-1-5-21-9-1104 SID_USER (1)\\n\n"
        "--user-domgroups|S-1-5-21-9-1104|print|S-1-5-21-9-513\\nS-1-5-21-9-1200\\n\n");
    DomainLoginSettings settings;
    // Nothing ever writes either of these files, so the login has to go on to the third entry
    // added below.
    settings.kerberosConfigurationFiles = {tools.Folder() + "/missing.conf",
                                           Brix::Testing::CTempDirectory().Path().string() + "/none"};
    // The configuration the login reads names another realm only.
    const std::string other = tools.Folder() + "/other.conf";
    // The file can be read but gives no KDC for BRIX.TEST, so the login turns to winbind.
    std::ofstream(other) << "[realms]\n OTHER.TEST = {\n  kdc = kdc.other.test\n }\n";
    settings.kerberosConfigurationFiles.push_back(other);
    CUnixDomainLogin login(settings);

    std::string sid;
    std::vector<std::string> groups{"left over"};
    // A successful fallback replaces the stale group but leaves the caller's message untouched.
    std::string message = "as given";
    ASSERT_TRUE(login.Login("alice@BRIX.TEST", kPassword, sid, groups, message)) << message;
    EXPECT_EQ(sid, "S-1-5-21-9-1104");
    EXPECT_THAT(groups, ElementsAre("S-1-5-21-9-513", "S-1-5-21-9-1200"));
    EXPECT_EQ(message, "as given");
    // Only the account, without its realm, reaches wbinfo.
    EXPECT_THAT(tools.WbinfoCalls(), ElementsAre("--name-to-sid|alice", "--user-domgroups|S-1-5-21-9-1104"));
}

TEST_F(DomainLoginTest, FailedFallbackNamesBothFailures)
{
    CStandInPath tools;
    // "fail:1" writes its text to stderr and exits with 1. "mixed:2" prints a SID on stdout and
    // still exits with 2, so bob passes the name lookup and fails at his groups.
    tools.AddWbinfo(
        "--name-to-sid|alice|fail:1|could not lookup name\\n\n"
        "--name-to-sid|bob|print|S-1-5-21-9-1105 SID_USER (1)\\n\n"
        "--user-domgroups|S-1-5-21-9-1105|mixed:2|S-1-5-21-9-513\\n\n");
    DomainLoginSettings settings;
    settings.kerberosConfigurationFiles = {tools.Folder() + "/missing.conf"};
    CUnixDomainLogin login(settings);
    // Winbind's failure comes first in the message and this text is appended to it, so the reason
    // for falling back is not lost.
    const std::string ldapError = ", LDAP failed with: Kerberos configuration file could not be opened (" +
                                  tools.Folder() + "/missing.conf).";

    std::string sid;
    std::vector<std::string> groups;
    std::string message;
    EXPECT_FALSE(login.Login("alice", kPassword, sid, groups, message));
    EXPECT_EQ(message,
              "ConvertNameToSid: 'wbinfo' failed with 1, stderr:\ncould not lookup name\n" + ldapError);

    EXPECT_FALSE(login.Login("bob", "Bob-Secret-1", sid, groups, message));
    EXPECT_EQ(
        message,
        "ConvertDomainUserSidToGroupsSids: 'wbinfo' failed with 2, stderr:\nstand-in failure\n" + ldapError);
    // The SID printed before the failure is in the list although Login returned false, so a caller
    // must go by the return value and not by a filled list.
    EXPECT_THAT(groups, ElementsAre("S-1-5-21-9-513"));
}

TEST_F(DomainLoginTest, UnreachableDomainDirectoryEndsInTheFallback)
{
    // The realm's directory host answers nothing: the Active Directory
    // enumerator's search fails, and that failure is named after winbind's.
    CStandInPath tools;
    tools.AddWbinfo("--name-to-sid|alice|fail:1|could not lookup name\\n\n");
    // Nothing is expected to listen on port 1 of the loopback address, so the search is refused at
    // once and does not wait for a timeout.
    const std::string unreachable = "127.0.0.1:1";
    CUnixDomainLogin login(RealmServedBy(tools.Folder(), unreachable));

    std::string sid;
    std::vector<std::string> groups;
    std::string message;
    EXPECT_FALSE(login.Login("alice", kPassword, sid, groups, message));
    // Only the beginning is compared, because the exit code and error text that follow come from
    // the installed ldapsearch.
    const std::string fallback =
        "ConvertNameToSid: 'wbinfo' failed with 1, stderr:\ncould not lookup name\n"
        ", LDAP failed with: SearchLdap: 'ldapsearch' failed with ";
    EXPECT_EQ(message.substr(0, fallback.size()), fallback) << message;
    // A failed listing must leave no entry for the realm, since a cached realm is not listed
    // again.
    EXPECT_TRUE(login.GetGroupSidCache().empty());
}

TEST_F(DomainLoginTest, HangingToolsAreKilledAtTheTimeOut)
{
    Tools::SetToolTimeout(std::chrono::milliseconds(300));
    {
        // The inner scope takes the hanging kinit off PATH before the second half of the test.
        CStandInPath tools;
        // With exec the sleep replaces the shell, so killing the child ends the sleep itself and
        // leaves no process behind.
        tools.AddScript("kinit", "exec sleep 600\n");
        auto login = MakeLogin();
        std::string sid;
        std::vector<std::string> groups;
        std::string message;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(login.Login("alice", kPassword, sid, groups, message));
        // The bound lies far above the 300 ms timeout and far below the 600 s sleep, so a slow
        // machine passes and a kinit that was not killed does not.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        // A kinit that times out ends the login with its own message; winbind is not asked.
        EXPECT_EQ(message, "Authenticate: Executing 'kinit' failed");
    }
    CStandInPath tools;
    tools.AddWbinfo("--name-to-sid|alice|hang|\n");
    DomainLoginSettings settings;
    // With no configuration to read, the login goes to winbind, where wbinfo is now the tool that
    // hangs.
    settings.kerberosConfigurationFiles = {tools.Folder() + "/missing.conf"};
    CUnixDomainLogin login(settings);
    std::string sid;
    std::vector<std::string> groups;
    std::string message;
    EXPECT_FALSE(login.Login("alice", kPassword, sid, groups, message));
    // Searching backwards from position 0 can match only there, so this tests how the message
    // begins.
    EXPECT_EQ(message.rfind("ConvertNameToSid: Executing 'wbinfo' failed, LDAP failed with: ", 0), 0u)
        << message;
}

TEST_F(DomainLoginTest, KinitMissingFromPathIsAResultNotAnError)
{
    // Copied into a string, because the pointer from getenv may become invalid once PATH is set
    // again.
    const std::string path = ::getenv("PATH");
    ::setenv("PATH", Brix::Testing::CTempDirectory().Path().c_str(), 1);
    auto login = MakeLogin();
    std::string sid;
    std::vector<std::string> groups;
    std::string message;
    // The result is kept and checked only after PATH is back, so the checks and later tests run
    // with the usual tools.
    const bool accepted = login.Login("alice", kPassword, sid, groups, message);
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_FALSE(accepted);
    EXPECT_NE(message.find("kinit"), std::string::npos) << message;
}

TEST(KerberosConfigurationTest, ReadsDefaultRealmAndTheFirstKdcOfEachRealm)
{
    Brix::Testing::CTempDirectory folder;
    // The last default_realm wins and its trailing comment is cut off, while for kdc the first
    // line of a realm wins and keeps its port. LOOSE.TEST has its whole block on one line.
    const auto path = folder.Write("krb5.conf",
                                   "[libdefaults]\n"
                                   "\tdefault_realm = FIRST.TEST\n"
                                   "  default_realm = BRIX.TEST # the last one wins\n"
                                   "[realms]\n"
                                   "BRIX.TEST = {\n"
                                   "   kdc = kdc1.brix.test:88\n"
                                   "   kdc = kdc2.brix.test\n"
                                   "}\n"
                                   "TIGHT.TEST = {\n"
                                   "   kdc=kdc.tight.test\n"
                                   "}\r\n"
                                   "LOOSE.TEST = { kdc = 10.0.0.9 }\n");
    std::string defaultRealm = "before";
    // Entries already in the map survive, so several configuration files can be read into the same
    // one.
    std::map<std::string, std::string> kdcs{{"KEPT.TEST", "kept"}};
    ASSERT_TRUE(CUnixDomainLogin::ReadKerberosConfiguration(path, defaultRealm, kdcs));
    EXPECT_EQ(defaultRealm, "BRIX.TEST");
    // TIGHT.TEST is absent: its "kdc=" line has no blanks around the equals sign and yields no
    // entry.
    EXPECT_EQ(kdcs,
              (std::map<std::string, std::string>{
                  {"BRIX.TEST", "kdc1.brix.test:88"}, {"KEPT.TEST", "kept"}, {"LOOSE.TEST", "10.0.0.9"}}));

    // A missing file is reported by the return value alone and leaves the default realm as it was.
    EXPECT_FALSE(
        CUnixDomainLogin::ReadKerberosConfiguration(folder.Path().string() + "/missing", defaultRealm, kdcs));
    EXPECT_EQ(defaultRealm, "BRIX.TEST");
}

TEST(KerberosConfigurationTest, CreateGivesTheKerberosLoginWithEmptyCaches)
{
    std::unique_ptr<Brix::Common::Library::DomainLogin::CDomainLogin> login(
        Brix::Common::Library::DomainLogin::CDomainLogin::Create());
    // The cast gives null for any other kind of login, and the ASSERT then stops before the
    // pointer is used.
    const auto* unixLogin = dynamic_cast<const CUnixDomainLogin*>(login.get());
    ASSERT_TRUE(unixLogin);
    EXPECT_TRUE(unixLogin->GetGroupSidCache().empty());
    EXPECT_TRUE(unixLogin->GetGroupParentCache().empty());
}

}  // namespace
