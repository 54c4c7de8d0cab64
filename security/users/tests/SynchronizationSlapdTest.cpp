// Directory synchronisation runs against a throw-away slapd into the test
// database: the first run creates the tree, later runs with a changed
// directory apply the collision and extinction settings.
#include "database/testing/ResultRows.h"
#include "kernel/testing/LogCapture.h"
#include "kernel/testing/WaitUntil.h"
#include "messages/logs/EventLogReceived.h"
#include "modules/platform/directory/testing/SlapdFixture.h"
#include "security/users/tests/UsersTestSupport.h"

namespace Brix::Testing
{
namespace
{

constexpr const char* kAdmin = CSecurityKernel::kAdministrator;
constexpr const char* kContainer = "ou=Staff,dc=example,dc=test";
constexpr std::int32_t kStatusSymbol = 886;
constexpr std::int32_t kProgressSymbol = 885;
constexpr std::int32_t kSkip = 1;
constexpr std::int32_t kOverwrite = 2;
constexpr std::int32_t kRemove = 1;
constexpr std::int32_t kKeep = 2;

// Sales with two users, Lab whose users sit one level deeper, Empty with
// none; one user directly in the synchronised container.
const char* const kTree = R"(dn: dc=example,dc=test
objectClass: dcObject
objectClass: organization
dc: example
o: Example

dn: ou=Staff,dc=example,dc=test
objectClass: organizationalUnit
ou: Staff

dn: ou=Sales,ou=Staff,dc=example,dc=test
objectClass: organizationalUnit
ou: Sales
description: Sales team

dn: ou=Lab,ou=Staff,dc=example,dc=test
objectClass: organizationalUnit
ou: Lab

dn: ou=Deep,ou=Lab,ou=Staff,dc=example,dc=test
objectClass: organizationalUnit
ou: Deep

dn: ou=Empty,ou=Staff,dc=example,dc=test
objectClass: organizationalUnit
ou: Empty

dn: cn=Ann,ou=Sales,ou=Staff,dc=example,dc=test
objectClass: inetOrgPerson
cn: Ann
sn: A
uid: S-ann
title: seller
telephoneNumber: 111

dn: cn=Bob,ou=Sales,ou=Staff,dc=example,dc=test
objectClass: inetOrgPerson
cn: Bob
sn: B
uid: S-bob
title: seller

dn: cn=Cid,ou=Deep,ou=Lab,ou=Staff,dc=example,dc=test
objectClass: inetOrgPerson
cn: Cid
sn: C
uid: S-cid
title: chemist

dn: cn=Top,ou=Staff,dc=example,dc=test
objectClass: inetOrgPerson
cn: Top
sn: T
uid: S-top
title: boss
)";

// Ann's title changes, Bob leaves the directory, Lab with Cid goes.
const char* const kChanges = R"(dn: cn=Ann,ou=Sales,ou=Staff,dc=example,dc=test
changetype: modify
replace: title
title: lead

dn: cn=Bob,ou=Sales,ou=Staff,dc=example,dc=test
changetype: delete

dn: cn=Cid,ou=Deep,ou=Lab,ou=Staff,dc=example,dc=test
changetype: delete

dn: ou=Deep,ou=Lab,ou=Staff,dc=example,dc=test
changetype: delete

dn: ou=Lab,ou=Staff,dc=example,dc=test
changetype: delete
)";

class SynchronizationSlapdTest : public UsersModuleTest
{
protected:
    void SetUp() override
    {
        UsersModuleTest::SetUp();
        m_target = CreateGroup("Directory")->GetStaticObjectIdentification().uuid().uuid();
    }

    // Runs one synchronisation and waits for its finished record; false
    // when the run ended without one.
    bool Run(std::int32_t collision, std::int32_t userExtinction, std::int32_t groupExtinction)
    {
        const auto finished = Finished();
        kernel.Post(LdapSynchronizationTask(m_slapd.GetServer(), kContainer, CSlapdFixture::kAdminDn,
                                            CSlapdFixture::kAdminPassword, m_target, collision,
                                            userExtinction, groupExtinction),
                    kAdmin);
        // A request after the run is answered once the run has ended.
        CreateGroup("Marker" + std::to_string(++m_runs));
        WaitUntil([&] { return Finished() > finished; }, std::chrono::seconds(2));
        return Finished() > finished;
    }

    std::size_t Finished()
    {
        std::size_t count = 0;
        for (const auto& record : kernel.StatusRecords())
            count += record->GetSymbolContainer()->GetInt64(kStatusSymbol) == 30;
        return count;
    }

