/*
 * Prepares the database and the object graph that the policy tests run on. The scratch database
 * lives as long as the suite, while each test empties its tables, seeds them again and lets
 * Restart build the hierarchy, change log and mappers from the rows. Helpers that alter
 * placements, users or targets by plain SQL end in Restart, because the loaded objects are not
 * told of such rows. Helpers that store records go through a transaction work tied to the
 * fixture's change log. Assertions read over a separate connection and so see committed rows only.
 */
#include "database/mappers/policies/tests/PoliciesFixture.h"

#include <openssl/sha.h>

#include <boost/uuid/uuid_io.hpp>
#include <cstdio>
#include <set>
#include <tuple>
#include <vector>

#include "database/hierarchy/testing/AccessSeed.h"
#include "database/hierarchy/testing/HierarchyLoaders.h"
#include "database/mappers/policies/PolicyRecord.h"
#include "database/testing/InstalledTemplate.h"
#include "database/testing/ResultRows.h"
#include "database/testing/Statements.h"
#include "database/testing/UuidLiteral.h"
#include "database/transactions/TransactionRetry.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Testing
{

namespace
{

using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;

const std::string kGroupAccessType = "00000000-0000-0000-7004-000000000000";
// The access type of policies as a whole: a creation without the write right is refused with this
// uuid, as there is no policy yet to name.
const std::string kPoliciesAccessType = "00000000-0000-0000-7004-000000000022";
// AddAssignmentTargets writes this number as a competence_id to give the admin one more right, so
// it has to agree with the seeded set.
constexpr std::int32_t kAdminSet = 20;
constexpr std::int32_t kReaderSet = 21;

CAccessSeed Seed()
{
    CAccessSeed seed;
    // The number behind the parent uuid is that parent's id: 1 for All here, and 3 for Office or 4
    // for Lab with the computers below. Both forms of the parent have to agree, and SetUp repeats
    // the same ids.
    seed.staticGroups = {{1, UuidFromText(kPoliciesAll), {}, 0, "All"},
                         {3, UuidFromText(kPoliciesOffice), UuidFromText(kPoliciesAll), 1, "Office"},
                         {4, UuidFromText(kPoliciesLab), UuidFromText(kPoliciesAll), 1, "Lab"}};
    seed.AddPlacedComputer({101, UuidFromText(kPoliciesPc1), UuidFromText(kPoliciesOffice), 3, "pc1"});
    seed.AddPlacedComputer({102, UuidFromText(kPoliciesPc2), UuidFromText(kPoliciesOffice), 3, "pc2"});
    seed.AddPlacedComputer({103, UuidFromText(kPoliciesPc3), UuidFromText(kPoliciesLab), 4, "pc3"});
    // Group 10 with uuid number 9010 is the admin's security group. AddBuiltInAdministrator
    // repeats both values to join it, so they change together.
    seed.AddConsoleUser({1, UuidFromText(kPoliciesAdmin), "admin", {}}, 10, UuidFromText(PoliciesUuid(9010)),
                        kAdminSet, UuidFromText(PoliciesUuid(9020)));
    seed.AddConsoleUser({2, UuidFromText(kPoliciesReader), "reader", {}}, 11,
                        UuidFromText(PoliciesUuid(9011)), kReaderSet, UuidFromText(PoliciesUuid(9021)));
    const std::vector<boost::uuids::uuid> accessTypes{UuidFromText(kGroupAccessType),
                                                      UuidFromText(kPoliciesAccessType)};
    // Both sets are granted on the root group, so the rights reach the whole tree and the policies
    // placed in All. The reader gets only the first of the three flags, the read right.
    seed.AddPermissionSetAccess(kAdminSet, UuidFromText(kPoliciesAll), accessTypes, true, true, true);
    seed.AddPermissionSetAccess(kReaderSet, UuidFromText(kPoliciesAll), accessTypes, true, false, false);
    return seed;
}

}  // namespace

// The number is padded with zeros to twelve digits: 700 gives
// "00000000-0000-0000-0c0c-000000000700". A negative number would put a minus sign into the text
// and is no valid argument. The 36 characters and the terminator fit the buffer.
std::string PoliciesUuid(int number)
{
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-0000-0c0c-%012d", number);
    return text;
}

// One pointer is shared by all classes derived from the fixture. It is valid only between
// SetUpTestSuite and TearDownTestSuite, which create and delete the database.
CPooledScratchDatabase* CPoliciesMapperTest::s_db = nullptr;

void CPoliciesMapperTest::SetUpTestSuite()
{
    PoolOptions options = CPooledScratchDatabase::SmallPool();
    options.maximum = 4;
    s_db = new CPooledScratchDatabase("brixpolicies", options);
    InstallFromTemplate(s_db->Cs());
}

void CPoliciesMapperTest::TearDownTestSuite()
{
    delete s_db;
    s_db = nullptr;
}

void CPoliciesMapperTest::SetUp()
{
    // The deletions come first in the list, so the seed rows pushed after them meet no leftovers
    // of an earlier test. The staff tables are not among them; AddAssignmentTargets empties those
    // itself.
    std::vector<std::string> statements;
    for (const char* table :
         {"tbl_policies", "tbl_policies_relations", "tbl_policies_associations", "tbl_exclusions",
          "tbl_static_groups", "tbl_dynamic_groups", "tbl_computers", "tbl_security_users",
          "tbl_security_groups", "tbl_security_groups_to_users", "tbl_competences",
          "tbl_competence_access_rights", "tbl_competences_to_security_groups", "tbl_objects_placement",
          "tbl_objects_acl", "tbl_static_object_changes", "tbl_static_object_ids", "tbl_audit_event_details"})
        statements.push_back(std::string("DELETE FROM ") + table);
    // The ids must be those given to the same uuids in Seed, since the change-log rows and the
    // object rows describe the same objects. The number 10 is the object type of these groups, 11
    // that of the computers below.
    for (const auto& [uuid, id] :
         std::vector<std::pair<std::string, int>>{{kPoliciesAll, 1}, {kPoliciesOffice, 3}, {kPoliciesLab, 4}})
        AddStaticObjectRows(statements, uuid, id, 10, kPoliciesSeedGuard);
    for (const auto& [uuid, id] : std::vector<std::pair<std::string, int>>{
             {kPoliciesPc1, 101}, {kPoliciesPc2, 102}, {kPoliciesPc3, 103}})
        AddStaticObjectRows(statements, uuid, id, 11, kPoliciesSeedGuard);
    ExecuteStatements(s_db->Cs(), statements);

    Seed().Write(s_db->Cs());

    // Retried transactions then go on at once instead of slowing the test. The setting outlives
    // the fixture object, so TearDown takes it back.
    Brix::Database::Common::DAL::OdbcOtl::SetTransactionRetryWait([] {});
    Restart();
    m_audit.entries.clear();
}

void CPoliciesMapperTest::TearDown()
{
    Brix::Database::Common::DAL::OdbcOtl::SetTransactionRetryWait(nullptr);
}

void CPoliciesMapperTest::Restart()
{
    // Both mappers were handed raw pointers to the hierarchy and the change log, so the fixture
    // lets go of them before it replaces either object.
    m_mapper.reset();
    m_groups.reset();
    // The test loaders supply the console users; the groups mapper replaces
    // the group and template loaders with its own.
    m_hierarchy = NewLoadedHierarchy("policies-test", s_db->Pool(), DatabaseType::MySQL);
    // Created before the mappers, which take its address. Works opened on the previous change log
    // must be finished by now, because this assignment destroys it.
    m_changes = std::make_unique<ChangesMapper>();
    m_groups =
        std::make_shared<GroupsMapper>(DatabaseType::MySQL, s_db->Pool(), m_hierarchy.get(), m_changes.get());
    m_mapper = std::make_shared<Mapper>(DatabaseType::MySQL, s_db->Pool(), m_hierarchy, m_hierarchy.get(),
                                        m_changes.get());
    // Each restart makes a new change log without listeners, so the new mapper has to be
    // registered again to hear of committed changes.
    m_changes->AddListener(m_mapper);
    // Rights are set up last, over the finished hierarchy and from the rows as they stand now.
    // This is why a new placement or membership counts only after a restart.
    InitializeAcl(*m_hierarchy, s_db->Pool(), DatabaseType::MySQL);
    AddAclUsers(*m_hierarchy, s_db->Pool(), DatabaseType::MySQL, {kPoliciesAdmin, kPoliciesReader});
}

// --- Import, export and replication ---------------------------------------

std::string CPoliciesMapperTest::StorePolicyRecord(const std::string& name, const std::string& description,
                                                   const std::string& product, const std::string& data)
{
    using Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;
    using Brix::Database::Common::DAL::OdbcOtl::Server::CPolicyRecord;
    CPolicyRecord::PolicyData policyData;
    policyData.set_product(product);
    policyData.set_data(data);
    // The policy is stored but not placed, so the seeded rights do not reach it until
    // PlacePoliciesInRoot is called with the returned uuid.
    CPolicyRecord record(name, description, policyData, -1);
    InWork([&](CTransactionWork& work) { record.Store(work, kPoliciesAdmin, -1); });
    return boost::uuids::to_string(record.uuid);
}

void CPoliciesMapperTest::PlacePoliciesInRoot(const std::vector<std::string>& policies)
{
    // The id is selected from the policy's own row, so a uuid without a row inserts nothing and
    // raises no error. All placements share one restart, which is cheaper than calling PlacePolicy
    // for each policy.
    std::vector<std::string> statements;
    for (const std::string& policy : policies)
        statements.push_back(
            "INSERT INTO tbl_objects_placement (object_id, object_uuid, object_type, object_subtype, "
            "group_id, "
            "group_uuid) SELECT policy_id, policy_uuid, 80, -1, 1, " +
            Bytes(kPoliciesAll) + " FROM tbl_policies WHERE policy_uuid = " + Bytes(policy));
    ExecuteStatements(s_db->Cs(), statements);
    Restart();
}

std::string CPoliciesMapperTest::Committed(const std::string& sql)
{
    return CommittedRowsText(s_db->Cs(), sql);
}

std::string CPoliciesMapperTest::Bytes(const std::string& uuid)
{
    return UuidLiteral(uuid);
}

// --- Assignment targets and their policies ---------------------------------

void CPoliciesMapperTest::AddAssignmentTargets()
{
    const std::string staffAccessType = "00000000-0000-0000-7004-000000000039";
    // SetUp leaves the staff tables alone, so they are emptied here and a second test can insert
    // the same ids. Ids and uuids of the parents are written side by side and must match: Dyn
    // hangs under Office with 3, alice under Team with 60.
    std::vector<std::string> statements{
        "DELETE FROM tbl_staff_user",
        "DELETE FROM tbl_staff_group",
        "INSERT INTO tbl_dynamic_groups (group_id, group_uuid, parent_id, parent_uuid, group_order, "
        "group_name, group_comment, template_id, template_uuid, removed) VALUES (50, " +
            Bytes(kPoliciesDyn) + ", 3, " + Bytes(kPoliciesOffice) + ", 0, 'Dyn', '', 0, " +
            Bytes(PoliciesUuid(51)) + ", 0)",
        "INSERT INTO tbl_staff_group (staff_group_id, staff_group_uuid, parent_staff_group_id, "
        "parent_staff_group_uuid, removed, name, description) VALUES (60, " +
            Bytes(kPoliciesTeam) + ", 0, " + Bytes("00000000-0000-0000-7021-000000000000") +
            ", 0, 'Team', '')",
        "INSERT INTO tbl_staff_user (staff_user_id, staff_user_uuid, parent_staff_group_id, "
        "parent_staff_group_uuid, removed, name, description, sid, data) VALUES (61, " +
            Bytes(kPoliciesAlice) + ", 60, " + Bytes(kPoliciesTeam) + ", 0, 'alice', '', '', '')",
        "INSERT INTO tbl_competence_access_rights (competence_id, object_uuid, read_access, use_access, "
        "write_access) VALUES (" +
            std::to_string(kAdminSet) + ", " + Bytes(staffAccessType) + ", 1, 1, 1)"};
    // Only the staff objects get a placement, both in group 1, which is All. The types 111 and 110
    // return in the change-log rows below and must be the same there.
    for (const auto& [uuid, id, type] :
         std::vector<std::tuple<std::string, int, int>>{{kPoliciesTeam, 60, 111}, {kPoliciesAlice, 61, 110}})
        statements.push_back(
            "INSERT INTO tbl_objects_placement (object_id, object_uuid, object_type, object_subtype, "
            "group_id, "
            "group_uuid) VALUES (" +
            std::to_string(id) + ", " + Bytes(uuid) + ", " + std::to_string(type) + ", -1, 1, " +
            Bytes(kPoliciesAll) + ")");
    AddStaticObjectRows(statements, kPoliciesDyn, 50, 70, kPoliciesSeedGuard);
    AddStaticObjectRows(statements, kPoliciesTeam, 60, 111, kPoliciesSeedGuard);
    AddStaticObjectRows(statements, kPoliciesAlice, 61, 110, kPoliciesSeedGuard);
    ExecuteStatements(s_db->Cs(), statements);
    Restart();
}

std::vector<std::string> CPoliciesMapperTest::AddPolicies(const std::vector<std::string>& names)
{
    using Brix::Database::Common::DAL::OdbcOtl::Server::CPolicyRecord;
    std::vector<std::string> uuids;
    // All policies are stored in one transaction, so a failure leaves none of them behind. The
    // uuids are collected in the order of the names, and callers index the result by it.
    InWork(
        [&](auto& work)
        {
            for (const auto& name : names)
            {
                CPolicyRecord policy(name, "", CPolicyRecord::PolicyData(), -1);
                policy.policyData.set_product("product");
                policy.Store(work, kPoliciesAdmin, -1);
                uuids.push_back(boost::uuids::to_string(policy.uuid));
            }
        });
    PlacePoliciesInRoot(uuids);
    return uuids;
}

void CPoliciesMapperTest::UnplacePolicy(const std::string& policy)
{
    // Only the placement goes; the policy row stays, so a test can tell a lacking right from a
    // removed policy.
    ExecuteStatements(s_db->Cs(), {"DELETE FROM tbl_objects_placement WHERE object_uuid = " + Bytes(policy)});
    Restart();
}

std::string CPoliciesMapperTest::StoredTargetHash(const std::string& policy)
{
    // A null hash becomes the text "NULL", the same text ExpectedTargetHash gives for no targets,
    // so the two can be compared directly. A policy without a row gives neither a hash nor "NULL".
    return Committed("SELECT COALESCE(HEX(target_hash), 'NULL') FROM tbl_policies WHERE policy_uuid = " +
                     Bytes(policy));
}

std::string CPoliciesMapperTest::ExpectedTargetHash(const std::vector<std::string>& targets)
{
    // The set drops duplicates and fixes the order, so the hash depends only on which targets
    // there are. The targets 4, 3 and 4 leave the 16 bytes of 3 followed by those of 4, so 32
    // bytes are hashed.
    std::set<std::string> sorted;  // std::string compares its bytes as unsigned characters
    for (const auto& target : targets)
    {
        const auto uuid = UuidFromText(target);
        sorted.emplace(uuid.begin(), uuid.end());
    }
    // No targets means no hash at all, not the hash of empty input.
    if (sorted.empty())
        return "NULL";
    std::string bytes;
    for (const auto& uuid : sorted)
        bytes += uuid;
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    return HexText(std::string(reinterpret_cast<const char*>(digest), sizeof digest));
}

void CPoliciesMapperTest::InWork(
    const std::function<void(Brix::Database::Common::DAL::OdbcOtl::CTransactionWork&)>& body)
{
    Brix::Database::Common::DAL::OdbcOtl::CTransactionWork work(DatabaseType::MySQL, s_db->Pool(), "test",
                                                                m_changes.get(), nullptr);
    // If the body throws, the commit is never reached and the exception goes on to the test.
    body(work);
    work.Commit();
}

// --- Transport policies ------------------------------------------------------

void CPoliciesMapperTest::AddBuiltInAdministrator()
{
    // The user takes id 3 because the seed uses 1 and 2. Its rights come solely from the
    // membership in the admin's group, 10 with uuid number 9010.
    const std::string root = "00000000-0000-0000-7002-000000000002";
    ExecuteStatements(
        s_db->Cs(),
        {"INSERT INTO tbl_security_users (user_id, user_uuid, user_login, home_group_uuid) VALUES (3, " +
             Bytes(root) + ", 'root', NULL)",
         "INSERT INTO tbl_security_groups_to_users (relation_uuid, group_id, group_uuid, user_id, user_uuid) "
         "VALUES (" +
             Bytes(PoliciesUuid(9030)) + ", 10, " + Bytes(PoliciesUuid(9010)) + ", 3, " + Bytes(root) + ")"});
    Restart();
}

// --- Relations written through their records --------------------------------

void CPoliciesMapperTest::AddPolicyRows(const std::vector<int>& policyIds)
{
    // The rows are written straight to the table, with no change-log rows and no restart, so the
    // loaded mappers are not told of them. They serve relations that refer to a policy by id and
    // uuid.
    std::vector<std::string> statements;
    for (const int id : policyIds)
        statements.push_back("INSERT INTO tbl_policies (policy_id, policy_uuid, policy_name) VALUES (" +
                             std::to_string(id) + ", " + Bytes(PoliciesUuid(id)) + ", 'policy " +
                             std::to_string(id) + "')");
    ExecuteStatements(s_db->Cs(), statements);
}

std::shared_ptr<CPoliciesMapperTest::Relation> CPoliciesMapperTest::StoreRelation(
    Work& work, int relationType, const std::string& target, const std::vector<int>& policyIds)
{
    // The relation type decides which record class is made. The list {7, 5} puts policy 7 at
    // priority 1 and policy 5 at 2. Nothing is committed here: the caller owns the work and
    // decides its end.
    auto relation = Mapper::CreatePolicyRecord(relationType);
    relation->parentUuid = UuidFromText(target);
    std::int32_t priority = 1;
    for (const int policyId : policyIds)
        AddAssignment(*relation, policyId, priority++);
    relation->Store(work, kPoliciesAdmin, -1);
    return relation;
}

// With the default base, policy 7 gets the assignment uuid PoliciesUuid(1007). The target plays no
// part in it, so a policy assigned to two targets needs two bases if its assignments are to have
// different uuids. Order and duplicate priorities are not checked.
void CPoliciesMapperTest::AddAssignment(Relation& relation, std::int32_t policyId, std::int32_t priority,
                                        std::int32_t assignmentBase)
{
    auto assignment = std::make_shared<Relation::CAssociatedPolicy>();
    assignment->policyId = policyId;
    assignment->policyUuid = UuidFromText(PoliciesUuid(policyId));
    assignment->priority = priority;
    assignment->assignmentUuid = UuidFromText(PoliciesUuid(assignmentBase + policyId));
    relation.assignments.push_back(assignment);
}

std::unique_ptr<CPoliciesMapperTest::Work> CPoliciesMapperTest::NewWork(const std::string& name)
{
    // The caller must commit the work itself, unlike with InWork. It is given the address of the
    // current change log, so it has to be finished before the next Restart.
    return std::make_unique<Work>(DatabaseType::MySQL, s_db->Pool(), name, m_changes.get(), nullptr);
}

// --- Policies created through the mapper -----------------------------------

void CPoliciesMapperTest::PlacePolicy(const std::string& policy)
{
    // The id comes from the static object ids, so the policy must have been registered there, as
    // creation through the mapper does. For an unknown uuid the id would be empty and the insert
    // below would be malformed SQL.
    const std::string id =
        Committed("SELECT object_id FROM tbl_static_object_ids WHERE object_uuid = " + Bytes(policy));
    ExecuteStatements(s_db->Cs(), {"INSERT INTO tbl_objects_placement (object_id, object_uuid, object_type, "
                                   "object_subtype, group_id, group_uuid) VALUES (" +
                                   id + ", " + Bytes(policy) + ", 80, -1, 1, " + Bytes(kPoliciesAll) + ")"});
    Restart();
}

}  // namespace Brix::Testing
