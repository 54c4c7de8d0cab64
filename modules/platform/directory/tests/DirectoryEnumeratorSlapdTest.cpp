// Both enumerators against a real slapd. The domain enumerator binds with
// Kerberos, which this slapd does not offer: a wrapper first on PATH runs the
// real ldapsearch with an anonymous simple bind in place of "-Y GSSAPI" and
// records the credential cache it was handed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "infrastructure/utilities/WideText.h"
#include "infrastructure/utilities/integrations/PlatformFactories.h"
#include "kernel/module/InterModuleException.h"
#include "modules/platform/directory/DirectoryEnumeratorCreator.h"
#include "modules/platform/directory/LdapEscaping.h"
#include "modules/platform/directory/ToolProcess.h"
#include "modules/platform/directory/UnixActiveDirectoryEnumerator.h"
#include "modules/platform/directory/UnixLdapEnumerator.h"
#include "modules/platform/directory/testing/SlapdFixture.h"
#include "modules/platform/directory/tests/FakeTools.h"

using namespace Brix::Common::Library;
using namespace Brix::Common::Library::ActiveDirectory;
using namespace Brix::Common::Library::ActiveDirectory::Platform::Unix;
using Brix::Common::Module::CLocalizedException;
using Brix::Testing::CEnvironmentOverride;
using Brix::Testing::CScratchDirectory;
using Brix::Testing::CSlapdFixture;
using Brix::Testing::PathWithFirst;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;
using testing::UnorderedElementsAre;
using testing::UnorderedElementsAreArray;

namespace
{

const std::wstring kSuffix = L"dc=example,dc=test";

// Starts one slapd for the whole suite, because a start per test would be slow. The tests only
// read the directory, so their exact counts hold in any order.
class SlapdTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { s_slapd = new CSlapdFixture(); }
    static void TearDownTestSuite()
    {
        // Derived suites use the same static pointer and run this pair again for themselves, so
        // each suite gets its own server and must leave the pointer clear.
        delete s_slapd;
        s_slapd = nullptr;
    }

    static std::wstring Server() { return DecodeUtf8ToWide(s_slapd->GetServer()); }

    static CSlapdFixture* s_slapd;
};

CSlapdFixture* SlapdTest::s_slapd = nullptr;

/// An LDAP enumerator binding as the fixture's reader.
std::unique_ptr<CUnixLdapEnumerator> LdapEnumerator(std::wstring server, std::wstring base,
                                                    const std::wstring& objectFilter,
                                                    const std::wstring& password = L"reader pass",
                                                    const std::wstring& hostNameRegex = L"(.*)")
{
    // The constructor takes server and base as variables it can write to, which is why this helper
    // has them by value. A base found by the constructor is lost here; a test that wants to see it
    // must construct the enumerator itself.
    return std::make_unique<CUnixLdapEnumerator>(
        DecodeUtf8ToWide(CSlapdFixture::kReaderDn), password, server, base, true, true, L"namingContexts",
        L"", L"(|(objectClass=organizationalUnit)(objectClass=container))", L"name", objectFilter, L"cn",
        L"dNSHostName", hostNameRegex, false);
}

// Works for persons, nodes and computers alike and keeps the order of the records. Callers compare
// without order where several entries are expected, since a directory server promises none.
std::vector<std::wstring> DistinguishedNames(const auto& records)
{
    std::vector<std::wstring> names;
    for (const auto& record : records)
        names.push_back(record->GetDistinguishedName());
    return names;
}

// Completes a name relative to the suffix: "ou=People" becomes "ou=People,dc=example,dc=test".
std::wstring Dn(const std::wstring& relative)
{
    return relative + L"," + kSuffix;
}

