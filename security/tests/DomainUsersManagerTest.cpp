/*
 * Tests the Unix domain users manager without a domain, by scripting the wbinfo tool that it runs.
 * A listing asks for the domain groups and then converts the printed names to SIDs one by one,
 * filling the caller's vector. A failed conversion costs one group, while a failed listing is
 * thrown as a localized exception. Authentication is tested apart from this, with a login object
 * that gives fixed answers.
 */
#include "security/DomainUsersManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "kernel/module/InterModuleException.h"
#include "messages/catalogue/Security.h"
#include "modules/platform/directory/ToolProcess.h"
#include "modules/platform/directory/testing/StandInPath.h"

namespace
{

using Brix::Common::Message::Security::CSecurityGroup;
using Brix::Security::Server::Platform::Unix::CUnixDomainUsersManager;
using Brix::Testing::CStandInPath;
using testing::ElementsAre;
namespace Tools = Brix::Common::Library::Tools;

// A bad exit code, a time-out and a missing tool all carry this one text id, so the tests also
// compare the message to tell them apart. The value needs more than 32 bits.
constexpr std::uint64_t kListingFailed = 0x100000108;

using Groups = std::vector<std::shared_ptr<CSecurityGroup>>;

std::vector<std::string> NamesAndSids(const Groups& groups)
{
    std::vector<std::string> texts;
    for (const auto& group : groups)
    {
        // Reading through a const reference selects the const getters. A group with an empty name
        // comes out as "=S-1-5-21-1-0".
        const CSecurityGroup& read = *group;
        texts.push_back(read.GetName() + "=" + read.GetSid());
    }
    return texts;
}

// Runs the listing and returns its localized failure; fails the test when it
// does not fail.
Brix::Common::Module::CLocalizedException ListingFailure(CUnixDomainUsersManager& manager, Groups& groups)
{
    try
    {
        manager.ListSecurityGroups(groups);
    }
    catch (const Brix::Common::Module::CLocalizedException& e)
    {
        return e;
    }
    // ADD_FAILURE records the failure and goes on, which a function with a return value needs;
    // FAIL would not compile here. The text id 0 returned below differs from kListingFailed, so
    // the caller's check fails as well.
    ADD_FAILURE() << "the listing did not fail";
    return Brix::Common::Module::CLocalizedException("", 0);
}

class DomainUsersManagerTest : public testing::Test
{
protected:
    // The time-out is not part of the manager and would outlast the test that shortens it, so it
    // is put back after each test, even a failed one.
    void TearDown() override { Tools::SetToolTimeout(std::chrono::seconds(60)); }

