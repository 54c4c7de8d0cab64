#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "DataDefinition/Settings/server_settings_proto.pb.h"
#include "infrastructure/utilities/WideText.h"
#include "infrastructure/utilities/crypto/XorScrambler.h"
#include "infrastructure/utilities/integrations/PlatformFactories.h"
#include "infrastructure/utilities/integrations/directory/ActiveDirectoryEnumerator.h"
#include "infrastructure/utilities/integrations/directory/DirectoryEnumeratorArguments.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/SecurityException.h"
#include "kernel/resources/ServerConfigurationResourceImpl.h"
#include "kernel/testing/LogCapture.h"
#include "modules/platform/directory/testing/StandInPath.h"
#include "security/tests/AccountRequests.h"

namespace Brix::Testing
{
namespace
{

namespace Msg = AccountMessages;
namespace Audit = AccountAuditValues;
namespace Directory = Brix::Common::Library::ActiveDirectory;
using Brix::Common::Module::CLocalizedException;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Given to the kernel's constructor as the server kind; the other tests leave that argument at its
// default.
constexpr std::int32_t kServerWithoutDomainGroups = 7;

// The directory the listing reads while a test installs it: the arguments
// it was made with, the groups it finds, or the failure of its search.
struct DirectoryStandIn
{
    // The state is static because the creator is installed as a plain function pointer and cannot
    // carry an object. It outlives a test, so a test must set both groups and failure before it
    // lists.
    static inline Directory::Platform::DirectoryEnumeratorArguments made;
    static inline std::vector<Directory::CActiveDirectoryGroup> groups;
    static inline std::string failure;

    class CEnumerator : public Directory::Platform::CActiveDirectoryEnumerator
    {
    public:
        // The listing of groups needs none of the other enumerations; they are overridden to do
        // nothing and leave their output untouched.
        void EnumerateNodes(std::vector<Directory::CActiveDirectoryNodePtr>&, bool) override {}
        void EnumerateComputers(std::vector<Directory::CActiveDirectoryComputerPtr>&, bool,
                                const std::vector<std::wstring>&, bool) override
        {
        }
        void EnumeratePersons(const std::vector<std::wstring>&,
                              std::vector<Directory::CActiveDirectoryPersonPtr>&, bool) override
        {
        }
        void EnumerateGroups(std::vector<Directory::CActiveDirectoryGroup>& found, bool subtree) override
        {
            // The listing must ask for the whole subtree. A request for direct children alone
            // becomes an exception here, so it cannot pass unnoticed with the same two groups.
            if (!subtree)
                throw std::runtime_error("only the direct children were asked for");
            if (!failure.empty())
                throw std::runtime_error(failure);
            // Assignment replaces whatever the caller's vector held; nothing is appended to it.
            found = groups;
        }
        bool ListsGroups() const override { return true; }
    };

    // Matches the signature the enumerator factory expects. The arguments are copied aside before
    // the enumerator is made, so the test can inspect them after the listing has finished and the
    // enumerator is gone.
    static std::unique_ptr<Directory::Platform::CActiveDirectoryEnumerator> Create(
        const Directory::Platform::DirectoryEnumeratorArguments& arguments)
    {
        made = arguments;
        return std::make_unique<CEnumerator>();
    }
};

// Flattens each group to "name|domain|comment|sid" so that a whole listing can be compared in one
// line, order included. An empty field stays visible as two bars side by side.
std::vector<std::string> Listed(const Msg::CListSecurityGroupsResponse& response)
{
    std::vector<std::string> texts;
    for (const auto& group : response.GetSecurityGroups())
    {
        // Reading through a const reference selects the const getters, which cannot change the
        // message.
        const Msg::CSecurityGroup& read = *group;
        texts.push_back(read.GetName() + "|" + read.GetReferencedDomain() + "|" + read.GetComment() + "|" +
                        read.GetSid());
    }
    return texts;
}

// Starts a kernel with a second account that lacks the rights under test, and offers helpers to
// list the groups and to switch the listing's source.
class SecurityGroupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The seed has to be filled before Start, and the second factors can be installed only
        // after it, when the module exists.
        SeedNobody(kernel.seed);
        kernel.Start();
        factors.InstallOn(*kernel.module);
    }
    void TearDown() override { Brix::Common::Library::SetDirectoryEnumeratorCreator(nullptr); }

