// Reads answered from the published hierarchy, without a transaction.

#include <boost/uuid/uuid_io.hpp>

#include "database/mappers/staticgroups/StaticGroupsManagementMapper.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/SecurityException.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

/// Refuses the read unless the user may read the object.
void AuthorizeRead(CHierarchyMap& hierarchy, const std::string& user, const std::string& object)
{
    // The three flags passed here must match those given to RefusalText, so that the message
    // describes the right that was checked.
    if (!hierarchy.IsUserAuthorized(user, object, true, false, false))
        throw Brix::Common::Security::CSecurityException(
            CHierarchyMap::RefusalText("AuthorizeUser: ", user, object, true, false, false));
}

}  // namespace

// This and the next three lookups take no user and make no authorization check, unlike GetComputer
// and GetStaticGroup.
std::string CStaticGroupsManagementMapper::GetComputerName(const std::string& computer)
{
    return m_hierarchy->GetComputerName(computer);
}

bool CStaticGroupsManagementMapper::ComputerExists(const std::string& computer)
{
    return m_hierarchy->ComputerExists(computer);
}

void CStaticGroupsManagementMapper::ComputersExist(const std::set<std::string>& computers,
                                                   std::set<std::string>& existing)
{
    // The hierarchy reports the names it does not have, so the result is the input without those:
    // for A, B, C with B missing, A and C are added. Names already in the caller's set stay there.
    std::set<std::string> missing;
    m_hierarchy->ComputersExist(computers, missing);
    for (const auto& computer : computers)
        if (missing.count(computer) == 0)
            existing.insert(computer);
}

std::string CStaticGroupsManagementMapper::GetComputerParentGroup(const std::string& computer)
{
    return m_hierarchy->GetComputerParentGroup(computer);
}

void CStaticGroupsManagementMapper::GetComputer(const std::string& user, const Uuid& computer,
                                                StaticObjectIdentification& identification,
                                                StaticObjectData& data, ComputerData& computerData,
                                                ComputerRelations& relations)
{
    // The check comes before the lookup, so a refused user gets the security exception and never
    // reaches the not-found answer below.
    AuthorizeRead(*m_hierarchy, user, computer.uuid());
    const auto record = m_hierarchy->GetComputer(computer.uuid());
    if (!record)
        throw Brix::Common::Module::CLocalizedException("GetComputer: Specified computer was not found",
                                                        kComputerNotFound);
    // The outputs are filled only once the record is known to exist; on either exception they are
    // left as the caller passed them.
    record->WriteUuidTo(identification);
    data.set_name(record->computer_name);
    data.set_description(record->computer_comment);
    computerData.set_is_muted(record->muted != 0);
    relations.mutable_parentgroup()->set_uuid(boost::uuids::to_string(record->parent_uuid));
}

void CStaticGroupsManagementMapper::GetStaticGroup(const std::string& user, const Uuid& group,
                                                   StaticObjectIdentification& identification,
                                                   StaticObjectData& data, StaticGroupRelations& relations)
{
    AuthorizeRead(*m_hierarchy, user, group.uuid());
    // The lookup by uuid finds groups of both kinds, hence the test of the object type below.
    const auto record = m_hierarchy->GetGroupByUuidText(group.uuid());
    // A dynamic group is reported as not found, the same as an unknown uuid, because this call
    // answers for static groups only.
    if (!record || CHierarchyMap::IsDynamic(record->objectType))
        throw Brix::Common::Module::CLocalizedException("GetStaticGroup: Specified group was not found",
                                                        kStaticGroupNotFound);
    record->WriteUuidTo(identification);
    data.set_name(record->group_name);
    data.set_description(record->group_comment);
    // A group with a nil parent uuid has no parent to report; the relation then stays unset
    // instead of carrying a uuid of zeros.
    if (!record->parent_uuid.is_nil())
        relations.mutable_parentgroup()->set_uuid(boost::uuids::to_string(record->parent_uuid));
}

// Passes the limit on to the hierarchy; nothing is written to the database here.
void CStaticGroupsManagementMapper::SetMaxComputers(std::int32_t limit)
{
    m_hierarchy->SetComputerLimit(limit);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
