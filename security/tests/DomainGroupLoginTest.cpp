/*
 * Logs domain users in through the security module against a test KDC and an in-memory directory,
 * and checks who gets a user context and who is refused. The suite shares one KDC, while SetUp
 * seeds the system user and installs a factory that joins the KDC and the directory into a domain
 * users manager. The test maps a group by its SID, grants it a right and then logs in. A password
 * is proved first and group membership is looked at afterwards, so the failure text tells which of
 * the two steps refused.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "modules/platform/directory/DomainLogin.h"
#include "modules/platform/directory/testing/KdcFixture.h"
#include "security/DomainUsersManager.h"
#include "security/tests/AccountRequests.h"
#include "security/tests/LoginFixture.h"

namespace Brix::Testing
{
namespace
{

namespace Msg = AccountMessages;
using Brix::Common::Library::ActiveDirectory::CActiveDirectoryGroup;
namespace DomainLogin = Brix::Common::Library::DomainLogin;

constexpr const char* kRealm = "BRIX.TEST";
constexpr const char* kAlicePassword = "Alice-Secret-4417";
// The directory reports this SID for Helpdesk and the test maps the same one; alice is let in only
// because both sides use one value.
const std::string kHelpdeskSid = "S-1-5-21-7-1200";

// The realm's directory as the test holds it: alice in the Helpdesk group,
// bob in no group that is mapped.
class CTestDirectory : public DomainLogin::Unix::IDomainDirectory
{
public:
    // Groups are given by name only. The SID for such a name stands in EnumerateGroups, so both
    // methods have to spell it alike: "CN=Helpdesk,DC=brix" here leads to S-1-5-21-7-1200 there.
    // An unknown account returns false and leaves both outputs untouched.
    bool FindUser(const std::string& account, std::string& userSid,
                  std::vector<std::string>& groupNames) override
    {
        if (account == "alice")
        {
            userSid = "S-1-5-21-7-1001";
            groupNames = {"CN=Helpdesk,DC=brix"};
            return true;
        }
        if (account == "bob")
        {
            userSid = "S-1-5-21-7-1002";
            groupNames = {"CN=Cleaners,DC=brix"};
            return true;
        }
        return false;
    }
    std::vector<CActiveDirectoryGroup> EnumerateGroups() override
    {
        // Cleaners has a SID as well, so bob's group can be resolved and his refusal comes from
        // the missing mapping alone.
        return {{"CN=Helpdesk,DC=brix", kHelpdeskSid, "Helpdesk", "", {}},
                {"CN=Cleaners,DC=brix", "S-1-5-21-7-1300", "Cleaners", "", {}}};
    }
};

// The built-in system user, who keeps the accounts of domain users, with
// every right in the root group, as an installation has it.
void SeedSystemUser(CAccessSeed& seed)
{
    const auto uuid = [](const std::string& text)
    { return Brix::Database::Common::DAL::OdbcOtl::ParseUuid(text); };
    const auto system = uuid("00000000-0000-0000-7002-000000000001");
    const auto root = uuid(CSecurityKernel::kRootGroup);
    // The numbers 10, 20 and 30 tie the seed rows together: 30 returns in the access entry and 10
    // and 20 in the placement below, so a change here has to be made there too.
    seed.AddConsoleUser({10, system, "System", {}}, 20, uuid("00000000-0000-0000-0057-000000000520"), 30,
                        uuid("00000000-0000-0000-0057-000000000530"));
    std::vector<CAccessSeed::Uuid> types;
    for (const int number : {0,  1,  2,  3,  8,  9,  10, 11, 12, 14, 17, 18, 19, 20, 21, 22,
                             31, 32, 34, 35, 38, 39, 40, 41, 43, 44, 45, 46, 47, 48, 50})
        types.push_back(uuid(CSecurityKernel::AccessType(number)));
    seed.AddPermissionSetAccess(30, root, types, true, true, true);
    seed.placements.push_back({10, system, 20, 1, 1, root});
}

/// Domain users log in through the module's domain users manager: Kerberos
/// against the test KDC proves the password, the test directory gives the
/// SIDs, and the security store lets in a member of a mapped domain group.
class DomainGroupLoginTest : public LoginTest
{
protected:
    static void SetUpTestSuite()
    {
        // The KDC has to exist before its configuration file can be named. The variable is set for
        // the whole process, so tools started from it inherit the setting.
        s_kdc = new CKdcFixture(kRealm, {{"alice", kAlicePassword}, {"bob", "Bob-Secret-1"}});
        ::setenv("KRB5_CONFIG", s_kdc->ConfigurationFile().c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        ::unsetenv("KRB5_CONFIG");
        // The variable is already unset here, so it does not go on naming the configuration of a
        // KDC that is gone.
        delete s_kdc;
        s_kdc = nullptr;
    }
    void SetUp() override
    {
        // The seed is filled before the base class sets up, so the system user is already in it
        // when that code runs.
        SeedSystemUser(kernel.seed);
        LoginTest::SetUp();
        // The lambda captures nothing and reads s_kdc when it is called, so the KDC has to be
        // alive at that time. Each call builds a new manager, and the inner factory ignores its
        // two arguments because there is just one test directory.
        kernel.module->SetDomainUsersManagerFactory(
            []
            {
                DomainLogin::Unix::DomainLoginSettings settings;
                settings.kerberosConfigurationFiles = {s_kdc->ConfigurationFile()};
                return std::make_unique<Brix::Security::Server::Platform::Unix::CUnixDomainUsersManager>(
                    std::make_unique<DomainLogin::Unix::CUnixDomainLogin>(
                        settings, [](const std::string&, const std::string&)
                        { return std::make_unique<CTestDirectory>(); }));
            });
    }

    std::shared_ptr<const Msg::CAuthenticateUserResponse> DomainLogIn(const std::string& user,
                                                                      const std::string& password)
    {
        auto request = Request(user, password);
        request->SetIsDomainUser(1);
        return LogIn(request);
    }

    static CKdcFixture* s_kdc;
};

CKdcFixture* DomainGroupLoginTest::s_kdc = nullptr;

TEST_F(DomainGroupLoginTest, AMemberOfAMappedGroupLogsIn)
{
    const std::string group = CreateMappedGroup(kernel, "Helpdesk", kHelpdeskSid).uuid().uuid();
    // The group's members may read the root group.
    auto create = std::make_shared<Msg::CCreateCompetenceRequest>();
    create->GetData().set_name("Helpdesk rights");
    Brix::Common::DataDefinition::Security::AccessRight right;
    right.mutable_resourceuuid()->set_uuid(CSecurityKernel::kRootGroup);
    right.set_accesstype(Brix::Common::DataDefinition::Security::READ);
    create->GetAccessRights().push_back(right);
    const auto administrator = kernel.ContextOf(CSecurityKernel::kAdministrator);
    const std::string set = std::as_const(*kernel.Ask<Msg::CCreateCompetenceResponse>(create, administrator))
                                .GetIdentification()
                                .uuid()
                                .uuid();
    auto grant = std::make_shared<Msg::CGrantCompetencesToUserRequest>();
    grant->SetIsDomainGroup(true);
    // With the domain group flag set, this field takes the uuid of the mapped group, not its SID
    // and not a user.
    grant->GetUserOrGroupUuid().set_uuid(group);
    grant->GetCompetenceUuids().emplace_back().set_uuid(set);
    kernel.Ask<Msg::CGrantCompetencesToUserResponse>(grant, administrator);

    const auto alice = DomainLogIn("alice", kAlicePassword);
    EXPECT_EQ(alice->GetStatus(), 0) << alice->GetFailureMessage();
    // A missing context ends the test here, before the next line would dereference null.
    ASSERT_NE(alice->GetUserContext(), nullptr);
    EXPECT_EQ(alice->GetUserContext()->GetUserName(), "alice");

    // A wrong password and a user of no mapped group stay out.
    EXPECT_EQ(FailureOf([&] { DomainLogIn("alice", "Wrong-Secret"); }),
              "kinit: Password incorrect while getting initial credentials\n");
    // Bob's password is right, so he gets past Kerberos and fails at the group check, which the
    // different text shows.
    EXPECT_EQ(FailureOf([&] { DomainLogIn("bob", "Bob-Secret-1"); }),
              "UpdateAuthenticatedDomainUser: Domain user is not related to any mapped domain group");
    // The mistyped password is looked for too, since a refused login also handles what was typed.
    ExpectNoSecretLeaked({kAlicePassword, "Bob-Secret-1", "Wrong-Secret"});
}

}  // namespace
}  // namespace Brix::Testing