    // Lists as the administrator unless another account is named; failures of the request reach
    // the caller as exceptions.
    std::shared_ptr<Msg::CListSecurityGroupsResponse> List(
        const std::string& acting = CSecurityKernel::kAdministrator)
    {
        return kernel.Ask<Msg::CListSecurityGroupsResponse>(
            std::make_shared<Msg::CListSecurityGroupsRequest>(), kernel.ContextOf(acting));
    }

    // Saves directory settings that differ only in the enabled flag, so a test with the directory
    // off still has a complete host and account that must be ignored.
    void UseDirectory(bool enabled)
    {
        auto settings = kernel.serverConfiguration->GetServerSettings();
        auto& directory = *settings.mutable_active_directory();
        directory.set_enabled(enabled);
        directory.set_host("dc1.corp.invalid");
        directory.mutable_credentials()->set_username("svc-reader");
        // The settings hold the password in scrambled form. The first test expects the plain text
        // to reach the enumerator, which proves that it is unscrambled on the way.
        directory.mutable_credentials()->set_password(
            Brix::Common::Library::XorScrambleString("Dir-Pass-7", false));
        directory.set_root_container("dc=corp,dc=invalid");
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(kernel.serverConfiguration->SaveServerSettings(settings));
    }

    CLogCapture log;
    CSecurityKernel kernel;
    CRecordingSecondFactors factors;
};

// Covers the path through the configured directory: the result, the arguments handed to the
// enumerator, the log, and then a failing search over the same settings.
TEST_F(SecurityGroupTest, DirectoryGroupsCarryTheConfiguredHostAndTheirDescription)
{
    UseDirectory(true);
    Brix::Common::Library::SetDirectoryEnumeratorCreator(&DirectoryStandIn::Create);
    DirectoryStandIn::failure.clear();
    // The second group has an empty description, which must come out as an empty comment. The
    // distinguished names are not part of the listed result.
    DirectoryStandIn::groups = {
        {"cn=Admins,dc=corp,dc=invalid", "S-1-5-21-7-512", "Admins", "Domain admins", {}},
        {"cn=Staff,dc=corp,dc=invalid", "S-1-5-21-7-1104", "Staff", "", {}}};
    const auto response = List();
    EXPECT_TRUE(response->IsReadOnly());
    // The domain column is the configured host, since the groups themselves carry no such field:
    // "Admins" becomes "Admins|dc1.corp.invalid|Domain admins|S-1-5-21-7-512".
    EXPECT_THAT(Listed(*response), ElementsAre("Admins|dc1.corp.invalid|Domain admins|S-1-5-21-7-512",
                                               "Staff|dc1.corp.invalid||S-1-5-21-7-1104"));
    // A Windows domain, read with the settings' account below its container.
    const auto& made = DirectoryStandIn::made;
    EXPECT_FALSE(made.ldap);
    // The enumerator takes wide strings, whereas the settings were filled with narrow ones, so
    // these comparisons cover the conversion too.
    EXPECT_EQ(made.login, L"svc-reader");
    EXPECT_EQ(made.password, L"Dir-Pass-7");
    EXPECT_EQ(made.server, L"dc1.corp.invalid");
    EXPECT_EQ(made.searchBase, L"dc=corp,dc=invalid");
    EXPECT_TRUE(log.Contains("Using server settings to read security groups directly from Active Directory"));
    EXPECT_EQ(log.Count("Found 2 security groups"), 1);
    // The directory password must not turn up in the log, although the log does say that the
    // settings are used.
    EXPECT_FALSE(log.Contains("Dir-Pass-7"));

    // A failed search is a localized error with the search's text.
    DirectoryStandIn::failure = "SearchLdap: 'ldapsearch' failed with 49 exit code";
    try
    {
        List();
        ADD_FAILURE() << "the listing did not fail";
    }
    catch (const CLocalizedException& error)
    {
        EXPECT_EQ(error.GetLocalizedTextId(), 0x100000100u);
        EXPECT_STREQ(error.what(), "SearchLdap: 'ldapsearch' failed with 49 exit code");
    }
}

