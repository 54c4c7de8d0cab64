/*
 * Checks how an LDAP search becomes an `ldapsearch` command line and how the tool's output, errors
 * and time-outs come back to the caller. One test compares argument vectors without starting
 * anything; the others put shell scripts in a scratch directory, point PATH at it and run a search
 * against them. Where a test needs to know what a script received, the script writes it to files
 * there, which are read once Search has returned or thrown. The tool time-out and the LDAPS
 * settings carry over to later searches, so a test that changes one sets it again before it ends.
 */
#include "modules/platform/directory/LdapSearchCommand.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "kernel/module/InterModuleException.h"
#include "modules/platform/directory/ToolProcess.h"
#include "modules/platform/directory/tests/FakeTools.h"

using namespace Brix::Common::Library::ActiveDirectory::Platform::Unix;
using Brix::Common::Module::CLocalizedException;
using Brix::Testing::CEnvironmentOverride;
using Brix::Testing::CScratchDirectory;
using Brix::Testing::PathWithFirst;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;
using testing::ThrowsMessage;

namespace
{

using Arguments = std::vector<std::string>;

// Sets no user name or password: this form relies on the credential cache, whose value a later
// test looks for in the tool's environment.
LdapSearchSettings Domain(const std::string& server, const std::string& base, bool ldaps)
{
    LdapSearchSettings settings;
    settings.form = LdapSearchForm::Domain;
    settings.server = server;
    settings.searchBase = base;
    settings.useLdaps = ldaps;
    settings.credentialCache = "FILE:/tmp/cache";
    return settings;
}

// `simple` chooses between the password bind (`-x` with `-y` and `-D`) and `-Y GSSAPI`. The user
// name and password are filled in either way, because the Kerberos path hands them to kinit.
LdapSearchSettings Ldap(const std::string& server, const std::string& base, bool simple, bool ldaps = false,
                        bool version3 = true)
{
    LdapSearchSettings settings;
    settings.form = LdapSearchForm::Ldap;
    settings.server = server;
    settings.searchBase = base;
    settings.useSimpleAuthentication = simple;
    settings.useLdaps = ldaps;
    settings.useProtocolVersion3 = version3;
    settings.userName = "cn=reader";
    settings.password = "secret";
    return settings;
}

TEST(LdapSearchCommandTest, ArgumentVectors)
{
    const struct
    {
        const char* name;
        LdapSearchSettings settings;
        bool subtree;
        Arguments expected;
    } cases[] = {
        {"domain, empty base reads the root entry",
         Domain("dc1", "", false),
         true,
         {"ldapsearch", "-LLL", "-Y", "GSSAPI", "-E", "pr=512/noprompt", "-H", "ldap://dc1", "-b", "", "-s",
          "base", "(f)", "a1", "a2"}},
        {"domain, subtree has no scope",
         Domain("dc1:3268", "dc=x", false),
         true,
         {"ldapsearch", "-LLL", "-Y", "GSSAPI", "-E", "pr=512/noprompt", "-H", "ldap://dc1:3268", "-b",
          "dc=x", "(f)", "a1", "a2"}},
        {"domain, secure, one level",
         Domain("dc1", "dc=x", true),
         false,
         {"ldapsearch", "-LLL", "-Y", "GSSAPI", "-O", "minssf=0,maxssf=0", "-E", "pr=512/noprompt", "-H",
          "ldaps://dc1", "-b", "dc=x", "-s", "one", "(f)", "a1", "a2"}},
        {"ldap, simple bind, secure, port in the URL",
         Ldap("host:636", "dc=x", true, true),
         true,
         {"ldapsearch", "-LLL", "-x", "-y", "/dev/stdin", "-D", "cn=reader", "-E", "pr=512/noprompt", "-H",
          "ldaps://host:636", "-b", "dc=x", "(f)", "a1", "a2"}},
        {"ldap, the whole server text in the URL",
         Ldap("host:1:2", "dc=x", true),
         false,
         {"ldapsearch", "-LLL", "-x", "-y", "/dev/stdin", "-D", "cn=reader", "-E", "pr=512/noprompt", "-H",
          "ldap://host:1:2", "-b", "dc=x", "-s", "one", "(f)", "a1", "a2"}},
        {"ldap, kerberos, no server, version 2",
         Ldap("", "", false, false, false),
         false,
         {"ldapsearch", "-LLL", "-Y", "GSSAPI", "-E", "pr=512/noprompt", "-b", "", "-s", "base", "-P", "2",
          "(f)", "a1", "a2"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(CLdapSearchCommand(c.settings).BuildArguments("(f)", c.subtree, {"a1", "a2"}),
                    ElementsAreArray(c.expected));
    }
}

class LdapSearchFakeToolTest : public testing::Test
{
protected:
    LdapSearchFakeToolTest() : m_path("PATH", PathWithFirst(m_tools.Path()).c_str()) {}

    /// A fake `ldapsearch` that records its arguments, environment and input.
    void FakeLdapsearch(const std::string& tail)
    {
        // Each run overwrites args, env and stdin, so a test reads what the latest run received.
        // `cat` returns only at the end of the input, so `tail` starts after the caller has closed
        // the tool's standard input.
        m_tools.WriteScript("ldapsearch", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                              m_tools.Path() + "/args\"\nenv > \"" + m_tools.Path() +
                                              "/env\"\ncat > \"" + m_tools.Path() + "/stdin\"\n" + tail);
    }

    // Must stay declared before m_path: members are built in declaration order, and m_path's
    // initialiser already needs the directory's path.
    CScratchDirectory m_tools;
    CEnvironmentOverride m_path;
};

TEST_F(LdapSearchFakeToolTest, ReadsRecordsAndPassesThePasswordOnlyOnStandardInput)
{
    FakeLdapsearch("printf 'dn: cn=a\\ncn: a\\n\\ndn: cn=b\\n\\n'\n");
    // The old record must be gone afterwards: a search that runs replaces the caller's records
    // instead of adding to them.
    std::vector<LdapRecord> records{{{"old", "record"}}};
    CLdapSearchCommand(Ldap("h", "dc=x", true)).Search("(cn=*)", true, {}, records);
    EXPECT_EQ(records, (std::vector<LdapRecord>{{{"dn", "cn=a"}, {"cn", "a"}}, {{"dn", "cn=b"}}}));
    // No newline may follow the password, since `ldapsearch -y` takes the complete content of the
    // file as the password.
    EXPECT_EQ(m_tools.Read("stdin"), "secret");
    EXPECT_THAT(m_tools.Read("args"), Not(HasSubstr("secret")));
    EXPECT_THAT(m_tools.Read("env"), Not(HasSubstr("secret")));
}

TEST_F(LdapSearchFakeToolTest, DomainFormHandsTheCredentialCacheInTheServersEnvironment)
{
    FakeLdapsearch("");
    CEnvironmentOverride marker("BRIX_MARKER", "kept");
    // Sets a competing value first, to show that the settings' cache replaces an inherited
    // KRB5CCNAME while unrelated variables such as BRIX_MARKER pass through.
    CEnvironmentOverride cache("KRB5CCNAME", "FILE:/elsewhere");
    std::vector<LdapRecord> records;
    CLdapSearchCommand(Domain("dc1", "dc=x", false)).Search("(cn=*)", true, {}, records);
    const std::string environment = m_tools.Read("env");
    EXPECT_THAT(environment, HasSubstr("BRIX_MARKER=kept"));
    // The newline in the expected text pins the end of the value, so a longer path starting with
    // /tmp/cache would not match.
    EXPECT_THAT(environment, HasSubstr("KRB5CCNAME=FILE:/tmp/cache\n"));
    EXPECT_THAT(environment, Not(HasSubstr("/elsewhere")));
}

TEST_F(LdapSearchFakeToolTest, SecureSearchDemandsAVerifiedCertificate)
{
    FakeLdapsearch("");
    std::vector<LdapRecord> records;
    CLdapSearchCommand(Ldap("h", "dc=x", true, true)).Search("(cn=*)", true, {}, records);
    EXPECT_THAT(m_tools.Read("env"), HasSubstr("LDAPTLS_REQCERT=demand\n"));
    // With false in the second field, the same search has to pass "never" instead of "demand". The
    // script rewrites its env file on each run, so the check below sees only this second search.
    SetLdapsSettings({"", false});
    CLdapSearchCommand(Ldap("h", "dc=x", true, true)).Search("(cn=*)", true, {}, records);
    // Put back before the check, because the settings are not tied to one command and would reach
    // later tests.
    SetLdapsSettings({});
    EXPECT_THAT(m_tools.Read("env"), HasSubstr("LDAPTLS_REQCERT=never\n"));
}

TEST_F(LdapSearchFakeToolTest, ExitCodeAndStandardErrorInTheError)
{
    FakeLdapsearch("echo 'No such object (32)' >&2\nexit 32\n");
    std::vector<LdapRecord> records;
    EXPECT_THAT([&] { CLdapSearchCommand(Ldap("h", "dc=x", true)).Search("(cn=*)", true, {}, records); },
                ThrowsMessage<std::runtime_error>(
                    "SearchLdap: 'ldapsearch' failed with 32 exit code, stderr: \nNo such object (32)\n"));
    // With nothing on standard error the message still ends in "stderr: " and a newline, so
    // callers can rely on one fixed shape.
    FakeLdapsearch("exit 32\n");
    EXPECT_THAT(
        [&] { CLdapSearchCommand(Ldap("h", "dc=x", true)).Search("(cn=*)", true, {}, records); },
        ThrowsMessage<std::runtime_error>("SearchLdap: 'ldapsearch' failed with 32 exit code, stderr: \n"));
}

TEST_F(LdapSearchFakeToolTest, HangingToolIsKilledAtTheTimeOut)
{
    // The record is complete, with its empty line, before the script hangs, so it can be delivered
    // ahead of the time-out.
    FakeLdapsearch("printf 'dn: a\\n\\n'\nsleep 600\n");
    Brix::Common::Library::Tools::SetToolTimeout(std::chrono::milliseconds(300));
    std::vector<LdapRecord> records;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THAT([&] { CLdapSearchCommand(Ldap("h", "dc=x", true)).Search("(cn=*)", true, {}, records); },
                ThrowsMessage<std::runtime_error>("SearchLdap: Executing 'ldapsearch' failed"));
    // EXPECT_THAT does not leave the test on failure, so this line is reached even then and the
    // 300 ms limit does not leak into other tests.
    Brix::Common::Library::Tools::SetToolTimeout(std::chrono::seconds(60));
    // Thirty seconds leaves room for a slow machine yet is far below the script's 600-second
    // sleep, so passing means the search did not wait for the tool to finish.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    // Records read before the time-out stay with the caller even though Search throws.
    EXPECT_EQ(records, (std::vector<LdapRecord>{{{"dn", "a"}}}));
}

TEST_F(LdapSearchFakeToolTest, UnreadableOutputStopsTheSearch)
{
    // "broken" has no colon. The sleep keeps the tool alive after the bad block, so the expected
    // message can come neither from an exit code nor from the time-out.
    FakeLdapsearch("printf 'dn: a\\nbroken\\n\\n'\nsleep 600\n");
    std::vector<LdapRecord> records;
    EXPECT_THAT([&] { CLdapSearchCommand(Ldap("h", "dc=x", true)).Search("(cn=*)", true, {}, records); },
                ThrowsMessage<std::runtime_error>("SearchLdap: attributeName has bad format"));
}

TEST_F(LdapSearchFakeToolTest, KerberosBindObtainsATicketOnlyWhenNoneIsValid)
{
    FakeLdapsearch("");
    // Exit code 1 from klist stands for "no valid ticket" and must lead to kinit. Both scripts
    // append to one file, which therefore shows the order of the calls.
    m_tools.WriteScript("klist", "echo klist >> \"" + m_tools.Path() + "/calls\"\nexit 1\n");
    m_tools.WriteScript("kinit", "echo \"kinit $*\" >> \"" + m_tools.Path() + "/calls\"\ncat > \"" +
                                     m_tools.Path() +
                                     "/kinit-stdin\"\necho 'Password incorrect' >&2\nexit 1\n");
    std::vector<LdapRecord> records;
    // Caught by hand rather than with ThrowsMessage, because the localized text's identifier is
    // checked as well as the message.
    try
    {
        CLdapSearchCommand(Ldap("h", "dc=x", false)).Search("(cn=*)", true, {}, records);
        ADD_FAILURE() << "kinit's failure was not raised";
    }
    catch (const CLocalizedException& error)
    {
        EXPECT_STREQ(error.what(),
                     "SearchLdap: 'kinit' failed with 1, stdout:\nstderr:\nPassword incorrect\n");
        EXPECT_EQ(error.GetLocalizedTextId(), (uint64_t{1} << 32) | 90);
    }
    EXPECT_EQ(m_tools.Read("calls"), "klist\nkinit cn=reader\n");
    // Unlike ldapsearch, kinit gets a newline after the password, as it reads a line in answer to
    // its prompt.
    EXPECT_EQ(m_tools.Read("kinit-stdin"), "secret\n");

    // Now klist reports success, so the second search may add only one more "klist" line to the
    // file and no kinit.
    m_tools.WriteScript("klist", "echo klist >> \"" + m_tools.Path() + "/calls\"\nexit 0\n");
    CLdapSearchCommand(Ldap("h", "dc=x", false)).Search("(cn=*)", true, {}, records);
    EXPECT_EQ(m_tools.Read("calls"), "klist\nkinit cn=reader\nklist\n");
}

TEST(LdapSearchToolLookupTest, SecondDirectoryOfPathAndMissingTool)
{
    CScratchDirectory first;
    CScratchDirectory second;
    second.WriteScript("ldapsearch", "printf 'dn: second\\n\\n'\n");
    // The first directory is empty, so the lookup has to go on to the next PATH entry instead of
    // giving up.
    CEnvironmentOverride path("PATH", (first.Path() + ":" + second.Path()).c_str());
    std::vector<LdapRecord> records;
    CLdapSearchCommand(Ldap("h", "dc=x", true)).Search("(cn=*)", true, {}, records);
    EXPECT_EQ(records, (std::vector<LdapRecord>{{{"dn", "second"}}}));

    CEnvironmentOverride emptyPath("PATH", first.Path().c_str());
    records = {{{"kept", "1"}}};
    try
    {
        CLdapSearchCommand(Ldap("h", "dc=x", true)).Search("(cn=*)", true, {}, records);
        ADD_FAILURE() << "no error for a missing tool";
    }
    catch (const CLocalizedException& error)
    {
        EXPECT_THAT(error.what(), HasSubstr("ldapsearch"));
        // The low half of the identifier is 88 here and 90 for the kinit failure, so callers can
        // tell the two apart without reading the message.
        EXPECT_EQ(error.GetLocalizedTextId(), (uint64_t{1} << 32) | 88);
    }
    // A missing tool is reported before the caller's records are touched, unlike a search that
    // starts and then replaces them.
    EXPECT_EQ(records, (std::vector<LdapRecord>{{{"kept", "1"}}}));
}

}  // namespace