TEST_F(SlapdTest, LdapPersonsOfOneLevelAndOfTheSubtree)
{
    auto enumerator = LdapEnumerator(Server(), Dn(L"ou=People"), L"(objectClass=inetOrgPerson)");
    std::vector<CActiveDirectoryPersonPtr> persons;
    enumerator->EnumeratePersons({L"mail", L"sn"}, persons, false);
    // The literal \\5C is the text \5C, the escaped form in a distinguished name of the backslash
    // that ends this person's name. Bob Baker is absent because he is one level further down.
    EXPECT_THAT(DistinguishedNames(persons),
                UnorderedElementsAre(Dn(L"cn=reader,ou=People"), Dn(L"cn=Alice Able,ou=People"),
                                     Dn(L"cn=we*ird(x)\\5C,ou=People"), Dn(L"cn=we*ird,ou=People"),
                                     Dn(L"cn=weXird,ou=People")));
    // Alice is picked out by having a mail value, as the order of the results is not fixed.
    const auto alice = std::find_if(persons.begin(), persons.end(),
                                    [](const auto& p) { return p->GetAttributes().count("mail"); });
    ASSERT_NE(alice, persons.end());
    EXPECT_TRUE((*alice)->IsReadOnly());
    EXPECT_EQ((*alice)->GetAttributes().at("mail"), "alice@example.test");
    EXPECT_EQ((*alice)->GetAttributes().at("sn"), "Able");
    // givenName was not among the requested attributes, so it must not turn up in the record.
    EXPECT_EQ((*alice)->GetAttributes().count("givenName"), 0u);

    // The vector still holds the five persons of the first search. A size of 6, not 11, shows that
    // the call replaces the contents instead of appending.
    enumerator->EnumeratePersons({}, persons, true);
    EXPECT_EQ(persons.size(), 6u);
    EXPECT_THAT(DistinguishedNames(persons), testing::Contains(Dn(L"cn=Bob Baker,ou=Engineering,ou=People")));
}

TEST_F(SlapdTest, LdapNodesOfOneLevelAndOfTheSubtree)
{
    auto enumerator = LdapEnumerator(Server(), kSuffix, L"(objectClass=inetOrgPerson)");
    std::vector<CActiveDirectoryNodePtr> nodes;
    enumerator->EnumerateNodes(nodes, false);
    // The search base itself is not listed, only the three containers directly below it.
    EXPECT_THAT(DistinguishedNames(nodes),
                UnorderedElementsAre(Dn(L"ou=People"), Dn(L"cn=Computers"), Dn(L"ou=Groups")));
    for (const auto& node : nodes)
        EXPECT_FALSE(node->GetName().empty()) << Utf32ToUtf8String(node->GetDistinguishedName());
    enumerator->EnumerateNodes(nodes, true);
    // The subtree search adds Engineering, which lies below People. Four names, not seven, show
    // that the earlier results were replaced.
    EXPECT_THAT(DistinguishedNames(nodes),
                UnorderedElementsAre(Dn(L"ou=People"), Dn(L"cn=Computers"), Dn(L"ou=Groups"),
                                     Dn(L"ou=Engineering,ou=People")));
}

// With an empty base, the constructor looks up namingContexts in the server's root entry and
// writes the result back into the caller's variable. The test therefore constructs the enumerator
// directly, with named variables.
TEST_F(SlapdTest, LdapBaseFoundInTheRootEntry)
{
    std::wstring server = Server();
    std::wstring base;
    CUnixLdapEnumerator enumerator(DecodeUtf8ToWide(CSlapdFixture::kReaderDn), L"reader pass", server, base,
                                   true, true, L"namingContexts", L"", L"(objectClass=organizationalUnit)",
                                   L"ou", L"(objectClass=inetOrgPerson)", L"cn", L"dNSHostName", L"(.*)",
                                   false);
    // The found base must reach both the caller's wide string and the UTF-8 settings used for
    // searching.
    EXPECT_EQ(base, kSuffix);
    EXPECT_EQ(enumerator.GetSearchSettings().searchBase, "dc=example,dc=test");
}

