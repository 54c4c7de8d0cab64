/*
 * Checks the policy relation queries in two ways: the SELECT texts are compared literally per
 * dialect, without a database, and the loading functions run against a scratch MySQL database. The
 * fixture installs the schema and inserts its rows once for the whole suite. The database tests
 * then only read through a transaction work of their own, so they do not depend on each other's
 * order.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/dal/PolicyRelationQueries.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/testing/InstalledTemplate.h"
#include "database/testing/Statements.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

// The dialects differ here in the name of the joined table: MSSQL has the dbo.# prefix and MySQL
// the bare name. The comparison is exact, down to the trailing space.
TEST(PolicyRelationQueriesTextTest, SelectTextsJoinTheTemporaryTableOfTheDialect)
{
    EXPECT_EQ(PolicyRelationsByParentsSql(DatabaseType::MySQL),
              "SELECT T.parent_uuid, T.relation_uuid FROM tbl_policies_relations AS T JOIN "
              "parentUuidTemporary AS B "
              "ON T.parent_uuid=B.parent_uuid WHERE T.removed=0 ");
    EXPECT_EQ(PolicyRelationsByParentsSql(DatabaseType::MSSQL),
              "SELECT T.parent_uuid, T.relation_uuid FROM tbl_policies_relations AS T JOIN "
              "dbo.#parentUuidTemporary "
              "AS B ON T.parent_uuid=B.parent_uuid WHERE T.removed=0 ");
    EXPECT_EQ(
        PolicyRelationRowsSql(DatabaseType::MSSQL),
        "SELECT A.relation_id, A.relation_uuid, A.relation_type, A.parent_id, A.parent_uuid, A.removed FROM "
        "tbl_policies_relations AS A JOIN dbo.#relationUuidTemporary AS B ON A.relation_uuid=B.relation_uuid "
        "and A.relation_type=B.relation_type ");
    EXPECT_EQ(
        PolicyAssociationRowsSql(DatabaseType::MySQL),
        "SELECT A.relation_id, A.relation_uuid, A.policy_id, A.policy_uuid, A.priority, A.assignment_uuid "
        "FROM tbl_policies_associations AS A JOIN relationIdTemporary AS B ON A.relation_id=B.relation_id "
        "ORDER BY A.priority ASC ");
}

const std::string kGroup = "a0000000-0000-0000-0000-000000000001";
const std::string kComputer = "a0000000-0000-0000-0000-000000000002";
const std::string kRelation1 = "b0000000-0000-0000-0000-000000000001";
const std::string kRelation2 = "b0000000-0000-0000-0000-000000000002";

// Drops the dashes, because MySQL's UNHEX returns NULL for a text with characters that are not
// hexadecimal digits.
std::string Unhex(const std::string& text)
{
    std::string hex;
    for (const char c : text)
        if (c != '-')
            hex += c;
    return "UNHEX('" + hex + "')";
}

/// Relation 1 (type 81) of kGroup with policies at priorities 3, 1 and 2;
/// relation 2 (type 83) of kComputer without policies; relation 3 of
/// kComputer, removed.
class PolicyRelationQueriesTest : public testing::Test
{
protected:
    // Runs once before the first test of the suite, so the tests share one installed database
    // instead of each paying for its own.
    static void SetUpTestSuite()
    {
        s_db = new Brix::Testing::CPooledScratchDatabase("brixprel");
        Brix::Testing::InstallFromTemplate(s_db->Cs());
        // The associations go in with priorities 3, 1, 2, so a result in insertion order would
        // differ from one in priority order.
        Brix::Testing::ExecuteStatements(
            s_db->Cs(),
            {"INSERT INTO tbl_policies_relations (relation_id, relation_uuid, relation_type, parent_id, "
             "parent_uuid, removed) VALUES (1, " +
                 Unhex(kRelation1) + ", 81, 7, " + Unhex(kGroup) + ", 0), (2, " + Unhex(kRelation2) +
                 ", 83, 8, " + Unhex(kComputer) + ", 0), (3, " +
                 Unhex("b0000000-0000-0000-0000-000000000003") + ", 83, 8, " + Unhex(kComputer) + ", 1)",
             "INSERT INTO tbl_policies_associations (relation_id, relation_uuid, policy_id, priority) VALUES "
             "(1, " +
                 Unhex(kRelation1) + ", 30, 3), (1, " + Unhex(kRelation1) + ", 10, 1), (1, " +
                 Unhex(kRelation1) + ", 20, 2)"});
    }
    static void TearDownTestSuite()
    {
        delete s_db;
        // Clearing the pointer keeps a deleted database from being reached through the static
        // member.
        s_db = nullptr;
    }

    static Brix::Testing::CPooledScratchDatabase* s_db;
};

Brix::Testing::CPooledScratchDatabase* PolicyRelationQueriesTest::s_db = nullptr;

TEST_F(PolicyRelationQueriesTest, LiveRelationOfEachParent)
{
    CTransactionWork work(DatabaseType::MySQL, s_db->Pool(), "relations", nullptr, nullptr);
    // kGroup is passed twice, kComputer a second time in upper case, and the last uuid has no
    // relation. The result still has two entries with lower-case keys, and the removed relation 3
    // does not stand in for relation 2 of kComputer.
    const auto relations =
        GetPolicyRelationsByParents(work, {kGroup, kComputer, kGroup, "A0000000-0000-0000-0000-000000000002",
                                           "a0000000-0000-0000-0000-0000000000ff"});
    EXPECT_EQ(relations,
              (std::unordered_map<std::string, std::string>{{kGroup, kRelation1}, {kComputer, kRelation2}}));
    EXPECT_TRUE(GetPolicyRelationsByParents(work, {}).empty());
}

TEST_F(PolicyRelationQueriesTest, RelationRowsOfUuidAndTypeAndAssignmentsByPriority)
{
    CTransactionWork work(DatabaseType::MySQL, s_db->Pool(), "relations", nullptr, nullptr);
    // Uuid and type must both match: relation 2 has type 83, so asking for it with 81 finds
    // nothing. Relation 3 is found although it is removed, since this query reports the flag
    // instead of filtering on it.
    const auto relations = LoadPolicyRelationRows(
        work, {{kRelation1, 81}, {kRelation2, 81}, {"b0000000-0000-0000-0000-000000000003", 83}});
    ASSERT_EQ(relations.size(), 2u);
    std::vector<std::int32_t> ids;
    for (const PolicyRelationRow& row : relations)
    {
        ids.push_back(row.relationId);
        // The fixture's relation uuids end in the relation's id, so the last byte shows that uuid
        // and id come from the same row.
        EXPECT_EQ(row.relationUuid.data[15], row.relationId);
    }
    // The relation query has no ORDER BY, so the ids are sorted before they are compared.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 3}));
    for (const PolicyRelationRow& row : relations)
        EXPECT_EQ(row.removed, row.relationId == 3 ? 1 : 0);

    // Relation 2 has no policies and adds no rows. The policies are compared unsorted, because
    // their order by priority (10 at 1, 20 at 2, 30 at 3) is what is being tested.
    const auto associations = LoadPolicyAssociationRows(work, {1, 2});
    std::vector<std::int32_t> policies;
    for (const PolicyAssociationRow& row : associations)
        policies.push_back(row.policyId);
    EXPECT_EQ(policies, (std::vector<std::int32_t>{10, 20, 30}));
    // Stops the test before the first element of an empty vector would be read.
    ASSERT_FALSE(associations.empty());
    EXPECT_EQ(associations[0].relationUuid.size(), 16u);
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