// With the directory disabled the groups come from wbinfo: first the list of names, then one call
// per name for its SID. The scripted tool stands in for the real one for as long as this test
// runs.
TEST_F(SecurityGroupTest, WithoutTheDirectoryTheHostsDomainMembershipIsListed)
{
    UseDirectory(false);
    CStandInPath tools;
    // Each rule holds an option, its argument, an action and a text, separated by bars. The
    // doubled backslash passes a literal \n on inside the text, while the single one ends the
    // rule.
    tools.AddWbinfo(
        "--domain-groups||print|Domain Admins\\nHelpdesk\\n\n"
        "--name-to-sid|Domain Admins|print|S-1-5-21-1-512 SID_DOM_GROUP (2)\\n\n"
        "--name-to-sid|Helpdesk|print|S-1-5-21-1-1200 SID_DOM_GROUP (2)\\n\n");
    // Only the SID is kept from an answer such as "S-1-5-21-1-512 SID_DOM_GROUP (2)". This source
    // yields neither a domain nor a comment, hence the three bars in a row.
    EXPECT_THAT(Listed(*List()), ElementsAre("Domain Admins|||S-1-5-21-1-512", "Helpdesk|||S-1-5-21-1-1200"));
    EXPECT_TRUE(log.Contains("Using operating system to enumerate security groups"));

    // The domain users manager's own localized failure passes unchanged.
    tools.AddWbinfo("--domain-groups||fail:1|no domain\\n\n");
    // The new rule makes the query for the group names fail with exit code 1, so the listing stops
    // before any SID is asked for.
    try
    {
        List();
        ADD_FAILURE() << "the listing did not fail";
    }
    catch (const CLocalizedException& error)
    {
        // The identifier differs from 0x100000100, which a failed directory search gets in the
        // test above. That shows the error was not wrapped a second time.
        EXPECT_EQ(error.GetLocalizedTextId(), 0x100000108u);
    }
}

TEST_F(SecurityGroupTest, ListingNeedsTheReadRightOnDomainGroups)
{
    // The refusal comes after the request is logged but before a source is chosen: the first line
    // below appears once, and none of the lines about either source or about a result does.
    EXPECT_THROW(List(kNobody), Brix::Common::Security::CSecurityException);
    EXPECT_EQ(log.Count("Listing security groups"), 1);
    EXPECT_FALSE(log.Contains("security groups directly"));
    EXPECT_FALSE(log.Contains("Using operating system"));
    EXPECT_FALSE(log.Contains("Found "));
}