TEST_F(SlapdTest, LdapComputersFilteredByHostNameAndExclusions)
{
    // The expression both selects computers and shortens their names: "pc1.example.test" matches
    // and its capture group gives "pc1", the host name expected below.
    auto enumerator = LdapEnumerator(Server(), Dn(L"cn=Computers"), L"(objectClass=computer)", L"reader pass",
                                     L"([a-z0-9]+)\\.example\\.test");
    std::vector<CActiveDirectoryComputerPtr> computers;
    enumerator->EnumerateComputers(computers, true, {}, true);
    ASSERT_EQ(computers.size(), 1u);
    EXPECT_EQ(computers[0]->GetDistinguishedName(), Dn(L"cn=PC1,cn=Computers"));
    EXPECT_EQ(computers[0]->GetName(), L"PC1");
    EXPECT_EQ(computers[0]->GetDnsHostName(), L"pc1");

    // The excluded name is written in capitals while the directory has "cn=PC1,cn=Computers", so
    // the comparison has to ignore case. The vector held PC1 before the call and must be emptied
    // by it.
    enumerator->EnumerateComputers(computers, true, {L"CN=PC1,CN=COMPUTERS,DC=EXAMPLE,DC=TEST"}, false);
    EXPECT_TRUE(computers.empty());
}

TEST_F(SlapdTest, EscapedNameMatchesOnlyItself)
{
    // Between them the two names hold the characters with a meaning in LDAP filters: the star,
    // both parentheses and the backslash. The second literal ends in a single backslash.
    for (const std::string name : {"we*ird", "we*ird(x)\\"})
    {
        SCOPED_TRACE(name);
        auto enumerator =
            LdapEnumerator(Server(), kSuffix, DecodeUtf8ToWide("(cn=" + EscapeFilterValue(name) + ")"));
        std::vector<CActiveDirectoryPersonPtr> persons;
        enumerator->EnumeratePersons({L"cn"}, persons, true);
        ASSERT_EQ(persons.size(), 1u);
        EXPECT_EQ(persons[0]->GetAttributes().at("cn"), name);
    }
    // The unescaped wildcard would also find the decoy.
    auto wildcard = LdapEnumerator(Server(), kSuffix, L"(cn=we*ird)");
    std::vector<CActiveDirectoryPersonPtr> persons;
    wildcard->EnumeratePersons({L"cn"}, persons, true);
    // The pattern finds "we*ird" and "weXird". It does not find the name ending in "(x)\", because
    // a match has to end in "ird".
    EXPECT_EQ(persons.size(), 2u);
}

TEST_F(SlapdTest, LdapSearchErrors)
{
    std::vector<CActiveDirectoryPersonPtr> persons;
    // Turns the outcome into text. A search that unexpectedly succeeds gives "no error", which
    // none of the matchers below accepts.
    const auto failure = [&](CUnixLdapEnumerator& enumerator) -> std::string
    {
        try
        {
            enumerator.EnumeratePersons({}, persons, true);
        }
        catch (const std::runtime_error& error)
        {
            return error.what();
        }
        return "no error";
    };
    // The missing parenthesis makes the filter invalid. The exit code's number is left open here;
    // only the wording around it is checked.
    auto badFilter = LdapEnumerator(Server(), kSuffix, L"(cn=unbalanced");
    EXPECT_THAT(failure(*badFilter), AllOf(StartsWith("SearchLdap: 'ldapsearch' failed with "),
                                           HasSubstr("exit code, stderr: \n"), HasSubstr("filter")));

    auto wrongPassword = LdapEnumerator(Server(), kSuffix, L"(cn=*)", L"wrong");
    // 49 is the LDAP result code for invalid credentials, which ldapsearch passes on as its exit
    // code.
    EXPECT_THAT(failure(*wrongPassword),
                AllOf(StartsWith("SearchLdap: 'ldapsearch' failed with 49 exit code"),
                      HasSubstr("Invalid credentials")));

    // A port nobody listens on: the fixture's, once it has been stopped.
    std::wstring closedServer;
    {
        // The fixture's destructor stops this server at the end of the block, before the search
        // below is made, so the port was valid a moment ago but no longer answers.
        CSlapdFixture stopped;
        closedServer = DecodeUtf8ToWide(stopped.GetServer());
    }
    auto unreachable = LdapEnumerator(closedServer, kSuffix, L"(cn=*)");
    // The client library reports an unreachable server as -1, and an exit status keeps only the
    // low eight bits, which gives 255.
    EXPECT_THAT(failure(*unreachable),
                AllOf(StartsWith("SearchLdap: 'ldapsearch' failed with 255 exit code, stderr: \n"),
                      HasSubstr("Can't contact LDAP server")));
}

