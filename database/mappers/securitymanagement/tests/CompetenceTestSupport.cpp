/*
 * Seeds two extra permission sets and, on request, domain groups by plain SQL, then reads
 * committed rows back as short texts for the tests to compare. The helpers in the unnamed
 * namespace only build statement texts, except ExecuteAll, which runs them on the scratch
 * database. SetUp and SeedDomainGroup end with InitializeAcl, because rows written behind the
 * mapper's back count in access checks only after a rebuild. MakeOperatorSetKeeper goes through
 * the mapper instead, and CanRead asks it for the resulting rights.
 */
#include "database/mappers/securitymanagement/tests/CompetenceTestSupport.h"

#include <boost/uuid/uuid_io.hpp>

#include "database/testing/ScratchDatabase.h"
#include "database/testing/UuidLiteral.h"
#include "kernel/module/security/UserContext.h"

namespace Brix::Testing
{

namespace
{

// Each number is both the row id and the input of SecurityUuid, so it must not collide with
// another seeded object. 99 has to stay free too, since tests use SecurityUuid(99) as a missing
// set.
constexpr int kLabSetNumber = 33;
constexpr int kKeeperSetNumber = 34;
constexpr int kPermissionSetType = 23;
constexpr int kSecurityGroupType = 21;
constexpr int kMembershipType = 22;

using Statements = std::vector<std::string>;

/// The object id row and the change-log row of a seeded object, with the
/// seed guard.
Statements ObjectRows(const std::string& uuid, int id, int objectType)
{
    // The operation column is left out, and LastChange shows a NULL there as "seeded". The
    // transaction_id is the version guard that CommittedGuard reads.
    return {
        "INSERT INTO tbl_static_object_ids (object_id, object_uuid) VALUES (" + std::to_string(id) + ", " +
            UuidLiteral(uuid) + ")",
        "INSERT INTO tbl_static_object_changes (object_uuid, transaction_id, object_version, object_type) "
        "VALUES (" +
            UuidLiteral(uuid) + ", " + std::to_string(kSeedGuard) + ", 1, " + std::to_string(objectType) +
            ")"};
}

// The subtype is -1 for permission sets and 0 for mapped domain groups.
std::string PlacementRow(const std::string& uuid, int id, int objectType, int subtype)
{
    return "INSERT INTO tbl_objects_placement (object_id, object_uuid, object_type, object_subtype, "
           "group_id, "
           "group_uuid) VALUES (" +
           std::to_string(id) + ", " + UuidLiteral(uuid) + ", " + std::to_string(objectType) + ", " +
           std::to_string(subtype) + ", " + std::to_string(kRootGroupId) + ", " + UuidLiteral(kRootGroup) +
           ")";
}

/// A permission set placed in All with one group it applies to and one
/// access type with its flags.
Statements SetRows(int number, const std::string& name, const std::string& group,
                   const std::string& accessType, const std::string& flags)
{
    const std::string uuid = SecurityUuid(number);
    const std::string id = std::to_string(number);
    Statements rows = ObjectRows(uuid, number, kPermissionSetType);
    // The name goes between the quotes as it is, so it must not contain a quote itself.
    rows.push_back("INSERT INTO tbl_competences (competence_id, competence_uuid, competence_name) VALUES (" +
                   id + ", " + UuidLiteral(uuid) + ", '" + name + "')");
    // The group's row has all flags at 0 and only says where the set applies; the access type's
    // row carries the rights, in the order read, use, write. For the Lab set, SetRights therefore
    // gives kLab with 0|0|0 and kGroupsAndComputers with 1|0|0.
    rows.push_back(
        "INSERT INTO tbl_competence_access_rights (competence_id, object_uuid, read_access, use_access, "
        "write_access) VALUES (" +
        id + ", " + UuidLiteral(group) + ", 0, 0, 0), (" + id + ", " + UuidLiteral(accessType) + ", " +
        flags + ")");
    rows.push_back(PlacementRow(uuid, number, kPermissionSetType, -1));
    return rows;
}

void ExecuteAll(const std::string& connectionString, const Statements& statements)
{
    for (const auto& statement : statements)
        ExecuteOn(connectionString, statement);
}

}  // namespace

// Built from the same numbers that SetUp passes to SetRows, so these texts match the seeded rows.
const std::string CCompetenceTest::kLabSet = SecurityUuid(kLabSetNumber);
const std::string CCompetenceTest::kKeeperSet = SecurityUuid(kKeeperSetNumber);
const std::string CCompetenceTest::kGroupsAndComputers = "00000000-0000-0000-7004-000000000000";
const std::string CCompetenceTest::kPermissionSets = "00000000-0000-0000-7004-000000000001";

void CCompetenceTest::SetUp()
{
    CSecurityMapperTest::SetUp();
    ExecuteAll(s_db->Cs(), SetRows(kLabSetNumber, "Lab", kLab, kGroupsAndComputers, "1, 0, 0"));
    ExecuteAll(s_db->Cs(), SetRows(kKeeperSetNumber, "Keeper", kRootGroup, kPermissionSets, "1, 1, 1"));
    // One rebuild after both sets is enough, as it takes in everything placed so far.
    m_mapper->InitializeAcl();
}

CCompetenceTest::AccessRight CCompetenceTest::Right(const std::string& resource, std::int32_t accessType)
{
    AccessRight right;
    right.mutable_resourceuuid()->set_uuid(resource);
    // The tests send 1 for read, 2 for write and 5 for use. The cast itself checks no range.
    right.set_accesstype(static_cast<Brix::Common::DataDefinition::Security::AccessType>(accessType));
    return right;
}

CCompetenceTest::Uuids CCompetenceTest::UuidList(const std::vector<std::string>& texts)
{
    Uuids uuids;
    for (const auto& text : texts)
        uuids.push_back(ProtoUuid(text));
    return uuids;
}

std::string CCompetenceTest::SeedDomainGroup(int number, const std::string& name,
                                             const std::vector<std::string>& members)
{
    const std::string uuid = SecurityUuid(number);
    const std::string id = std::to_string(number);
    Statements rows = ObjectRows(uuid, number, kSecurityGroupType);
    rows.push_back(
        "INSERT INTO tbl_security_groups (group_id, group_uuid, group_name, group_sid, native) VALUES (" +
        id + ", " + UuidLiteral(uuid) + ", '" + name + "', 'S-1-5-21-" + id + "', 0)");
    rows.push_back(PlacementRow(uuid, number, kSecurityGroupType, 0));
    for (std::size_t i = 0; i < members.size(); ++i)
    {
        // Group 40 with two members gets the relations 4000 and 4001. More than 100 members would
        // run into the numbers of group 41.
        const int relationNumber = number * 100 + static_cast<int>(i);
        const std::string relation = SecurityUuid(relationNumber);
        // Members can only be the administrator or the operator: any other uuid would be stored
        // with the operator's id.
        const int memberId = members[i] == kAdministrator ? kAdministratorId : kOperatorId;
        // A membership has its own id and change-log rows, but no placement row.
        const Statements relationRows = ObjectRows(relation, relationNumber, kMembershipType);
        rows.insert(rows.end(), relationRows.begin(), relationRows.end());
        rows.push_back(
            "INSERT INTO tbl_security_groups_to_users (relation_uuid, group_id, group_uuid, user_id, "
            "user_uuid) VALUES (" +
            UuidLiteral(relation) + ", " + id + ", " + UuidLiteral(uuid) + ", " + std::to_string(memberId) +
            ", " + UuidLiteral(members[i]) + ")");
    }
    ExecuteAll(s_db->Cs(), rows);
    m_mapper->InitializeAcl();
    return uuid;
}

void CCompetenceTest::MakeOperatorSetKeeper()
{
    // The grant is made in the administrator's name without an audit log, and the affected users
    // are dropped. No rebuild follows, because the tests count on a grant made through the mapper
    // working at once.
    Mapper::AffectedUsers affected;
    m_mapper->GrantCompetencesToUser(nullptr, kAdministrator, false, ProtoUuid(kOperator),
                                     UuidList({kKeeperSet}), affected);
}

// Letters keep their case, so the uuid must already be lower-case to match the LOWER(HEX()) text
// of SetRights.
std::string CCompetenceTest::Digits(const std::string& uuid)
{
    std::string digits;
    for (const char c : uuid)
        if (c != '-')
            digits += c;
    return digits;
}

// Removed sets are not filtered out: a removed one reads "Operator||1".
std::string CCompetenceTest::SetRow(const std::string& set)
{
    return Committed(
        "SELECT competence_name, COALESCE(competence_comment, ''), removed FROM tbl_competences "
        "WHERE competence_uuid = " +
        Bytes(set));
}

std::string CCompetenceTest::SetRights(const std::string& set)
{
    // Access rows hold the set's id, so the join is needed to find them by uuid. The fixed order
    // keeps the text stable, and a set without rights gives the empty text.
    return Committed(
        "SELECT LOWER(HEX(r.object_uuid)), r.read_access, r.use_access, r.write_access FROM "
        "tbl_competence_access_rights r JOIN tbl_competences c ON c.competence_id = r.competence_id "
        "WHERE c.competence_uuid = " +
        Bytes(set) + " ORDER BY r.object_uuid");
}

std::string CCompetenceTest::Grants(const std::string& set, const std::string& group)
{
    return Committed("SELECT removed FROM tbl_competences_to_security_groups WHERE competence_uuid = " +
                     Bytes(set) + " AND group_uuid = " + Bytes(group) + " ORDER BY removed");
}

std::string CCompetenceTest::LastChange(const std::string& object)
{
    return Committed(
        "SELECT object_type, COALESCE(operation, 'seeded') FROM tbl_static_object_changes WHERE "
        "object_uuid = " +
        Bytes(object));
}

std::int64_t CCompetenceTest::CommittedGuard(const std::string& object)
{
    // An object without a change row gives an empty text, on which stoll throws.
    return std::stoll(Committed("SELECT transaction_id FROM tbl_static_object_changes WHERE object_uuid = " +
                                Bytes(object)));
}

std::string CCompetenceTest::Count(const std::string& table)
{
    // Rows marked as removed are counted as well.
    return Committed("SELECT COUNT(*) FROM " + table);
}

bool CCompetenceTest::CanRead(const std::string& user, const std::string& object) const
{
    const auto context = m_mapper->MakeUserContext(user, user, false, false);
    // Here 0 asks for read, unlike the access type in Right, where the tests send 1. The context
    // is made anew on each call, so checks before and after a change can differ.
    return context->IsAuthorized(object, 0);
}

}  // namespace Brix::Testing
