// Kerberos binds of both enumerators against a real slapd and a real KDC:
// `kinit` obtains the ticket from the password on its standard input and
// `ldapsearch` binds with SASL GSSAPI to slapd's service principal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <unistd.h>

#include <filesystem>

#include "infrastructure/utilities/WideText.h"
#include "kernel/module/InterModuleException.h"
#include "modules/platform/directory/ToolProcess.h"
#include "modules/platform/directory/UnixActiveDirectoryEnumerator.h"
#include "modules/platform/directory/UnixLdapEnumerator.h"
#include "modules/platform/directory/testing/KdcFixture.h"
#include "modules/platform/directory/testing/SlapdFixture.h"
#include "modules/platform/directory/tests/FakeTools.h"

using namespace Brix::Common::Library;
using namespace Brix::Common::Library::ActiveDirectory;
using namespace Brix::Common::Library::ActiveDirectory::Platform::Unix;
using Brix::Common::Module::CLocalizedException;
using Brix::Testing::CEnvironmentOverride;
using Brix::Testing::CKdcFixture;
using Brix::Testing::CSlapdFixture;
using Brix::Testing::SlapdOptions;
using testing::ElementsAre;
using testing::StartsWith;

namespace
{

const char* const kRealm = "DIRECTORY.TEST";
// The KDC fixture takes passwords without blanks.
const char* const kPassword = "kerberos-pass";

/// The name the LDAP client asks a service ticket for when it connects to
/// the loopback address: the canonical name of this host.
std::string CanonicalHostName()
{
    // The buffer starts zeroed and one byte is held back from gethostname, so the name stays
    // terminated even when it is cut short. If the call fails, the name is empty.
    char name[256] = {};
    ::gethostname(name, sizeof(name) - 1);
    addrinfo hints{};
    hints.ai_flags = AI_CANONNAME;
    addrinfo* result = nullptr;
    std::string canonical = name;
    // Without a canonical name from the resolver the plain host name is kept, so the function
    // returns a name and does not fail.
    if (::getaddrinfo(name, nullptr, &hints, &result) == 0 && result && result->ai_canonname)
        canonical = result->ai_canonname;
    // The result is still null after a failed lookup, and freeaddrinfo is not defined for null.
    if (result)
        ::freeaddrinfo(result);
    return canonical;
}

// The KDC and slapd are shared by all tests here and depend on each other in one direction: slapd
// needs a keytab exported from the KDC's database.
class KerberosBindTest : public testing::Test
{
protected:
    // The order matters: the KDC creates the service principal, kadmin.local exports its key, and
    // only then can slapd start with that keytab.
    static void SetUpTestSuite()
    {
        const std::string host = CanonicalHostName();
        const std::string service = "ldap/" + host + "@" + kRealm;
        s_kdc =
            new CKdcFixture(kRealm, {{std::string("user@") + kRealm, kPassword}, {service, "service-pass"}});
        const std::string folder = std::filesystem::path(s_kdc->ConfigurationFile()).parent_path();
        Tools::ToolRun keytab;
        // Administration tools often live in a directory that is not on an ordinary user's PATH,
        // so that place is tried first.
        keytab.path = std::filesystem::exists("/usr/sbin/kadmin.local") ? "/usr/sbin/kadmin.local"
                                                                        : Tools::FindTool("kadmin.local");
        // By default ktadd gives the principal a new random key; -norandkey exports the existing
        // one, derived from its password.
        keytab.arguments = {"kadmin.local", "-r", kRealm, "-q",
                            "ktadd -k " + folder + "/ldap.keytab -norandkey " + service};
        // Both variables point into the fixture's folder, so the tool opens the test database and
        // not one belonging to the host.
        keytab.environment = {"KRB5_CONFIG=" + s_kdc->ConfigurationFile(),
                              "KRB5_KDC_PROFILE=" + folder + "/kdc.conf"};
        const auto made = Tools::RunTool(keytab);
        ASSERT_EQ(made.exitCode, 0) << testing::PrintToString(made.error);
        // KRB5_KTNAME tells slapd's GSSAPI side where its key is. The host passed last is the one
        // the service principal was made for.
        s_slapd = new CSlapdFixture(CSlapdFixture::DefaultTree(),
                                    SlapdOptions{false,
                                                 {"KRB5_KTNAME=FILE:" + folder + "/ldap.keytab",
                                                  "KRB5_CONFIG=" + s_kdc->ConfigurationFile()},
                                                 host});
    }
    static void TearDownTestSuite()
    {
        // The reverse of the setup order, as slapd uses files in the KDC's folder.
        delete s_slapd;
        delete s_kdc;
        s_slapd = nullptr;
        s_kdc = nullptr;
    }

    // Reads the shared KDC's path, so it relies on the suite setup having run. kinit and
    // ldapsearch then find the test realm through the variable.
    KerberosBindTest() : m_configuration("KRB5_CONFIG", s_kdc->ConfigurationFile().c_str()) {}