    CStandInPath m_tools;
    CUnixDomainUsersManager m_manager;
};

TEST_F(DomainUsersManagerTest, ListsTheGroupsInPrintedOrderWithTheirSids)
{
    m_tools.AddWbinfo(
        "--domain-groups||print|Domain Admins\\nDomain Users\\nBroken Group\\n\\nPrint Operators\n"
        "--name-to-sid|Domain Admins|print|S-1-5-21-1-512 SID_DOM_GROUP (2)\\n\n"
        "--name-to-sid|Domain Users|print|S-1-5-21-1-513\\n\n"
        "--name-to-sid|Broken Group|fail:1|could not convert\\n\n"
        "--name-to-sid||print|S-1-5-21-1-0 SID_DOMAIN (3)\\n\n"
        "--name-to-sid|Print Operators|print|S-1-5-32-550 SID_ALIAS (4)\\nsecond line\\n\n");
    // The vector starts with a blank group that is absent from the four expected ones, which shows
    // that a listing replaces the old content.
    Groups groups{std::make_shared<CSecurityGroup>()};
    m_manager.ListSecurityGroups(groups);

    // The unconvertible group is left out; a name with blanks is one
    // argument; a line without its line feed still counts.
    EXPECT_THAT(NamesAndSids(groups),
                ElementsAre("Domain Admins=S-1-5-21-1-512", "Domain Users=S-1-5-21-1-513", "=S-1-5-21-1-0",
                            "Print Operators=S-1-5-32-550"));
    for (const auto& group : groups)
    {
        const CSecurityGroup& read = *group;
        EXPECT_TRUE(read.IsReadOnly());
        EXPECT_EQ(read.GetReferencedDomain(), "");
        EXPECT_EQ(read.GetComment(), "");
    }
    // Five printed names, the empty one included, make five conversions after the listing. They
    // run in printed order, and the failed third one does not stop the rest.
    EXPECT_THAT(m_tools.WbinfoCalls(),
                ElementsAre("--domain-groups|", "--name-to-sid|Domain Admins", "--name-to-sid|Domain Users",
                            "--name-to-sid|Broken Group", "--name-to-sid|", "--name-to-sid|Print Operators"));
}

TEST_F(DomainUsersManagerTest, FailedListingIsLocalizedAndKeepsTheGroupsFound)
{
    // The action mixed:1 prints the names and still exits with 1. Both names are converted before
    // the failure is thrown, so the caller keeps them.
    m_tools.AddWbinfo(
        "--domain-groups||mixed:1|Domain Admins\\nDomain Users\\n\n"
        "--name-to-sid|Domain Admins|print|S-1-5-21-1-512 SID_DOM_GROUP (2)\\n\n"
        "--name-to-sid|Domain Users|print|S-1-5-21-1-513 SID_DOM_GROUP (2)\\n\n");
    Groups groups;
    const auto failure = ListingFailure(m_manager, groups);
    EXPECT_EQ(failure.GetLocalizedTextId(), kListingFailed);
    EXPECT_STREQ(failure.what(), "ListSecurityGroups: 'wbinfo' failed with 1, stderr:\nstand-in failure\n");
    EXPECT_THAT(NamesAndSids(groups),
                ElementsAre("Domain Admins=S-1-5-21-1-512", "Domain Users=S-1-5-21-1-513"));
}

TEST_F(DomainUsersManagerTest, HangingRunsAreKilledAtTheTimeOut)
{
    Tools::SetToolTimeout(std::chrono::milliseconds(300));
    // A hanging conversion loses its group only.
    m_tools.AddWbinfo(
        "--domain-groups||print|Slow Group\\nDomain Users\\n\n"
        "--name-to-sid|Slow Group|hang|\n"
        "--name-to-sid|Domain Users|print|S-1-5-21-1-513 SID_DOM_GROUP (2)\\n\n");
    Groups groups;
    m_manager.ListSecurityGroups(groups);
    EXPECT_THAT(NamesAndSids(groups), ElementsAre("Domain Users=S-1-5-21-1-513"));

    // A hanging listing fails the listing.
    m_tools.AddWbinfo("--domain-groups||hang|\n");
    const auto start = std::chrono::steady_clock::now();
    const auto failure = ListingFailure(m_manager, groups);
    // The bound leaves a slow machine ample time beyond the 300 milliseconds, yet lies well below
    // the 60 seconds that TearDown sets, so a run that ignored the shorter limit would be noticed.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(failure.GetLocalizedTextId(), kListingFailed);
    EXPECT_STREQ(failure.what(), "ListSecurityGroups: Executing 'wbinfo' failed");
    EXPECT_TRUE(groups.empty());
}

TEST_F(DomainUsersManagerTest, MissingToolFailsTheListing)
{
    // No script was added, so the search for wbinfo finds nothing to run.
    Groups groups;
    const auto failure = ListingFailure(m_manager, groups);
    EXPECT_EQ(failure.GetLocalizedTextId(), kListingFailed);
    EXPECT_THAT(failure.what(), testing::HasSubstr("'wbinfo' was not found"));
}

// A domain login that answers as told.
class CAnsweringLogin : public Brix::Common::Library::DomainLogin::CDomainLogin
{
public:
    // The user name alone decides and the password is ignored. The message has two uses: the
    // reason on refusal, the parameters of the login on success.
    bool Login(const std::string& userName, const std::string&, std::string& userSid,
               std::vector<std::string>& groupSids, std::string& message) override
    {
        if (userName != "alice")
        {
            message = "kinit: Password incorrect while getting initial credentials\n";
            return false;
        }
        userSid = "S-1-5-21-1-1001";
        groupSids = {"S-1-5-21-1-513"};
        message = "Realm: BRIX.TEST, KDC: kdc";
        return true;
    }
};

TEST(DomainUsersManagerAuthenticationTest, RefusalBecomesAnErrorAndSuccessKeepsTheParameters)
{
    CUnixDomainUsersManager manager(std::make_unique<CAnsweringLogin>());
    std::string identity;
    std::vector<std::string> groups;
    EXPECT_THAT([&] { manager.AuthenticateDomainUser("mallory", "x", identity, groups); },
                testing::ThrowsMessage<std::runtime_error>(
                    "kinit: Password incorrect while getting initial credentials\n"));
    // The refusal text went into the exception only; the parameter text is filled by a successful
    // login.
    EXPECT_EQ(manager.GetParameterText(), "");
    manager.AuthenticateDomainUser("alice", "x", identity, groups);
    EXPECT_EQ(identity, "S-1-5-21-1-1001");
    EXPECT_THAT(groups, ElementsAre("S-1-5-21-1-513"));
    EXPECT_EQ(manager.GetParameterText(), "Realm: BRIX.TEST, KDC: kdc");
}

}  // namespace
