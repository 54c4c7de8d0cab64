#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/uuid/string_generator.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "database/mappers/policies/PolicyRecord.h"
#include "database/mappers/policies/PolicyTargetResolver.h"
#include "database/mappers/policies/tests/PoliciesFixture.h"
#include "database/testing/Statements.h"
#include "database/transactions/TransactionWork.h"
#include "kernel/module/SecurityException.h"

// Target resolution over the published hierarchy and the assignment of one
// policy to many targets in the caller's work, with the target hashes the
// commit leaves behind.

namespace Brix::Testing
{
namespace
{

using Brix::Common::Security::CSecurityException;
using Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;
using Brix::Database::Common::DAL::OdbcOtl::Server::CPolicyRecord;
using Brix::Database::Common::DAL::OdbcOtl::Server::CPolicyTargetResolver;
using Brix::Database::Common::DAL::OdbcOtl::Server::GetGroupPath;
using Brix::Database::Common::DAL::OdbcOtl::Server::ResolvedTargets;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;
using UuidMessages = CPolicyTargetResolver::UuidMessages;

UuidMessages Targets(const std::vector<std::string>& texts)
{
    UuidMessages targets;
    for (const auto& text : texts)
        targets.Add()->set_uuid(text);
    return targets;
}

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

/// The uuid as the upper-case hexadecimal digits of its bytes.
std::string HexOf(const std::string& uuid)
{
    std::string hex;
    for (const char c : Upper(uuid))
        if (c != '-')
            hex += c;
    return hex;
}

class CPolicyTargetResolverTest : public CPoliciesMapperTest
{
protected:
    void SetUp() override
    {
        CPoliciesMapperTest::SetUp();
        AddAssignmentTargets();
    }

    CPolicyTargetResolver Resolver() { return CPolicyTargetResolver(m_hierarchy, *m_hierarchy); }

    ResolvedTargets Resolve(const std::vector<std::string>& texts, bool skipUnknown = false)
    {
        ResolvedTargets resolved;
        Resolver().ResolveTargets(Targets(texts), resolved, skipUnknown);
        return resolved;
    }

    /// Assigns the policy to the targets as the user in a work of its own,
    /// committed when the assignment succeeds.
    std::vector<std::string> Assign(const std::string& policyUuid, const std::vector<std::string>& targets,
                                    const std::string& user = kPoliciesAdmin)
    {
        const ResolvedTargets resolved = Resolve(targets);
        std::vector<std::string> assigned;
        InWork(
            [&](CTransactionWork& work)
            {
                CPolicyRecord policy;
                ASSERT_TRUE(policy.Load(work, policyUuid));
                assigned = Resolver().AssignPolicy(work, user, policy, Targets(targets), resolved);
            });
        return assigned;
    }