    std::wstring Server() const { return DecodeUtf8ToWide(s_slapd->GetServer()); }

    static CKdcFixture* s_kdc;
    static CSlapdFixture* s_slapd;
    CEnvironmentOverride m_configuration;
};

CKdcFixture* KerberosBindTest::s_kdc = nullptr;
CSlapdFixture* KerberosBindTest::s_slapd = nullptr;

std::unique_ptr<CUnixLdapEnumerator> KerberosLdapEnumerator(std::wstring server, const std::wstring& password)
{
    // Searching below Engineering leaves exactly one person, Bob Baker, which the tests count on.
    std::wstring base = L"ou=Engineering,ou=People,dc=example,dc=test";
    return std::make_unique<CUnixLdapEnumerator>(
        DecodeUtf8ToWide(std::string("user@") + kRealm), password, server, base, true, false, L"", L"",
        L"(objectClass=organizationalUnit)", L"ou", L"(objectClass=inetOrgPerson)", L"cn", L"", L"", false);
}

TEST_F(KerberosBindTest, LdapEnumeratorObtainsATicketAndBinds)
{
    auto enumerator = KerberosLdapEnumerator(Server(), DecodeUtf8ToWide(kPassword));
    // Copied now, because the settings go away with the enumerator and the path is still needed
    // after that.
    const std::string cache = enumerator->GetSearchSettings().credentialCache;
    std::vector<CActiveDirectoryPersonPtr> persons;
    enumerator->EnumeratePersons({L"cn"}, persons, true);
    ASSERT_EQ(persons.size(), 1u);
    EXPECT_EQ(persons[0]->GetAttributes().at("cn"), "Bob Baker");
    // The ticket stays for the enumerator's next search and goes with it.
    const std::filesystem::path cacheFile = cache.substr(5);
    EXPECT_TRUE(std::filesystem::exists(cacheFile));
    // Reuses the same list, so a size of one also shows that the persons are replaced and not
    // appended.
    enumerator->EnumeratePersons({L"cn"}, persons, true);
    EXPECT_EQ(persons.size(), 1u);
    // Destroying the enumerator is what removes the cache, together with the folder around it.
    enumerator.reset();
    EXPECT_FALSE(std::filesystem::exists(cacheFile.parent_path()));
}

TEST_F(KerberosBindTest, LdapEnumeratorWithAWrongPassword)
{
    // Built outside the try block: construction does not check the password, kinit runs only at
    // the first search.
    auto enumerator = KerberosLdapEnumerator(Server(), L"wrong");
    std::vector<CActiveDirectoryPersonPtr> persons;
    try
    {
        enumerator->EnumeratePersons({L"cn"}, persons, true);
        // Reached only if nothing was thrown; without it the test would pass when the password is
        // accepted.
        ADD_FAILURE() << "a wrong password was accepted";
    }
    catch (const CLocalizedException& error)
    {
        EXPECT_THAT(error.what(), StartsWith("SearchLdap: 'kinit' failed with 1, stdout:\n"));
        // The password here is the word "wrong" itself, so this checks that the error text does
        // not repeat it.
        EXPECT_THAT(error.what(), testing::Not(testing::HasSubstr("wrong")));
        // The id packs 1 into the upper 32 bits and 90 into the lower, giving 4294967386. The
        // 64-bit type is needed because a plain int cannot be shifted by 32.
        EXPECT_EQ(error.GetLocalizedTextId(), (uint64_t{1} << 32) | 90);
    }
}

TEST_F(KerberosBindTest, DomainEnumeratorWithItsOwnTicket)
{
    // Passed in empty and filled by the constructor, which therefore already has to bind and
    // search.
    std::wstring namingContext;
    CUnixActiveDirectoryEnumerator enumerator(false, DecodeUtf8ToWide(std::string("user@") + kRealm),
                                              DecodeUtf8ToWide(kPassword), Server(), namingContext, false,
                                              std::string());
    EXPECT_EQ(namingContext, L"dc=example,dc=test");
    std::string sid;
    std::vector<std::string> memberOf;
    EXPECT_TRUE(enumerator.FindUser("bob", sid, memberOf));
    EXPECT_EQ(sid, "S-1-5-21-1-2-3-1002");
    EXPECT_THAT(memberOf, ElementsAre("cn=Staff,ou=Groups,dc=example,dc=test"));
}

TEST_F(KerberosBindTest, DomainEnumeratorWithAWrongPassword)
{
    std::wstring namingContext;
    // Unlike the LDAP enumerator, this one needs its ticket while it is being constructed, so the
    // refusal surfaces there and no object comes into being.
    EXPECT_THROW(CUnixActiveDirectoryEnumerator(false, DecodeUtf8ToWide(std::string("user@") + kRealm),
                                                L"wrong", Server(), namingContext, false, std::string()),
                 CLocalizedException);
}

}  // namespace
