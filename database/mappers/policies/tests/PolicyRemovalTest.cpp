/*
 * Creates policies through the mapper, assigns them to targets, removes them and then inspects
 * what has been committed. The mapper runs its own transactions, so the checks read the tables
 * through separate queries instead of a shared work. Setup helpers empty the audit log after each
 * step, which lets a test count just the entries of the calls it examines. Removed data is
 * recovered from the audit details, and a trigger on that table provokes failures in the middle of
 * a removal.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "database/mappers/policies/tests/PoliciesFixture.h"
#include "database/testing/Statements.h"
#include "database/transactions/TransactionRetry.h"
#include "kernel/module/DatabaseException.h"
#include "kernel/module/SecurityException.h"
#include "kernel/testing/LocalizedCode.h"

// Removal of policies (rows kept with the removed mark, the data kept in the
// audit details, the relations of the targets), removal by product, counts,
// products and locks.

namespace Brix::Testing
{
namespace
{

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

class CPolicyRemovalTest : public CPoliciesMapperTest
{
protected:
    static Mapper::Uuid U(const std::string& text)
    {
        Mapper::Uuid uuid;
        uuid.set_uuid(text);
        return uuid;
    }
    static Mapper::UuidMessages Uuids(const std::vector<std::string>& texts)
    {
        Mapper::UuidMessages uuids;
        for (const auto& text : texts)
            uuids.Add()->set_uuid(text);
        return uuids;
    }

    /// A policy created by the admin and placed, with the audit log emptied.
    Mapper::StaticObjectIdentification Create(const std::string& name, const std::string& product = "P",
                                              const std::string& data = "x", bool hidden = false,
                                              bool locked = false)
    {
        Mapper::StaticObjectData objectData;
        objectData.set_name(name);
        Mapper::PolicyData policyData;
        policyData.set_data(data);
        policyData.set_product(product);
        Mapper::StaticObjectIdentification created;
        m_mapper->CreatePolicy(m_audit, kPoliciesAdmin, objectData, policyData, hidden, locked, created);
        PlacePolicy(created.uuid().uuid());
        m_audit.entries.clear();
        return created;
    }

    // Adds the policy to each target behind those already there, so the order of calls sets the
    // priorities. The audit entries of the assignment are discarded.
    void Assign(const Mapper::StaticObjectIdentification& policy, const std::vector<std::string>& targets)
    {
        m_mapper->ModifyPolicyTargets(m_audit, kPoliciesAdmin, policy.uuid(), Uuids(targets), Uuids({}),
                                      false, true);
        m_audit.entries.clear();
    }

    /// "<policy name>:<priority>;..." of the target's live relation.
    static std::string Assigned(const std::string& target)
    {
        return Committed(
            "SELECT CONCAT(p.policy_name, ':', a.priority) FROM tbl_policies_associations a JOIN "
            "tbl_policies_relations r ON r.relation_id = a.relation_id JOIN tbl_policies p ON p.policy_id = "
            "a.policy_id WHERE r.removed = 0 AND r.parent_uuid = " +
            Bytes(target) + " ORDER BY a.priority");
    }

    /// Removed mark and product of the row.
    static std::string Row(const std::string& uuid)
    {
        return Committed("SELECT removed, policy_product FROM tbl_policies WHERE policy_uuid = " +
                         Bytes(uuid));
    }

    bool RemovedData(const std::string& uuid, Mapper::PolicyData& data)
    {
        return m_mapper->GetRemovedPolicyData(kPoliciesAdmin, U(uuid), data);
    }

    /// Makes every write of audit details fail with the server error `code`
    /// (1213 as for a deadlock victim).
    static void FailDetailsWrites(int code, const std::string& state)
    {
        DropDetailsFailures();
        ExecuteStatements(s_db->Cs(), {"CREATE TRIGGER trg_test_details_failure BEFORE INSERT ON "
                                       "tbl_audit_event_details FOR EACH ROW SIGNAL SQLSTATE '" +
                                       state + "' SET MYSQL_ERRNO = " + std::to_string(code)});
    }
    static void DropDetailsFailures()
    {
        ExecuteStatements(s_db->Cs(), {"DROP TRIGGER IF EXISTS trg_test_details_failure"});
    }
    void TearDown() override
    {
        // The trigger lives in the database that the tests share, so it has to go even when a test
        // fails halfway; otherwise later removals would lose their details.
        DropDetailsFailures();
        CPoliciesMapperTest::TearDown();
    }
};

TEST_F(CPolicyRemovalTest, ARemovedPolicyKeepsItsRowItsDataInTheAuditDetailsAndLeavesItsTargets)
{
    // One mebibyte of a single letter compresses very well, so the stored length shows whether
    // compression took place.
    const std::string text(1024 * 1024, 'z');
    const auto first = Create("First");
    // The semicolon and the hash sign in the name have a meaning in the audit text and must come
    // out there with a backslash before each.
    const auto removed = Create("Gone;#", "Firewall", text);
    const auto third = Create("Third");
    Assign(first, {kPoliciesOffice});
    Assign(removed, {kPoliciesOffice, kPoliciesPc1});
    Assign(third, {kPoliciesOffice});
    const std::string uuid = removed.uuid().uuid();

    // The identification dates from creation and is still accepted: assigning targets in between
    // has not made it outdated, unlike modifying the policy.
    m_mapper->RemovePolicy(m_audit, kPoliciesAdmin, removed);
    EXPECT_THAT(m_audit.entries,
                ElementsAre("0x71000000000045b " + uuid + " 0x71000000000044b ICU(4294968386;Gone\\;\\#)"));
    // The mark is set and the product is emptied in the row, so from here on the product can only
    // come from the audit details.
    EXPECT_EQ(Row(uuid), "1|");
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_policies"), "3");
    EXPECT_EQ(Committed("SELECT operation FROM tbl_static_object_changes WHERE object_uuid = " + Bytes(uuid)),
              "3");
    // The others keep their priorities; the computer held only this one.
    EXPECT_EQ(Assigned(kPoliciesOffice), "First:1;Third:3");
    // The computer's relation lost its last policy and is marked as removed itself, while the
    // office keeps a live one with a gap at priority 2.
    EXPECT_EQ(
        Committed("SELECT removed FROM tbl_policies_relations WHERE parent_uuid = " + Bytes(kPoliciesPc1)),
        "1");

    // The details keep the data, compressed, with the removal time.
    EXPECT_LT(std::stoll(Committed("SELECT LENGTH(event_details) FROM tbl_audit_event_details WHERE "
                                   "removal_time IS NOT NULL AND object_uuid = " +
                                   Bytes(uuid))),
              100000);
    Mapper::PolicyData data;
    ASSERT_TRUE(RemovedData(uuid, data));
    EXPECT_EQ(data.product(), "Firewall");
    // Compared as a plain condition, so a failure does not print two texts of a megabyte each.
    EXPECT_TRUE(data.data() == text);
    // A policy that still exists has no removed data, even though the caller may read it.
    EXPECT_FALSE(RemovedData(first.uuid().uuid(), data));

    // A second removal is answered as a lack of access, not as a missing policy or a version
    // conflict. The lock query below refuses it in the same way with an exception.
    EXPECT_EQ(FailureText([&] { m_mapper->RemovePolicy(m_audit, kPoliciesAdmin, removed); }),
              "User " + kPoliciesAdmin + " is not authorized to access object " + uuid);
    bool locked = false;
    EXPECT_THROW(m_mapper->IsPolicyLocked(kPoliciesAdmin, removed.uuid(), locked),
                 Brix::Common::Security::CSecurityException);
}

TEST_F(CPolicyRemovalTest, ARefusedRemovalLeavesThePolicyAndNoDetails)
{
    const auto created = Create("Kept");
    const std::string uuid = created.uuid().uuid();
    Assign(created, {kPoliciesLab});
    Mapper::StaticObjectData objectData;
    objectData.set_name("Kept");
    Mapper::PolicyData policyData;
    policyData.set_data("y");
    policyData.set_product("P");
    Mapper::StaticObjectIdentification modified;
    // This gives the policy a new version: `created` is now outdated and `modified` is current.
    m_mapper->ModifyPolicy(m_audit, kPoliciesAdmin, created, objectData, policyData, modified);
    m_audit.entries.clear();

    // The admin has the right to remove but names the old version, so the version alone causes
    // this refusal.
    EXPECT_THROW(m_mapper->RemovePolicy(m_audit, kPoliciesAdmin, created),
                 Brix::Common::Database::CVersionConflictException);
    // Here the version is current and the right is missing: the reader may read the policy but not
    // write it.
    EXPECT_EQ(FailureText([&] { m_mapper->RemovePolicy(m_audit, kPoliciesReader, modified); }),
              "AuthorizeUser: User " + kPoliciesReader + " is not authorized to access object " + uuid +
                  " for: write");
    // Both entries were started before the refusals; nothing else stays.
    EXPECT_EQ(m_audit.entries.size(), 2u);
    EXPECT_EQ(Row(uuid), "0|P");
    EXPECT_EQ(Assigned(kPoliciesLab), "Kept:1");
    // The whole table is empty, so the refused removals left no details, and neither did the
    // modification before them.
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_audit_event_details"), "0");
}

TEST_F(CPolicyRemovalTest, RemovalByProductTakesHiddenAndLockedOnesInOneTransaction)
{
    const auto ordinary = Create("Ordinary");
    const auto hidden = Create("Hidden", "P", "x", true, false);
    const auto locked = Create("Locked", "P", "x", false, true);
    const auto other = Create("Other", "Q");
    // The count includes the hidden and the locked policy and is open to a user who can only read.
    EXPECT_EQ(m_mapper->GetPoliciesCount(kPoliciesReader), 4);

    // With no products, or with one that nobody uses, there is nothing to authorize: the result is
    // empty, even for the reader.
    EXPECT_THAT(m_mapper->RemovePoliciesByProducts(m_audit, {}, kPoliciesAdmin), IsEmpty());
    EXPECT_THAT(m_mapper->RemovePoliciesByProducts(m_audit, {"Z"}, kPoliciesReader), IsEmpty());
    // The reader may read but not remove: none of the listed product goes.
    EXPECT_THROW(m_mapper->RemovePoliciesByProducts(m_audit, {"P"}, kPoliciesReader),
                 Brix::Common::Security::CSecurityException);
    // Counted as the admin after the refusal, so a partly executed removal would show as fewer
    // than four.
    EXPECT_EQ(m_mapper->GetPoliciesCount(kPoliciesAdmin), 4);
    // The refused call may have left entries behind; they must not add to the three counted below.
    m_audit.entries.clear();

    // The unused product is ignored and does not fail the call. The order of the returned uuids is
    // not part of the expectation.
    EXPECT_THAT(m_mapper->RemovePoliciesByProducts(m_audit, {"P", "Z"}, kPoliciesAdmin),
                UnorderedElementsAre(ordinary.uuid().uuid(), hidden.uuid().uuid(), locked.uuid().uuid()));
    EXPECT_EQ(m_audit.entries.size(), 3u);
    EXPECT_EQ(Row(other.uuid().uuid()), "0|Q");
    // Only the policy of product Q is left, since removed rows remain in the table but no longer
    // count.
    EXPECT_EQ(m_mapper->GetPoliciesCount(kPoliciesAdmin), 1);
    Mapper::PolicyData data;
    EXPECT_TRUE(RemovedData(hidden.uuid().uuid(), data));
}

TEST_F(CPolicyRemovalTest, CountsProductsAndLocksAnswerWithoutChangingAnything)
{
    EXPECT_EQ(m_mapper->GetPoliciesCount(kPoliciesAdmin), 0);
    const auto firewall = Create("Firewall", "Firewall", "x", false, true);
    const auto scanner = Create("Scanner", "Scanner");
    // The answer follows the order of the request, not of creation: the scanner was created last
    // and is asked for first.
    EXPECT_THAT(m_mapper->GetPoliciesProducts(Uuids({scanner.uuid().uuid(), firewall.uuid().uuid()})),
                ElementsAre("Scanner", "Firewall"));
    // One unknown uuid fails the whole request, and the message names only the missing policy, not
    // the one that was found.
    EXPECT_EQ(FailureText(
                  [&] {
                      m_mapper->GetPoliciesProducts(Uuids({scanner.uuid().uuid(), PoliciesUuid(998)}));
                  }),
              "Not all policies were found: " + PoliciesUuid(998));

    bool locked = false;
    m_mapper->IsPolicyLocked(kPoliciesReader, firewall.uuid(), locked);
    EXPECT_TRUE(locked);
    // The flag is still true from the call before, so the call has to write false and not merely
    // leave the value alone.
    m_mapper->IsPolicyLocked(kPoliciesReader, scanner.uuid(), locked);
    EXPECT_FALSE(locked);
    // Creating the policies cleared the log, so an entry found here would come from one of the
    // queries.
    EXPECT_THAT(m_audit.entries, IsEmpty());
}

TEST_F(CPolicyRemovalTest, DamagedAuditDetailsAnswerNoRemovedData)
{
    const auto removed = Create("Gone");
    m_mapper->RemovePolicy(m_audit, kPoliciesAdmin, removed);
    // Overwrites the stored details of the removal. Reading them back must answer false instead of
    // throwing, just as for a uuid that never existed.
    ExecuteStatements(s_db->Cs(), {"UPDATE tbl_audit_event_details SET event_details = 0xffff"});
    Mapper::PolicyData data;
    EXPECT_FALSE(RemovedData(removed.uuid().uuid(), data));
    EXPECT_FALSE(RemovedData(PoliciesUuid(998), data));
}

TEST_F(CPolicyRemovalTest, ADeadlockInTheDetailsRepeatsTheRemovalAndOtherFailuresOnlyLoseTheDetails)
{
    // A deadlock costs the transaction: the removal is repeated until the
    // attempts are used up, and nothing of it stays.
    const auto repeated = Create("Repeated");
    Assign(repeated, {kPoliciesPc2});
    // The trigger raises the server's deadlock error on each attempt, so the repeats can never
    // succeed.
    FailDetailsWrites(1213, "40001");
    // Capturing has to begin before the removal, because the repeats are counted by the lines they
    // print.
    testing::internal::CaptureStdout();
    EXPECT_EQ(FailureText([&] { m_mapper->RemovePolicy(m_audit, kPoliciesAdmin, repeated); }),
              Brix::Database::Common::DAL::OdbcOtl::kDeadlockRetriesExceeded);
    const std::string out = testing::internal::GetCapturedStdout();
    // Ten lines are printed and eleven audit entries started, which fits one first attempt and ten
    // repeats.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 10) << out;
    EXPECT_EQ(m_audit.entries.size(), 11u);
    // The policy and its assignment are back as they were, so the work of each failed attempt was
    // rolled back.
    EXPECT_EQ(Row(repeated.uuid().uuid()), "0|P");
    EXPECT_EQ(Assigned(kPoliciesPc2), "Repeated:1");

    // Any other failure of the details loses only the details.
    FailDetailsWrites(1644, "HY000");
    // The same identification is accepted again, because the failed attempts left the version
    // unchanged. This time the call returns normally even though the details could not be written.
    m_mapper->RemovePolicy(m_audit, kPoliciesAdmin, repeated);
    EXPECT_EQ(Row(repeated.uuid().uuid()), "1|");
    EXPECT_EQ(Assigned(kPoliciesPc2), "");
    Mapper::PolicyData data;
    // The price of going on without the details: the policy is removed, but its data can no longer
    // be recovered.
    EXPECT_FALSE(RemovedData(repeated.uuid().uuid(), data));
}

}  // namespace
}  // namespace Brix::Testing