// Takes one group through its whole life. The SID is what makes a mapped group unique, and
// creation sends no notice whereas modification and removal send one each, carrying the id of the
// request that caused it.
TEST_F(SecurityGroupTest, CreateModifyAndRemoveAMappedGroup)
{
    const std::string uuid = CreateMappedGroup(kernel, "Helpdesk", "S-1-5-21-1-1200").uuid().uuid();
    ASSERT_FALSE(uuid.empty());
    // Audit records can arrive after the answer, so they are waited for. At least one is required,
    // because the checks below read the first.
    auto records = WaitForAuditRecords(kernel, 1);
    ASSERT_GE(records.size(), 1u);
    EXPECT_EQ(records[0].domain, Audit::kDomainGroup);
    EXPECT_EQ(records[0].action, Audit::kCreate);
    EXPECT_EQ(records[0].target, uuid);
    EXPECT_THAT(Notices(kernel), IsEmpty());
    // The name "Again" is new and only the SID repeats, so the SID alone causes the refusal.
    EXPECT_EQ(FailureOf([&] { CreateMappedGroup(kernel, "Again", "S-1-5-21-1-1200"); }),
              "CreateMappedDomainSecurityGroup: Domain group already exists");
    // The entries so far should have arrived before the next step begins; their content is not
    // checked.
    WaitForAuditRecords(kernel, 2);

    // Empties the record of received messages, so that the notices counted below belong to the
    // modification alone.
    kernel.asker->ClearReceived();
    auto modify = std::make_shared<Msg::CModifyMappedDomainSecurityGroupRequest>();
    modify->SetIdentification(Identification(uuid));
    modify->GetData().set_name("Helpdesk staff");
    // The SID is the group's own and must not count as the duplicate that was refused above; only
    // the name changes.
    modify->SetGroupData(GroupData("S-1-5-21-1-1200"));
    const auto modified = kernel.Ask<Msg::CModifyMappedDomainSecurityGroupResponse>(
        modify, kernel.ContextOf(CSecurityKernel::kAdministrator));
    EXPECT_EQ(std::as_const(*modified).GetIdentification().uuid().uuid(), uuid);
    // The notice travels apart from the answer, so it is polled for first and counted afterwards.
    ASSERT_TRUE(WaitUntil([&] { return !Notices(kernel).empty(); }));
    ASSERT_EQ(Notices(kernel).size(), 1u);
    EXPECT_EQ(Notices(kernel)[0]->GetRequestId(), modify->GetRequestId());

    kernel.asker->ClearReceived();
    auto remove = std::make_shared<Msg::CRemoveMappedDomainSecurityGroupRequest>();
    remove->SetIdentification(Identification(uuid));
    kernel.Ask<Msg::CRemoveMappedDomainSecurityGroupResponse>(
        remove, kernel.ContextOf(CSecurityKernel::kAdministrator));
    // The modification's own entries may still be on their way.
    ASSERT_TRUE(WaitUntil([&] { return FindRecord(AuditRecords(kernel), Audit::kRemove) != nullptr; }));
    // FindRecord returns a pointer, so the records are kept in a variable that outlives its use.
    // The wait above worked on a temporary list and could only test for null.
    records = AuditRecords(kernel);
    const AuditRecord* removed = FindRecord(records, Audit::kRemove);
    EXPECT_EQ(removed->domain, Audit::kDomainGroup);
    EXPECT_EQ(removed->target, uuid);
    ASSERT_EQ(Notices(kernel).size(), 1u);
    EXPECT_EQ(Notices(kernel)[0]->GetRequestId(), remove->GetRequestId());
    // The notice names no particular users.
    EXPECT_THAT(std::as_const(*Notices(kernel)[0]).GetUserUuids(), IsEmpty());

    // The second removal of the same uuid must fail, which confirms that the first one really
    // deleted the group.
    EXPECT_EQ(FailureOf(
                  [&]
                  {
                      auto again = std::make_shared<Msg::CRemoveMappedDomainSecurityGroupRequest>();
                      again->SetIdentification(Identification(uuid));
                      kernel.Ask<Msg::CRemoveMappedDomainSecurityGroupResponse>(
                          again, kernel.ContextOf(CSecurityKernel::kAdministrator));
                  }),
              "RemoveMappedDomainSecurityGroup: Domain group does not exist");
}

