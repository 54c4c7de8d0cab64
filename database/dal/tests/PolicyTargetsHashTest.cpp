/*
 * Checks how a policy's target hash is computed on commit, read back and tied to a transaction
 * work. Policies are added to a callback fetched from the work, and the hash columns are compared
 * after the work commits or goes away without a commit. Expected digests are built by MySQL's own
 * SHA2, so the result is checked against a second implementation. The tests share one scratch
 * database, filled once for the suite.
 */
#include <string>

#include <gtest/gtest.h>

#include "database/dal/PolicyTargetsHash.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/testing/InstalledTemplate.h"
#include "database/testing/ResultRows.h"
#include "database/testing/Statements.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

// Targets whose first bytes order differently as signed and as unsigned bytes.
const std::string kHigh = "80000000000000000000000000000001";
// Unsigned, the first byte 0x01 sorts before 0x80; as a signed byte 0x80 is -128 and would come
// first.
const std::string kLow = "01000000000000000000000000000002";
const std::string kGone = "02000000000000000000000000000003";

std::string Unhex(const std::string& hex)
{
    return "UNHEX('" + hex + "')";
}

/// Policies 1 to 4 assigned through relations 1 (kHigh), 2 (kLow) and the
/// removed relation 3 (kGone): 1 gets kLow twice and kHigh, 2 kHigh then
/// kLow, 3 only the removed relation and an old hash, 4 is removed.
class PolicyTargetsHashTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_db = new Brix::Testing::CPooledScratchDatabase("brixphash");
        Brix::Testing::InstallFromTemplate(s_db->Cs());
        // The associations list relation, policy and priority: (2, 1, 1), (1, 1, 2), (2, 1, 3)
        // give policy 1 the targets kLow, kHigh, kLow. Policy 3 starts with a hash so that a
        // change to NULL can be seen.
        Brix::Testing::ExecuteStatements(
            s_db->Cs(),
            {"INSERT INTO tbl_policies (policy_id, policy_uuid, removed, target_hash) VALUES "
             "(1, " +
                 Unhex("A1000000000000000000000000000001") + ", 0, NULL), (2, " +
                 Unhex("A1000000000000000000000000000002") + ", 0, NULL), (3, " +
                 Unhex("A1000000000000000000000000000003") + ", 0, UNHEX(SHA2('old', 256))), (4, " +
                 Unhex("A1000000000000000000000000000004") + ", 1, NULL)",
             "INSERT INTO tbl_policies_relations (relation_id, relation_uuid, relation_type, parent_uuid, "
             "removed) VALUES (1, " +
                 Unhex("B1000000000000000000000000000001") + ", 81, " + Unhex(kHigh) + ", 0), (2, " +
                 Unhex("B1000000000000000000000000000002") + ", 81, " + Unhex(kLow) + ", 0), (3, " +
                 Unhex("B1000000000000000000000000000003") + ", 81, " + Unhex(kGone) + ", 1)",
             "INSERT INTO tbl_policies_associations (relation_id, policy_id, priority) VALUES "
             "(2, 1, 1), (1, 1, 2), (2, 1, 3), (1, 2, 1), (2, 2, 2), (3, 3, 1), (1, 4, 1)"});
    }
    static void TearDownTestSuite()
    {
        delete s_db;
        s_db = nullptr;
    }

    // Reads the rows as text, with columns joined by "|" and rows by ";", to see what was
    // committed and not what an open work holds.
    static std::string Committed(const std::string& sql)
    {
        return Brix::Testing::CommittedRowsText(s_db->Cs(), sql);
    }

    static Brix::Testing::CPooledScratchDatabase* s_db;
};

Brix::Testing::CPooledScratchDatabase* PolicyTargetsHashTest::s_db = nullptr;

