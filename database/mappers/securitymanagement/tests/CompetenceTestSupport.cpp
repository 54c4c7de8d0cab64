#include "database/mappers/securitymanagement/tests/CompetenceTestSupport.h"

#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "database/mappers/security/SecurityGroupRecord.h"
#include "database/mappers/security/SecurityRelationRecord.h"
#include "database/testing/UuidLiteral.h"
#include "database/transactions/TransactionWork.h"
#include "kernel/module/security/UserContext.h"

namespace Brix::Testing
{

namespace
{

using namespace Brix::Database::Common::DAL::OdbcOtl;
using namespace Brix::Database::Common::DAL::OdbcOtl::Server;

/// Object uuids as the text HEX() gives them.
std::string HexOf(const std::string& column)
{
    return "LOWER(HEX(" + column + "))";
}

}  // namespace

const std::string CCompetenceTest::kGroupsAndComputers = "00000000-0000-0000-7004-000000000000";
const std::string CCompetenceTest::kPermissionSets = "00000000-0000-0000-7004-000000000001";

CCompetenceTest::AccessRight CCompetenceTest::Right(const std::string& resource, std::int32_t accessType)
{
    AccessRight right;
    right.mutable_resourceuuid()->set_uuid(resource);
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

std::string CCompetenceTest::CreateDomainGroup(const std::string& name,
                                               const std::vector<std::string>& members)
{
    CTransactionWork work(DatabaseType::MySQL, s_db->Pool(), "CompetenceTest", m_changes.get(), nullptr);
    CSecurityGroupRecord group;
    group.name = name;
    group.sid = "S-1-5-21-" + name;
    group.native = false;
    group.Store(work, kAdministrator, -1);
    for (const auto& member : members)
    {
        CSecurityGroupToUserRecord membership;
        membership.firstId = group.id;
        membership.firstUuid = group.uuid;
        membership.secondId = member == kAdministrator ? kAdministratorId : kOperatorId;
        membership.secondUuid = boost::uuids::string_generator()(member);
        membership.Store(work, kAdministrator, -1);
    }
    work.Commit();
    return boost::uuids::to_string(group.uuid);
}

std::string CCompetenceTest::CreateSet(const std::string& name, const Rights& rights)
{
    Identification created;
    m_mapper->CreateCompetence(nullptr, kAdministrator, Data(name), rights, created);
    return created.uuid().uuid();
}

void CCompetenceTest::MakeOperatorSetKeeper()
{
    const std::string keeper = CreateSet("Keepers", {Right(kRootGroup, 1), Right(kPermissionSets, 2)});
    Mapper::AffectedUsers affected;
    m_mapper->GrantCompetencesToUser(nullptr, kAdministrator, false, ProtoUuid(kOperator), UuidList({keeper}),
                                     affected);
}

std::string CCompetenceTest::Digits(const std::string& uuid)
{
    std::string digits;
    for (const char c : uuid)
        if (c != '-')
            digits += c;
    return digits;
}

std::string CCompetenceTest::SetRow(const std::string& set)
{
    return Committed(
        "SELECT competence_name, COALESCE(competence_comment, ''), removed FROM tbl_competences WHERE "
        "competence_uuid = " +
        Bytes(set));
}

std::string CCompetenceTest::SetRights(const std::string& set)
{
    return Committed(
        "SELECT " + HexOf("r.object_uuid") +
        ", r.read_access, r.use_access, r.write_access FROM tbl_competence_access_rights r "
        "JOIN tbl_competences c ON c.competence_id = r.competence_id WHERE c.competence_uuid = " +
        Bytes(set) + " ORDER BY r.object_uuid");
}

std::string CCompetenceTest::Grants(const std::string& set, const std::string& group)
{
    return Committed("SELECT removed FROM tbl_competences_to_security_groups WHERE competence_uuid = " +
                     Bytes(set) + " AND group_uuid = " + Bytes(group) + " ORDER BY removed");
}

std::string CCompetenceTest::Changes(const std::string& object)
{
    return Committed("SELECT object_type, operation FROM tbl_static_object_changes WHERE object_uuid = " +
                     Bytes(object) + " ORDER BY transaction_id");
}

std::string CCompetenceTest::Count(const std::string& table)
{
    return Committed("SELECT COUNT(*) FROM " + table);
}

bool CCompetenceTest::CanRead(const std::string& user, const std::string& object) const
{
    const auto context = m_mapper->MakeUserContext(user, user, false, false);
    return context->IsAuthorized(object, 0);
}

}  // namespace Brix::Testing