TEST_F(SlapdTest, FactoryHandsOutTheRegisteredEnumerators)
{
    // Registration installs a creator for the whole process, and CreateDirectoryEnumerator works
    // through it.
    RegisterDirectoryEnumerators();
    const auto enumerator = CreateDirectoryEnumerator(
        DecodeUtf8ToWide(CSlapdFixture::kReaderDn), L"reader pass", Server(), Dn(L"ou=Engineering,ou=People"),
        true, true, true, L"namingContexts", L"", L"(objectClass=organizationalUnit)", L"ou",
        L"(objectClass=inetOrgPerson)", L"cn", L"empty", L"", true);
    // Clears the creator as soon as the enumerator exists, before any fatal assertion can leave
    // the test, so that later tests do not inherit it. The enumerator stays usable without it.
    SetDirectoryEnumeratorCreator(nullptr);
    ASSERT_TRUE(dynamic_cast<CUnixLdapEnumerator*>(enumerator.get()));
    std::vector<CActiveDirectoryPersonPtr> persons;
    enumerator->EnumeratePersons({L"cn"}, persons, true);
    // The base is ou=Engineering, which holds one person, so an exact list can be compared.
    EXPECT_THAT(DistinguishedNames(persons), ElementsAre(Dn(L"cn=Bob Baker,ou=Engineering,ou=People")));
    EXPECT_FALSE(enumerator->ListsGroups());
}

TEST(LdapEnumeratorTest, SecureOnlyWhenAskedForAndEnabled)
{
    // No server is needed: the base is given, and the test reads only the settings the constructor
    // worked out, without searching.
    const auto secure = [](bool asked)
    {
        std::wstring server = L"127.0.0.1:636";
        std::wstring base = kSuffix;
        return CUnixLdapEnumerator(L"cn=reader", L"pass", server, base, true, true, L"", L"", L"", L"", L"",
                                   L"", L"", L"", asked)
            .GetSearchSettings()
            .useLdaps;
    };
    {
        // A null value removes the variable, in contrast to the empty string used below. The block
        // ends this override before the next one starts.
        CEnvironmentOverride unset("QUOR_ENABLE_LDAPS", nullptr);
        EXPECT_FALSE(secure(true));
    }
    CEnvironmentOverride empty("QUOR_ENABLE_LDAPS", "");
    // The variable counts as soon as it is present, even with an empty value.
    EXPECT_TRUE(secure(true));
    // The variable alone is not enough; the caller must ask for LDAPS as well.
    EXPECT_FALSE(secure(false));
}

TEST(SecureSlapdTest, ServerCertificateVerifiedAgainstTheGivenAuthorities)
{
    // Needs a server of its own, since the one shared by the suites is started without an LDAPS
    // port.
    CSlapdFixture slapd(CSlapdFixture::DefaultTree(), true);
    // Has to be in place before the enumerator is constructed; otherwise its settings would not
    // select LDAPS and the assertion below would stop the test.
    CEnvironmentOverride enabled("QUOR_ENABLE_LDAPS", "");
    std::wstring server = DecodeUtf8ToWide(slapd.GetSecureServer());
    std::wstring base = Dn(L"ou=Engineering,ou=People");
    CUnixLdapEnumerator enumerator(DecodeUtf8ToWide(CSlapdFixture::kReaderDn), L"reader pass", server, base,
                                   true, true, L"", L"", L"(objectClass=organizationalUnit)", L"ou",
                                   L"(objectClass=inetOrgPerson)", L"cn", L"", L"", true);
    ASSERT_TRUE(enumerator.GetSearchSettings().useLdaps);
    std::vector<CActiveDirectoryPersonPtr> persons;
    // The LDAPS settings are global and take effect at each search, so one enumerator can be tried
    // with several of them. Both ways out put the defaults back, so that neither the next search
    // nor a later test sees the changed values. The result is a count or the error message, as one
    // string.
    const auto search = [&](const LdapsSettings& settings)
    {
        SetLdapsSettings(settings);
        persons.clear();
        try
        {
            enumerator.EnumeratePersons({L"cn"}, persons, true);
        }
        catch (const std::runtime_error& error)
        {
            SetLdapsSettings({});
            return std::string(error.what());
        }
        SetLdapsSettings({});
        return std::to_string(persons.size()) + " found";
    };
    // The authority file made by the fixture lets the certificate be verified, and ou=Engineering
    // holds exactly one person.
    EXPECT_EQ(search({slapd.GetAuthorityFile(), true}), "1 found");
    // The system store alone does not know the test authority.
    EXPECT_THAT(search({}), StartsWith("SearchLdap: 'ldapsearch' failed with 255 exit code"));
    // Only the named setting accepts any certificate.
    EXPECT_EQ(search({"", false}), "1 found");
}

