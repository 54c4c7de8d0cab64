// LDAPS searches of the directory code trust the certification authorities
// that the security module stores, from the moment they are stored until they
// are removed, and verify the directory's certificate unless the named
// setting turns that off. The directory is a real slapd whose LDAPS
// certificate was issued by an authority of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "infrastructure/utilities/WideText.h"
#include "kernel/testing/LogCapture.h"
#include "kernel/testing/TempDirectory.h"
#include "modules/platform/directory/LdapSearchCommand.h"
#include "modules/platform/directory/UnixLdapEnumerator.h"
#include "modules/platform/directory/testing/EnvironmentOverride.h"
#include "modules/platform/directory/testing/SlapdFixture.h"
#include "pki/certauthority/CertificationAuthorityManager.h"
#include "security/DirectoryTrust.h"
#include "security/ServerSecurityModule.h"
#include "security/tests/CertificateRequests.h"

namespace Brix::Testing
{
namespace
{

namespace Directory = Brix::Common::Library::ActiveDirectory::Platform::Unix;
using Brix::Common::Library::DecodeUtf8ToWide;
using Brix::Security::Server::CDirectoryTrust;
using testing::StartsWith;

const char* const kRefused = "SearchLdap: 'ldapsearch' failed with 255 exit code";

std::string ReadFile(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

class DirectoryTrustTest : public ::testing::Test
{
protected:
    void Start()
    {
        m_kernel.Start();
        m_client.SignIn();
    }

    /// "1 found" when the LDAPS search for the one person below
    /// ou=Engineering succeeds, else its error.
    std::string SecureSearch() const
    {
        std::wstring server = DecodeUtf8ToWide(m_slapd.GetSecureServer());
        std::wstring base =
            DecodeUtf8ToWide(std::string("ou=Engineering,ou=People,") + CSlapdFixture::kSuffix);
        Directory::CUnixLdapEnumerator enumerator(
            DecodeUtf8ToWide(CSlapdFixture::kReaderDn), DecodeUtf8ToWide(CSlapdFixture::kReaderPassword),
            server, base, true, true, L"", L"", L"(objectClass=organizationalUnit)", L"ou",
            L"(objectClass=inetOrgPerson)", L"cn", L"", L"", true);
        std::vector<Brix::Common::Library::ActiveDirectory::CActiveDirectoryPersonPtr> persons;
        try
        {
            enumerator.EnumeratePersons({L"cn"}, persons, true);
        }
        catch (const std::exception& error)
        {
            return error.what();
        }
        return std::to_string(persons.size()) + " found";
    }

    /// The DER bytes of the authority that issued slapd's certificate.
    std::string SlapdAuthority() const
    {
        return Brix::Common::Library::CertificationAuthority::CreateCertificationAuthorityManager()
            ->ConvertPemToDer(ReadFile(m_slapd.GetAuthorityFile()));
    }

    using Identification = Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification;

    /// Imports slapd's authority as the administrator.
    Identification StoreSlapdAuthority()
    {
        auto import = std::make_shared<CertificateMessages::CAddCertificationAuthorityRequest>();
        import->SetCertificate(SlapdAuthority());
        import->SetDescription("directory authority");
        return m_client.AskFor<CertificateMessages::CAddCertificationAuthorityResponse>(import)
            ->GetIdentification();
    }

    void RemoveAuthority(const Identification& authority)
    {
        auto request = std::make_shared<CertificateMessages::CRemoveCertificationAuthorityRequest>();
        request->SetIdentification(authority);
        m_client.AskFor<CertificateMessages::CRemoveCertificationAuthorityResponse>(request);
    }

    /// Stops the security module and starts a new one on the same store, as
    /// a restart of the server does.
    void RestartModule()
    {
        m_kernel.StopSecurityModule();
        m_kernel.module = std::make_shared<Brix::Security::Server::CServerSecurityModule>();
        m_kernel.module->Initialize(m_kernel.collection);
        m_kernel.module->Start();
    }

    CEnvironmentOverride m_enabled{"QUOR_ENABLE_LDAPS", ""};
    CEnvironmentOverride m_verified{CDirectoryTrust::kDisableVerificationVariable, nullptr};
    CSlapdFixture m_slapd{CSlapdFixture::DefaultTree(), true};
    CLogCapture m_log;
    CTempDirectory m_temp;
    CSecurityKernel m_kernel{m_temp.Path().string() + "/"};
    CertificateClient m_client{m_kernel, nullptr};
};

TEST_F(DirectoryTrustTest, StoredAuthoritiesAreTrustedWhileTheyAreStored)
{
    Start();
    // The system store does not know slapd's authority.
    EXPECT_THAT(SecureSearch(), StartsWith(kRefused));

    const Identification authority = StoreSlapdAuthority();
    EXPECT_EQ(SecureSearch(), "1 found");

    // A module that is gone hands out nothing; the next one trusts what is
    // stored from its start.
    m_kernel.StopSecurityModule();
    EXPECT_THAT(SecureSearch(), StartsWith(kRefused));
    RestartModule();
    EXPECT_EQ(SecureSearch(), "1 found");

    RemoveAuthority(authority);
    EXPECT_THAT(SecureSearch(), StartsWith(kRefused));
}

TEST_F(DirectoryTrustTest, AuthoritiesLieInAnOwnerOnlyFileRemovedWithTheModule)
{
    Start();
    StoreSlapdAuthority();
    const Directory::LdapsSettings settings = Directory::GetLdapsSettings();
    ASSERT_FALSE(settings.authorityFile.empty());
    EXPECT_TRUE(settings.verifyServerCertificate);
    struct stat status
    {
    };
    ASSERT_EQ(::stat(settings.authorityFile.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    const std::string pem = ReadFile(settings.authorityFile);
    const auto manager = Brix::Common::Library::CertificationAuthority::CreateCertificationAuthorityManager();
    EXPECT_EQ(manager->ConvertPemToDer(pem), SlapdAuthority());

    m_kernel.StopSecurityModule();
    EXPECT_FALSE(std::filesystem::exists(settings.authorityFile));
    EXPECT_TRUE(Directory::GetLdapsSettings().authorityFile.empty());
}

TEST_F(DirectoryTrustTest, OnlyTheNamedSettingTurnsVerificationOff)
{
    CEnvironmentOverride disabled(CDirectoryTrust::kDisableVerificationVariable, "");
    Start();
    EXPECT_FALSE(Directory::GetLdapsSettings().verifyServerCertificate);
    EXPECT_EQ(SecureSearch(), "1 found");
}

}  // namespace
}  // namespace Brix::Testing