    /// "target|priority" of the policy's assignments, by target and priority.
    static std::string Assignments(const std::string& policy)
    {
        return Committed(
            "SELECT HEX(r.parent_uuid), a.priority FROM tbl_policies_associations a JOIN "
            "tbl_policies_relations r ON r.relation_id = a.relation_id WHERE a.policy_uuid = " +
            Bytes(policy) + " ORDER BY r.parent_uuid, a.priority");
    }
};

TEST_F(CPolicyTargetResolverTest, ResolvesComputersStaticAndDynamicGroupsWithTheirPaths)
{
    struct Case
    {
        std::string text;
        std::string key;
        std::int32_t id;
        std::string name;
        std::string path;
        std::int32_t relationType;
    };
    const std::vector<Case> cases{
        {kPoliciesPc1, kPoliciesPc1, 101, "pc1", "All\\Office", 83},
        {kPoliciesPc3, kPoliciesPc3, 103, "pc3", "All\\Lab", 83},
        {kPoliciesLab, kPoliciesLab, 4, "Lab", "All", 81},
        {kPoliciesAll, kPoliciesAll, 1, "All", "\\", 81},
        {kPoliciesDyn, kPoliciesDyn, 50, "Dyn", "All\\Office", 82},
        // Upper case and braces name the same target under its canonical key.
        {"{" + Upper(kPoliciesOffice) + "}", kPoliciesOffice, 3, "Office", "All", 81},
    };
    for (const auto& c : cases)
    {
        const ResolvedTargets resolved = Resolve({c.text});
        ASSERT_EQ(resolved.size(), 1u) << c.text;
        const auto& [key, info] = *resolved.begin();
        EXPECT_EQ(key, c.key);
        EXPECT_EQ(info.targetId, c.id) << c.text;
        EXPECT_EQ(info.name, c.name) << c.text;
        EXPECT_EQ(info.path, c.path) << c.text;
        EXPECT_EQ(info.relationType, c.relationType) << c.text;
    }
}

TEST_F(CPolicyTargetResolverTest, UnknownTargetsFailOrAreSkippedAndDuplicatesResolveOnce)
{
    const std::string unknown = PoliciesUuid(777);
    EXPECT_THAT(
        [&] {
            Resolve({kPoliciesPc1, unknown});
        },
        ThrowsMessage<CSecurityException>("Unable to access target " + unknown));
    // Staff objects are no targets of a policy's own target list.
    EXPECT_THAT([&] { Resolve({kPoliciesAlice}); },
                ThrowsMessage<CSecurityException>(HasSubstr(kPoliciesAlice)));
    EXPECT_THAT([&] { Resolve({"not-a-uuid"}); },
                ThrowsMessage<std::runtime_error>(HasSubstr("Invalid UUID string at position ")));

    const ResolvedTargets resolved =
        Resolve({kPoliciesPc2, unknown, Upper(kPoliciesPc2), kPoliciesLab}, true);
    ASSERT_EQ(resolved.size(), 2u);
    EXPECT_EQ(resolved.count(kPoliciesPc2), 1u);
    EXPECT_EQ(resolved.count(kPoliciesLab), 1u);

    // The first resolution of a key wins over a later one in the caller's map.
    ResolvedTargets kept{{kPoliciesLab, {7, "kept", "\\", 81}}};
    Resolver().ResolveTargets(Targets({kPoliciesLab}), kept, false);
    EXPECT_EQ(kept.at(kPoliciesLab).name, "kept");
}

TEST_F(CPolicyTargetResolverTest, ResolvesTargetUuidBytes)
{
    ResolvedTargets resolved;
    const boost::uuids::string_generator parse;
    Resolver().ResolveTargetUuids({parse(kPoliciesPc3), parse(PoliciesUuid(778)), parse(kPoliciesDyn)},
                                  resolved, true);
    ASSERT_EQ(resolved.size(), 2u);
    EXPECT_EQ(resolved.at(kPoliciesPc3).relationType, 83);
    EXPECT_EQ(resolved.at(kPoliciesDyn).relationType, 82);
}

TEST_F(CPolicyTargetResolverTest, GroupPathJoinsTheAncestorsFromTheRoot)
{
    const boost::uuids::string_generator parse;
    EXPECT_EQ(GetGroupPath(*m_hierarchy, parse(kPoliciesAll)), "All");
    EXPECT_EQ(GetGroupPath(*m_hierarchy, parse(kPoliciesDyn)), "All\\Office\\Dyn");
    EXPECT_EQ(GetGroupPath(*m_hierarchy, parse(PoliciesUuid(779))), "\\");
    EXPECT_EQ(GetGroupPath(*m_hierarchy, boost::uuids::uuid{}), "\\");
}

TEST_F(CPolicyTargetResolverTest, AssignsAtTheEndOfEachListAndReportsOnlyNewAssignments)
{
    const auto policies = AddPolicies({"A", "B", "C", "D"});
    const std::string& a = policies[0];
    const std::string& d = policies[3];

    // No relation yet: one is created with the policy at priority 1; the
    // second mention of pc1 finds the policy there and is not reported.
    EXPECT_THAT(Assign(a, {kPoliciesPc1, kPoliciesDyn, kPoliciesPc1}),
                ElementsAre(kPoliciesPc1, kPoliciesDyn));
    EXPECT_EQ(Assignments(a), HexOf(kPoliciesDyn) + "|1;" + HexOf(kPoliciesPc1) + "|1");
    EXPECT_EQ(StoredTargetHash(a), ExpectedTargetHash({kPoliciesPc1, kPoliciesDyn}));
    EXPECT_EQ(Committed("SELECT relation_type, parent_id, removed FROM tbl_policies_relations WHERE "
                        "parent_uuid = " +
                        Bytes(kPoliciesDyn)),
              "82|50|0");

    // A target that holds the policy keeps its list and is not reported.
    EXPECT_THAT(Assign(a, {kPoliciesPc1}), ElementsAre());

    // Priorities 1, 2, 5: the new assignment comes at 6.
    Assign(policies[1], {kPoliciesPc1});
    Assign(policies[2], {kPoliciesPc1});
    ExecuteStatements(s_db->Cs(), {"UPDATE tbl_policies_associations SET priority = 5 WHERE policy_uuid = " +
                                   Bytes(policies[2])});
    EXPECT_THAT(Assign(d, {kPoliciesPc1}), ElementsAre(kPoliciesPc1));
    EXPECT_EQ(Assignments(d), HexOf(kPoliciesPc1) + "|6");
    EXPECT_EQ(Committed("SELECT COUNT(DISTINCT assignment_uuid) FROM tbl_policies_associations"), "5");
    EXPECT_EQ(StoredTargetHash(d), ExpectedTargetHash({kPoliciesPc1}));
}

TEST_F(CPolicyTargetResolverTest, RefusalsLeaveTheCallersWorkToRollBack)
{
    const std::string policy = AddPolicies({"A"})[0];
    // The reader may not use targets: the first target refuses.
    EXPECT_THAT([&] { Assign(policy, {kPoliciesPc1}, kPoliciesReader); },
                ThrowsMessage<CSecurityException>(HasSubstr("AuthorizeUser: User " + kPoliciesReader)));
    // A target left out of the resolved map fails out of range after the
    // targets before it were written in the work, which the failure rolls back.
    EXPECT_THROW(InWork(
                     [&](CTransactionWork& work)
                     {
                         CPolicyRecord record;
                         ASSERT_TRUE(record.Load(work, policy));
                         ResolvedTargets resolved = Resolve({kPoliciesPc1});
                         Resolver().AssignPolicy(work, kPoliciesAdmin, record,
                                                 Targets({kPoliciesPc1, kPoliciesLab}), resolved);
                     }),
                 std::out_of_range);
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_policies_relations"), "0");
    EXPECT_EQ(StoredTargetHash(policy), "NULL");
}

}  // namespace
}  // namespace Brix::Testing