class DomainSlapdTest : public SlapdTest
{
protected:
    // PATH is already changed when the constructor's body runs; the scripts are written into the
    // folder afterwards.
    DomainSlapdTest() : m_path("PATH", PathWithFirst(m_tools.Path()).c_str())
    {
        const std::string log = m_tools.Path() + "/calls";
        // The for loop takes its list once at the start, so the body may rebuild the arguments:
        // each round drops the first one and appends what is kept. "-Y GSSAPI -b x" thus becomes
        // "-x -b x", with skip dropping the word after -Y. FindTool runs before the wrapper is
        // written and so cannot return the wrapper itself, which exec would then start over and
        // over.
        m_tools.WriteScript("ldapsearch",
                            "echo \"ldapsearch $KRB5CCNAME\" >> \"" + log +
                                "\"\n"
                                "skip=\n"
                                "for a in \"$@\"; do\n"
                                "  shift\n"
                                "  if [ -n \"$skip\" ]; then skip=; continue; fi\n"
                                "  if [ \"$a\" = -Y ]; then skip=1; set -- \"$@\" -x; continue; fi\n"
                                "  set -- \"$@\" \"$a\"\n"
                                "done\n"
                                "exec " +
                                Tools::FindTool("ldapsearch") + " \"$@\"\n");
        // Only logs the call; no cache is removed, so tests check that kdestroy was run, not what
        // it does.
        m_tools.WriteScript("kdestroy", "echo \"kdestroy $KRB5CCNAME\" >> \"" + log + "\"\n");
        // Logs its arguments and the cache, then saves standard input, where the password is
        // expected to arrive.
        m_tools.WriteScript("kinit", "echo \"kinit $* $KRB5CCNAME\" >> \"" + log + "\"\ncat > \"" +
                                         m_tools.Path() + "/kinit-stdin\"\n");
    }

    // Gives a cache but no user or password, so no ticket has to be fetched. An empty
    // namingContext is filled in by the constructor through a search; one that is already set is
    // kept and saves that search.
    std::unique_ptr<CUnixActiveDirectoryEnumerator> Enumerator(std::wstring& namingContext)
    {
        return std::make_unique<CUnixActiveDirectoryEnumerator>(false, L"", L"", Server(), namingContext,
                                                                false, m_cache);
    }

    // The order of these members matters: m_path and m_cache are built from m_tools.Path(), so
    // m_tools has to be constructed first. It is also destroyed last, after PATH has been
    // restored.
    CScratchDirectory m_tools;
    CEnvironmentOverride m_path;
    std::string m_cache = "FILE:" + m_tools.Path() + "/cache";
};

TEST_F(DomainSlapdTest, GivenCacheRunsNoKinitAndIsDestroyedAtTheEnd)
{
    std::wstring namingContext;
    auto enumerator = Enumerator(namingContext);
    EXPECT_EQ(namingContext, kSuffix);
    // Destroyed by hand because kdestroy runs in the destructor and has to be in the log before it
    // is read.
    enumerator.reset();
    // The single ldapsearch is the constructor's lookup of the naming context. A kinit line would
    // break the exact comparison.
    EXPECT_EQ(m_tools.Read("calls"), "ldapsearch " + m_cache + "\nkdestroy " + m_cache + "\n");
}