TEST_F(PolicyTargetsHashTest, CommitWritesTheDigestOfDistinctTargetsInUnsignedOrderOrNull)
{
    {
        // This work leaves its scope without a commit, so the policy added to it must keep its
        // NULL hash.
        CTransactionWork rolledBack(DatabaseType::MySQL, s_db->Pool(), "hash", nullptr, nullptr);
        GetPolicyUpdateTargetsHashCallback(rolledBack)->AddPolicy(1);
    }
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_policies WHERE policy_id = 1 AND target_hash IS NULL"),
              "1");

    CTransactionWork work(DatabaseType::MySQL, s_db->Pool(), "hash", nullptr, nullptr);
    const auto callback = GetPolicyUpdateTargetsHashCallback(work);
    // Policy 1 is added twice and the callback is fetched anew for each id, yet the one fetched
    // first holds all 4 distinct ids.
    for (const int id : {1, 2, 1, 3, 4})
        GetPolicyUpdateTargetsHashCallback(work)->AddPolicy(id);
    EXPECT_EQ(callback->GetPolicyIds().size(), 4u);
    work.Commit();

    // Each target counts once and the smaller bytes come first, whatever the priorities say, so
    // policies 1 and 2 share this digest.
    const std::string expected = "UNHEX(SHA2(CONCAT(" + Unhex(kLow) + ", " + Unhex(kHigh) + "), 256))";
    // The columns are the id, equality with the digest, and whether the hash is NULL. Policy 3 has
    // no live target: its old hash becomes NULL, and NULL compared with anything is NULL. Policy 4
    // is removed but still gets a hash, one that differs from the digest of both targets.
    EXPECT_EQ(Committed("SELECT policy_id, target_hash = " + expected +
                        ", IFNULL(HEX(target_hash), 'null') = 'null' FROM tbl_policies ORDER BY 1"),
              "1|1|0;2|1|0;3|NULL|1;4|0|0");
}

TEST_F(PolicyTargetsHashTest, StoredHashOfLivePoliciesOnly)
{
    CTransactionWork work(DatabaseType::MySQL, s_db->Pool(), "hash", nullptr, nullptr);
    // Adding policy 3 here replaces its old hash with NULL, so this test does not rely on another
    // having run before it.
    GetPolicyUpdateTargetsHashCallback(work)->AddPolicy(3);
    work.Commit();

    CTransactionWork reader(DatabaseType::MySQL, s_db->Pool(), "hash", nullptr, nullptr);
    // A NULL column reads as a value-initialized hash and is not an error, unlike the removed
    // policy below.
    EXPECT_EQ(ReadStoredTargetsHash(reader, 3), Brix::Common::Policies::TargetsHash{});
    try
    {
        (void)ReadStoredTargetsHash(reader, 4);
        // Reached only if nothing was thrown; without it a successful read would pass unnoticed.
        FAIL() << "a removed policy's hash was read";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "CPolicyRecord::GetTargetsHash: Policy not found.");
    }
}

TEST_F(PolicyTargetsHashTest, CallbackIsOnePerWorkAndRefusesAnotherClassUnderItsName)
{
    // Its bodies are empty because only its type matters: it is a callback of a different class.
    struct Other : ITransactionCallback
    {
        void BeforeCommit(CTransactionWork&) override {}
        void AfterCommit() override {}
        void AfterRollback() override {}
    };
    CTransactionWork work(DatabaseType::MySQL, s_db->Pool(), "hash", nullptr, nullptr);
    EXPECT_EQ(GetPolicyUpdateTargetsHashCallback(work), GetPolicyUpdateTargetsHashCallback(work));

    CTransactionWork other(DatabaseType::MySQL, s_db->Pool(), "hash", nullptr, nullptr);
    // The name is taken before the real callback is asked for, so the lookup finds an object of
    // the wrong class and must throw instead of casting it.
    other.AddTransactionCallback(std::make_shared<Other>(),
                                 PolicyUpdateTargetsHashTransactionCallback::kName);
    EXPECT_THROW((void)GetPolicyUpdateTargetsHashCallback(other), std::runtime_error);
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