    // The stored tree below the target, "group/user description sid phone"
    // lines, sorted.
    std::string Tree()
    {
        return CommittedRowsText(
            kernel.kernel.ConnectionString(),
            "SELECT CONCAT(p.name, '/', g.name) FROM tbl_staff_group g JOIN tbl_staff_group p "
            "ON g.parent_staff_group_uuid = p.staff_group_uuid WHERE g.removed = 0 AND p.removed = 0 "
            "AND p.name NOT LIKE 'Marker%' AND g.name NOT LIKE 'Marker%' AND p.name <> 'Staff' "
            "UNION ALL SELECT CONCAT(g.name, '/', u.name, ' ', u.description, ' ', u.sid) FROM "
            "tbl_staff_user u "
            "JOIN tbl_staff_group g ON u.parent_staff_group_uuid = g.staff_group_uuid WHERE u.removed = 0 "
            "ORDER BY 1");
    }

    CSlapdFixture m_slapd{kTree};
    std::string m_target;
    int m_runs = 0;
};

TEST_F(SynchronizationSlapdTest, TheFirstRunCreatesTheTreeAndLaterRunsApplyCollisionAndExtinction)
{
    CLogCapture log;
    ASSERT_TRUE(Run(kSkip, kKeep, kKeep));
    // Empty holds nobody and is pruned; Lab stays for Cid one level deeper;
    // users come from their own containers, Top straight below the target.
    EXPECT_EQ(Tree(),
              "Deep/Cid chemist S-cid;Directory/Lab;Directory/Sales;Directory/Top boss S-top;"
              "Lab/Deep;Sales/Ann seller S-ann;Sales/Bob seller S-bob");
    EXPECT_TRUE(log.Contains("Using non empty password"));
    EXPECT_FALSE(log.Contains(CSlapdFixture::kAdminPassword));

    // The status records of the run: reading from LDAP, storing, finished.
    std::vector<std::pair<std::int64_t, std::int64_t>> statuses;
    for (const auto& record : kernel.StatusRecords())
        statuses.emplace_back(record->GetSymbolContainer()->GetInt64(kStatusSymbol),
                              record->GetSymbolContainer()->GetResourceId(kProgressSymbol));
    EXPECT_EQ(statuses, (std::vector<std::pair<std::int64_t, std::int64_t>>{
                            {20, 0x100000052}, {20, 0x100000051}, {30, 0x10000000B}}));

    m_slapd.Modify(kChanges);
    // Skip and keep: Ann keeps her old title, Bob and the Lab stay.
    ASSERT_TRUE(Run(kSkip, kKeep, kKeep));
    EXPECT_EQ(Tree(),
              "Deep/Cid chemist S-cid;Directory/Lab;Directory/Sales;Directory/Top boss S-top;"
              "Lab/Deep;Sales/Ann seller S-ann;Sales/Bob seller S-bob");

    // Overwrite and remove: Ann's new title arrives, Bob and the Lab go.
    ASSERT_TRUE(Run(kOverwrite, kRemove, kRemove));
    EXPECT_EQ(Tree(), "Directory/Sales;Directory/Top boss S-top;Sales/Ann lead S-ann");
}

TEST_F(SynchronizationSlapdTest, AWrongPasswordFailsTheRunAfterItsFirstStatusRecord)
{
    const auto before = kernel.StatusRecords().size();
    kernel.Post(LdapSynchronizationTask(m_slapd.GetServer(), kContainer, CSlapdFixture::kAdminDn, "wrong",
                                        m_target, kSkip, kKeep, kKeep),
                kAdmin);
    CreateGroup("After");
    const auto records = kernel.StatusRecords();
    ASSERT_EQ(records.size(), before + 1);
    EXPECT_EQ(records.back()->GetSymbolContainer()->GetInt64(kStatusSymbol), 20);
    EXPECT_EQ(Tree(), "");
}

TEST_F(SynchronizationSlapdTest, AConsoleUserWhoMayNotWriteTheTargetStoresNothing)
{
    kernel.Post(LdapSynchronizationTask(m_slapd.GetServer(), kContainer, CSlapdFixture::kAdminDn,
                                        CSlapdFixture::kAdminPassword, m_target, kSkip, kKeep, kKeep),
                CUsersKernel::kReader);
    CreateGroup("After");
    // The directory was read and the store refused the tree.
    std::vector<std::int64_t> progress;
    for (const auto& record : kernel.StatusRecords())
        progress.push_back(record->GetSymbolContainer()->GetResourceId(kProgressSymbol));
    EXPECT_EQ(progress, (std::vector<std::int64_t>{0x100000052, 0x100000051}));
    EXPECT_EQ(Tree(), "");
}

}  // namespace
}  // namespace Brix::Testing