TEST_F(DomainSlapdTest, GroupsNodesPersonsAndComputers)
{
    std::wstring namingContext;
    auto enumerator = Enumerator(namingContext);
    std::vector<CActiveDirectoryGroup> groups;
    enumerator->EnumerateGroups(groups, true);
    ASSERT_EQ(groups.size(), 2u);
    // The server's order is not fixed; sorting by name puts Admins first, so the indexes below are
    // reliable.
    std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    EXPECT_EQ(groups[0].name, "Admins");
    EXPECT_EQ(groups[0].distinguishedName, "cn=Admins,ou=Groups,dc=example,dc=test");
    // The directory stores objectSid as binary, so this checks the conversion to the textual form
    // too.
    EXPECT_EQ(groups[0].securityIdentifier, "S-1-5-21-1-2-3-512");
    EXPECT_EQ(groups[0].description, "Administrators");
    EXPECT_THAT(groups[0].memberOf, ElementsAre("cn=Staff,ou=Groups,dc=example,dc=test"));
    EXPECT_TRUE(groups[1].memberOf.empty());

    std::vector<CActiveDirectoryNodePtr> nodes;
    enumerator->EnumerateNodes(nodes, false);
    EXPECT_THAT(DistinguishedNames(nodes),
                UnorderedElementsAre(Dn(L"ou=People"), Dn(L"cn=Computers"), Dn(L"ou=Groups")));

    std::vector<CActiveDirectoryPersonPtr> persons;
    enumerator->EnumeratePersons({L"sAMAccountName"}, persons, true);
    EXPECT_EQ(persons.size(), 6u);

    std::vector<CActiveDirectoryComputerPtr> computers;
    // The exclusion has "CN=Computers" where the directory has "cn=Computers", so ignoring case
    // matters here too.
    enumerator->EnumerateComputers(computers, true, {L"cn=pc2,CN=Computers,dc=example,dc=test"}, false);
    ASSERT_EQ(computers.size(), 1u);
    // The full host name is reported here; this enumerator is given no expression to shorten it.
    EXPECT_EQ(computers[0]->GetDnsHostName(), L"pc1.example.test");
    EXPECT_EQ(computers[0]->GetOperatingSystem(), L"Linux");
}

TEST_F(DomainSlapdTest, FindUserMatchesOnlyTheExactAccount)
{
    std::wstring namingContext = kSuffix;
    auto enumerator = Enumerator(namingContext);
    // Without escaping, the star would act as a wildcard and the parentheses would break the
    // filter. The differing last numbers, 1004 and 1003, prove that each lookup found its own
    // account.
    const struct
    {
        std::string account;
        std::string sid;
    } cases[] = {{"we*ird", "S-1-5-21-1-2-3-1004"}, {"we*ird(x)\\", "S-1-5-21-1-2-3-1003"}};
    for (const auto& c : cases)
    {
        std::string sid;
        std::vector<std::string> memberOf;
        EXPECT_TRUE(enumerator->FindUser(c.account, sid, memberOf)) << c.account;
        EXPECT_EQ(sid, c.sid);
    }
    // Filled beforehand to pin down how existing values are treated: a security identifier already
    // present stays, while group names are appended after the ones there.
    std::string sid = "kept";
    std::vector<std::string> memberOf{"kept"};
    EXPECT_TRUE(enumerator->FindUser("alice", sid, memberOf));
    EXPECT_EQ(sid, "kept");
    EXPECT_THAT(memberOf, ElementsAre("kept", "cn=Staff,ou=Groups,dc=example,dc=test",
                                      "cn=Admins,ou=Groups,dc=example,dc=test"));
    // Emptied first, so that the checks below show a failed lookup adds nothing. The star in
    // "nobody*" has to be taken literally as well.
    sid.clear();
    memberOf.clear();
    EXPECT_FALSE(enumerator->FindUser("nobody*", sid, memberOf));
    EXPECT_TRUE(sid.empty());
    EXPECT_TRUE(memberOf.empty());
}

