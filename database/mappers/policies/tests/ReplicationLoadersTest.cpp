/*
 * Policies and a relation of the Office group are stored and committed, then read back by uuid and
 * type through the mapper's two replication loaders. Type 80 goes to the policy loader, and any
 * other type to the relation loader. Storing uses a work that carries the change log, loading a
 * separate work without one, so whatever is to be loaded must be committed first. One test
 * compares the messages with what was stored; the other checks the exception and its exact text
 * when nothing fits.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DataDefinition/Replication/replicationstaticobject_policies.pb.h"
#include "database/mappers/policies/PolicyRelation.h"
#include "database/mappers/policies/tests/PoliciesFixture.h"
#include "database/replication/ReplicationNotFoundException.h"
#include "database/testing/ScratchDatabase.h"
#include "database/testing/Statements.h"
#include "database/testing/UuidLiteral.h"
#include "database/transactions/TransactionWork.h"
#include "infrastructure/utilities/replication/ReplicationStaticObjectChange.h"

// The loaders the replication cache reads policies and policy relations with,
// in a work without a change log as the cache's own works may be: the stored
// content comes back as the replication message, and a removed, missing or
// differently typed object is reported as not found.

namespace Brix::Testing
{
namespace
{

using Brix::Common::Database::CReplicationNotFoundException;
using Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::ReplicationChange;
using Brix::Database::Common::DAL::OdbcOtl::ReplicationData;
using Brix::Database::Common::DAL::OdbcOtl::Server::CPolicyRelationBase;
using Brix::Database::Common::DAL::OdbcOtl::Server::CPolicyRelationToStaticGroup;
using Brix::Database::Common::DAL::OdbcOtl::Server::GenerateRandomUuid;
using ::testing::ThrowsMessage;
namespace Replication = Brix::Common::DataDefinition::Replication;

// Adds one way to store a relation and one way to load an object; both open their own work instead
// of taking one from the test.
class CPolicyReplicationLoadersTest : public CPoliciesMapperTest
{
protected:
    /// The relation of the Office group holding `policy` first; answers its uuid text.
    std::string StoreOfficeRelation(const std::string& policy)
    {
        CPolicyRelationToStaticGroup relation;
        relation.parentUuid = UuidFromText(kPoliciesOffice);
        // Office is group 3 in the fixture's hierarchy; the id has to name the same group as the
        // uuid above.
        relation.parentId = 3;
        auto assignment = std::make_shared<CPolicyRelationBase::CAssociatedPolicy>();
        // The id is looked up from the committed policy row. Without such a row the text is empty
        // and std::stoi throws, so the policy must be stored before its relation.
        assignment->policyId =
            std::stoi(Committed("SELECT policy_id FROM tbl_policies WHERE policy_uuid = " + Bytes(policy)));
        assignment->policyUuid = UuidFromText(policy);
        assignment->priority = 1;
        assignment->assignmentUuid = GenerateRandomUuid();
        relation.assignments.push_back(assignment);
        // Unlike the work in Load, this one is given the change log, since it writes.
        CTransactionWork work(DatabaseType::MySQL, s_db->Pool(), "CPolicyReplicationLoadersTest",
                              m_changes.get(), nullptr);
        relation.Store(work, kPoliciesAdmin, -1);
        work.Commit();
        // The uuid is read after the store, as nothing here sets it beforehand.
        return boost::uuids::to_string(relation.uuid);
    }

    /// A loader's answer for the object in a work that carries no change log.
    ReplicationData Load(const std::string& uuid, std::int32_t type)
    {
        // The work just reads, so it ends without a commit.
        CTransactionWork work(DatabaseType::MySQL, s_db->Pool(), "CPolicyReplicationLoadersTest", nullptr,
                              nullptr);
        ReplicationChange change;
        change.object_uuid = UuidFromText(uuid);
        change.object_type = type;
        // The type is not checked here: a value such as 86 goes to the relation loader, which has
        // to refuse it.
        return type == 80 ? m_mapper->LoadPolicyReplicationData(work, change)
                          : m_mapper->LoadPolicyRelationReplicationData(work, change, type);
    }
};

TEST_F(CPolicyReplicationLoadersTest, PoliciesAndRelationsComeBackAsTheirReplicationMessages)
{
    // A long run of one letter shrinks greatly under compression, so a payload handed on in
    // compressed form could not equal it.
    const std::string data(100000, 'x');
    const std::string policy = StorePolicyRecord("Firewall", "office rules", "firewall", data);
    // The cast gives null for any other message type, and the assertion below stops the test
    // before the pointer is used.
    const auto loaded = std::dynamic_pointer_cast<const Replication::ReplicationPolicyData>(Load(policy, 80));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->static_object_data().name(), "Firewall");
    EXPECT_EQ(loaded->static_object_data().description(), "office rules");
    EXPECT_EQ(loaded->policy_data().product(), "firewall");
    // Agents get the data uncompressed.
    EXPECT_EQ(loaded->policy_data().data(), data);

    const std::string relation = StoreOfficeRelation(policy);
    // The relation names its target and its policies by uuid, so the checks below compare uuid
    // text and not database ids.
    const auto assigned =
        std::dynamic_pointer_cast<const Replication::ReplicationPolicyRelationData>(Load(relation, 81));
    ASSERT_NE(assigned, nullptr);
    EXPECT_EQ(assigned->target_uuid().uuid(), kPoliciesOffice);
    ASSERT_EQ(assigned->policies_size(), 1);
    EXPECT_EQ(assigned->policies(0).policy_uuid().uuid(), policy);
    EXPECT_EQ(assigned->policies(0).policy_priority(), 1);
}

// Walks through the ways a lookup can miss: a row marked removed, an unknown uuid, and a uuid that
// exists under another type.
TEST_F(CPolicyReplicationLoadersTest, RemovedMissingAndOtherwiseTypedObjectsAreNotFound)
{
    const std::string policy = StorePolicyRecord("Firewall", "", "firewall", "{}");
    const std::string removedPolicy = StorePolicyRecord("Removed", "", "firewall", "{}");
    const std::string relation = StoreOfficeRelation(policy);
    const std::string removedRelation = StoreOfficeRelation(removedPolicy);
    // Sets the flag directly and leaves the rest of the rows as stored, so the flag alone makes
    // the objects not found. The relation is picked by its own uuid, because both relations have
    // Office as their target.
    ExecuteStatements(
        s_db->Cs(),
        {"UPDATE tbl_policies SET removed = 1 WHERE policy_uuid = " + Bytes(removedPolicy),
         "UPDATE tbl_policies_relations SET removed = 1 WHERE relation_uuid = " + Bytes(removedRelation)});
    const std::string missing = PoliciesUuid(777);
    const std::string policyMissing = "LoadPolicy: Policy does not exist";
    const std::string relationMissing = "LoadGenericPolicyRelation: Policy relation does not exist";
    // The reason depends on the loader the type selects: a relation's uuid asked for as type 80 is
    // sought among the policies and gives the policy text.
    const struct
    {
        std::string uuid;
        std::int32_t type;
        std::string reason;
    } cases[] = {
        {removedPolicy, 80, policyMissing},
        {missing, 80, policyMissing},
        {relation, 80, policyMissing},
        {removedRelation, 81, relationMissing},
        {missing, 82, relationMissing},
        // The relation exists, but under the static group type.
        {relation, 83, relationMissing},
        {relation, 85, relationMissing},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.uuid + " " + std::to_string(c.type));
        // The whole message is compared: the uuid asked for, then the loader's reason in brackets.
        EXPECT_THAT([&] { Load(c.uuid, c.type); },
                    ThrowsMessage<CReplicationNotFoundException>("Object " + c.uuid + " was not found (" +
                                                                 c.reason + ")"));
    }
    // 86 lies just past the last relation type, 85. It fails because of the type, with a different
    // message, although the uuid belongs to a stored relation.
    EXPECT_THAT([&] { Load(relation, 86); },
                ThrowsMessage<std::runtime_error>("CreatePolicyRecord: Invalid policy relation type"));
}

}  // namespace
}  // namespace Brix::Testing