TEST_F(SecurityGroupTest, CreatingAMappedGroupNeedsTheWriteRight)
{
    auto request = std::make_shared<Msg::CCreateMappedDomainSecurityGroupRequest>();
    request->GetData().set_name("Sneaky");
    request->SetGroupData(GroupData("S-1-5-21-1-4000"));
    // Only the part with the refused object is compared, as the full message also holds other
    // text.
    EXPECT_THAT(FailureOf(
                    [&] {
                        kernel.Ask<Msg::CCreateMappedDomainSecurityGroupResponse>(request,
                                                                                  kernel.ContextOf(kNobody));
                    }),
                HasSubstr("is not authorized to access object 00000000-0000-0000-7004-000000000002"));
    // A refusal for lack of rights is audited, with the denied result. This differs from the
    // refusal by server kind in the next test, which leaves no record.
    const auto records = WaitForAuditRecords(kernel, 1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].result, Brix::Common::Module::AuditSymbols::ResultDenied);
}

// On the server kind without mapped domain groups every change of them is
// refused before it is audited, and the listing is empty.
TEST(SecurityGroupsWithoutDomainGroupsTest, ChangesAreRefusedUnauditedAndTheListIsEmpty)
{
    CLogCapture log;
    CSecurityKernel kernel("/tmp/", kServerWithoutDomainGroups);
    kernel.Start();
    const auto administrator = kernel.ContextOf(CSecurityKernel::kAdministrator);
    // No group with this uuid exists. Modify and remove still fail with the same text as create
    // and not with "does not exist", so the server kind is checked before the group is looked up.
    const auto identification = Identification("00000000-0000-0000-0057-000000000401");
    // The lambdas capture by reference and run in the loop below, while the kernel, the
    // identification and the administrator's context are still in scope.
    const struct
    {
        const char* name;
        std::function<void()> operation;
    } cases[] = {
        {"create", [&] { CreateMappedGroup(kernel, "Helpdesk", "S-1-5-21-1-1200"); }},
        {"modify",
         [&]
         {
             auto request = std::make_shared<Msg::CModifyMappedDomainSecurityGroupRequest>();
             request->SetIdentification(identification);
             request->GetData().set_name("Helpdesk");
             request->SetGroupData(GroupData("S-1-5-21-1-1200"));
             kernel.Ask<Msg::CModifyMappedDomainSecurityGroupResponse>(request, administrator);
         }},
        {"remove",
         [&]
         {
             auto request = std::make_shared<Msg::CRemoveMappedDomainSecurityGroupRequest>();
             request->SetIdentification(identification);
             kernel.Ask<Msg::CRemoveMappedDomainSecurityGroupResponse>(request, administrator);
         }},
        {"home group",
         [&]
         {
             // Changing a home group also applies to native users; the domain flag is what makes
             // this one a change of a domain group and so subject to the refusal.
             auto request = std::make_shared<Msg::CModifyHomeGroupRequest>();
             request->SetIsDomainGroup(true);
             request->GetUserOrGroupUuid().set_uuid(identification.uuid().uuid());
             request->GetNewHomeGroupUuid().set_uuid(CSecurityKernel::kRootGroup);
             kernel.Ask<Msg::CModifyHomeGroupResponse>(request, administrator);
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FailureOf(c.operation), "Unexpected application execution");
    }
    // Listing is not refused on this server kind: it succeeds with no groups and still logs the
    // count of 0.
    const auto listed = kernel.Ask<Msg::CListSecurityGroupsResponse>(
        std::make_shared<Msg::CListSecurityGroupsRequest>(), administrator);
    EXPECT_THAT(std::as_const(*listed).GetSecurityGroups(), IsEmpty());
    EXPECT_EQ(log.Count("Found 0 security groups"), 1);

    // The entries of the refused changes would have come before this one.
    CreateNativeUser(kernel, "Marker");
    // Records arrive in order, so once the marker's record is there, being the only one proves
    // that the four refusals wrote none.
    const auto records = WaitForAuditRecords(kernel, 1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].domain, Audit::kNativeUser);
    EXPECT_THAT(Notices(kernel), IsEmpty());
}

}  // namespace
}  // namespace Brix::Testing