TEST_F(DomainSlapdTest, OwnTicketInAPrivateCacheRemovedAfterwards)
{
    std::wstring namingContext = kSuffix;
    // A user with an empty cache name makes the enumerator create its own cache and fetch a ticket
    // into it with kinit.
    auto enumerator = std::make_unique<CUnixActiveDirectoryEnumerator>(
        false, L"user@EXAMPLE.TEST", L"domain pass", Server(), namingContext, false, std::string());
    const std::string cache = enumerator->GetSearchSettings().credentialCache;
    ASSERT_THAT(cache, StartsWith("FILE:"));
    // Drops the five characters of "FILE:" to get the path; its parent is the directory made for
    // this cache.
    const auto directory = std::filesystem::path(cache.substr(5)).parent_path();
    // The ticket grants the user's access, so group and others must have no rights on the
    // directory.
    EXPECT_EQ(std::filesystem::status(directory).permissions(), std::filesystem::perms::owner_all);
    EXPECT_EQ(m_tools.Read("calls"), "kinit user@EXAMPLE.TEST " + cache + "\n");
    // The password arrives on standard input, ended by a newline. The logged arguments above hold
    // only the user name, as a command line can be read by other processes.
    EXPECT_EQ(m_tools.Read("kinit-stdin"), "domain pass\n");
    enumerator.reset();
    EXPECT_FALSE(std::filesystem::exists(directory));
}

TEST_F(DomainSlapdTest, KinitFailureAndGlobalCatalog)
{
    // Replaces the fixture's kinit with one that fails after writing to both streams. This one
    // does not write to the log.
    m_tools.WriteScript("kinit", "echo 'Password for user:'\necho 'kinit: Password incorrect' >&2\nexit 1\n");
    std::wstring namingContext = kSuffix;
    try
    {
        CUnixActiveDirectoryEnumerator(false, L"user", L"pw", Server(), namingContext, false, std::string());
        ADD_FAILURE() << "kinit's failure was not raised";
    }
    catch (const CLocalizedException& error)
    {
        EXPECT_STREQ(error.what(),
                     "CUnixActiveDirectoryEnumerator: 'kinit' failed with 1, stdout:\n"
                     "Password for user:\nstderr:\nkinit: Password incorrect\n");
        // The expected identifier has 1 in its upper 32 bits and 90 in the lower ones, 4294967386
        // in all.
        EXPECT_EQ(error.GetLocalizedTextId(), (uint64_t{1} << 32) | 90);
    }
    EXPECT_THAT(
        [&]
        { CUnixActiveDirectoryEnumerator(true, L"user", L"pw", Server(), namingContext, false, m_cache); },
        testing::ThrowsMessage<std::runtime_error>(
            "CActiveDirectoryEnumerator: Global catalog is not supported"));
    // Neither constructor got as far as ldapsearch or kdestroy. The global catalog is refused
    // before any tool runs, even though a cache was given.
    EXPECT_EQ(m_tools.Read("calls"), "");
}

TEST_F(DomainSlapdTest, HangingKinitIsKilledAtTheTimeOut)
{
    // Sleeps far longer than the 300 milliseconds allowed below, so only the time-out can end it
    // in a reasonable time.
    m_tools.WriteScript("kinit", "sleep 600\n");
    Tools::SetToolTimeout(std::chrono::milliseconds(300));
    std::wstring namingContext = kSuffix;
    EXPECT_THAT(
        [&] { CUnixActiveDirectoryEnumerator(false, L"user", L"pw", Server(), namingContext, false, ""); },
        testing::ThrowsMessage<std::runtime_error>(
            "CUnixActiveDirectoryEnumerator: Executing 'kinit' failed"));
    // The time-out is global, so it is raised again for later tests. EXPECT_THAT does not leave
    // the test on failure, so this line is reached either way.
    Tools::SetToolTimeout(std::chrono::seconds(60));
}

TEST_F(DomainSlapdTest, SecureOnlyWhenAskedForAndEnabled)
{
    std::wstring namingContext = kSuffix;
    // Each call builds and destroys a whole enumerator; the flag is copied out before the
    // temporary goes. With a cache and a naming context given, neither kinit nor a search is
    // needed.
    const auto secure = [&](bool asked)
    {
        return CUnixActiveDirectoryEnumerator(false, L"", L"", Server(), namingContext, asked, m_cache)
            .GetSearchSettings()
            .useLdaps;
    };
    {
        CEnvironmentOverride unset("QUOR_ENABLE_LDAPS", nullptr);
        EXPECT_FALSE(secure(true));
    }
    CEnvironmentOverride empty("QUOR_ENABLE_LDAPS", "");
    EXPECT_TRUE(secure(true));
    EXPECT_FALSE(secure(false));
}

}  // namespace
