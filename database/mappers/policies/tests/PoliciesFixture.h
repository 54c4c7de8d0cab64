#pragma once
// The fixture of the policies store's tests: an installed database per test
// program, seeded with a small static group tree, its computers and two
// console users; the published access hierarchy over its working copy (its
// groups loaded by the groups store's mapper), the real change log with the
// policies mapper registered as its listener, and an audit log that records
// what the mapper writes.
//
//   All ── Office (pc1, pc2)
//       └─ Lab (pc3)
//
// The admin reads, uses and writes everything; the reader reads everything
// and may neither use nor write.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/hierarchy/HierarchyMap.h"
#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/mappers/policies/PoliciesManagementMapper.h"
#include "database/mappers/policies/PolicyRelation.h"
#include "database/mappers/staticgroups/StaticGroupsManagementMapper.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/transactions/TransactionWork.h"
#include "kernel/testing/RecordingAuditLog.h"

namespace Brix::Testing
{

/// The uuid text whose last twelve digits are the number.
std::string PoliciesUuid(int number);

inline const std::string kPoliciesAll = "00000000-0000-0000-7001-000000000001";
inline const std::string kPoliciesOffice = PoliciesUuid(3);
inline const std::string kPoliciesLab = PoliciesUuid(4);
inline const std::string kPoliciesPc1 = PoliciesUuid(101);
inline const std::string kPoliciesPc2 = PoliciesUuid(102);
inline const std::string kPoliciesPc3 = PoliciesUuid(103);
inline const std::string kPoliciesAdmin = PoliciesUuid(1);
inline const std::string kPoliciesReader = PoliciesUuid(2);
/// The guard of every seeded object's change-log row.
inline constexpr long long kPoliciesSeedGuard = 5;

// The further assignment targets of AddAssignmentTargets: the dynamic group
// Dyn under Office, the staff user group Team and its staff user alice.
inline const std::string kPoliciesDyn = PoliciesUuid(50);
inline const std::string kPoliciesTeam = PoliciesUuid(60);
inline const std::string kPoliciesAlice = PoliciesUuid(61);

class CPoliciesMapperTest : public testing::Test
{
protected:
    using Mapper = Brix::Database::Common::DAL::OdbcOtl::Server::CPoliciesManagementMapper;
    using GroupsMapper = Brix::Database::Common::DAL::OdbcOtl::Server::CStaticGroupsManagementMapper;
    using HierarchyMap = Brix::Database::Common::DAL::OdbcOtl::Server::CHierarchyMap;
    using ChangesMapper = Brix::Database::Common::DAL::OdbcOtl::Server::CStaticObjectChangesMapper;

    static void SetUpTestSuite();
    static void TearDownTestSuite();
    /// Empties the policy, group, computer, security and change-log tables,
    /// seeds the tree and makes a fresh hierarchy, change log and mappers.
    void SetUp() override;
    void TearDown() override;

    /// New mappers over a new published hierarchy, as a restarted server has
    /// them: everything they know comes from the database.
    void Restart();

    /// The rows of a query on a connection of its own (what is committed),
    /// fields joined by "|", rows by ";".
    static std::string Committed(const std::string& sql);
    /// The uuid as the binary literal of its 16 bytes.
    static std::string Bytes(const std::string& uuid);

    // --- Assignment targets and their policies -----------------------------
    /// Seeds kPoliciesDyn, kPoliciesTeam and kPoliciesAlice with change-log
    /// rows, places the staff objects in All, lets the admin read, use and
    /// write staff objects, and restarts.
    void AddAssignmentTargets();
    /// Stores one policy per name, each placed in All so that the admin may
    /// use it and the reader read it, and restarts; answers their uuid texts.
    std::vector<std::string> AddPolicies(const std::vector<std::string>& names);
    /// Drops the policy's placement and restarts: nobody may use it then.
    void UnplacePolicy(const std::string& policy);
    /// The policy's stored target hash in upper-case hex, "NULL" for none.
    static std::string StoredTargetHash(const std::string& policy);
    /// SHA-256 over the sorted distinct 16-byte uuids, in upper-case hex,
    /// computed apart from the store's own hashing.
    static std::string ExpectedTargetHash(const std::vector<std::string>& targets);
    /// Runs the body in a work of its own and commits it.
    void InWork(const std::function<void(Brix::Database::Common::DAL::OdbcOtl::CTransactionWork&)>& body);

    // --- Transport policies -------------------------------------------------
    /// Seeds the built-in administrator, in whose name transport policies are
    /// stored and assigned, as a member of the admins, and restarts.
    void AddBuiltInAdministrator();

    // --- Import, export and replication -----------------------------------
    /// Stores a new ordinary policy through its record in a committed work
    /// of its own, as the admin; answers its uuid text.
    std::string StorePolicyRecord(const std::string& name, const std::string& description,
                                  const std::string& product, const std::string& data);
    /// Places the stored policies in the root group, where the seeded rights
    /// reach them, and restarts the mappers over the new access list.
    void PlacePoliciesInRoot(const std::vector<std::string>& policies);

    // --- Relations written through their records ----------------------------
    using Relation = Brix::Database::Common::DAL::OdbcOtl::Server::CPolicyRelationBase;
    using Work = Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;
    /// Committed live rows of tbl_policies: policy id n has uuid PoliciesUuid(n).
    static void AddPolicyRows(const std::vector<int>& policyIds);
    /// Appends the assignment of policy id n (uuid PoliciesUuid(n)) at the
    /// priority; its assignment uuid is PoliciesUuid(assignmentBase + n).
    static void AddAssignment(Relation& relation, std::int32_t policyId, std::int32_t priority,
                              std::int32_t assignmentBase = 1000);
    /// A new relation of the type for the target, holding the policies in
    /// list order from priority 1 (assignment uuid PoliciesUuid(1000 + id)),
    /// stored in the work by the admin.
    static std::shared_ptr<Relation> StoreRelation(Work& work, int relationType, const std::string& target,
                                                   const std::vector<int>& policyIds);
    /// A new work on the test database with the fixture's change log.
    std::unique_ptr<Work> NewWork(const std::string& name = "CPoliciesMapperTest");

    // --- Policies created through the mapper -------------------------------
    /// Places a policy the mapper created in All, as the policies module
    /// does, and restarts: the admin may then read, use and write it, the
    /// reader read it.
    void PlacePolicy(const std::string& policy);

    static CPooledScratchDatabase* s_db;
    std::unique_ptr<ChangesMapper> m_changes;
    std::shared_ptr<HierarchyMap> m_hierarchy;
    std::shared_ptr<GroupsMapper> m_groups;
    std::shared_ptr<Mapper> m_mapper;
    CRecordingAuditLog m_audit;
};

}  // namespace Brix::Testing
