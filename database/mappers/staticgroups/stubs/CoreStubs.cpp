// Placeholders of the core operations that are not built yet; each throws
// std::logic_error naming itself.

#include <stdexcept>

#include "database/mappers/staticgroups/StaticGroupsManagementMapper.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{
// Takes the bare method name and adds the class prefix itself, so callers must not pass a
// qualified name. The [[noreturn]] mark matters here: methods below that return a string, a bool
// or replication data end in this call without a return statement. If it could return, control
// would run off their end, which is undefined behaviour.
[[noreturn]] void NotBuilt(const char* operation)
{
    throw std::logic_error(std::string("CStaticGroupsManagementMapper::") + operation + " is not built yet");
}
}  // namespace

// The paths are not read and the output vector is not cleared, so entries from an earlier call
// would still be in it after the exception.
void CStaticGroupsManagementMapper::RemoveEmptyChildStaticGroupsByPath(IAuditLog*, const std::string&,
                                                                       const std::string&,
                                                                       const GroupNamePaths&,
                                                                       std::vector<std::string>&)
{
    NotBuilt("RemoveEmptyChildStaticGroupsByPath");
}

// The three output arguments stay untouched. A caller must not read a new group's identification
// from them once this has thrown.
void CStaticGroupsManagementMapper::CreateStaticGroup(IAuditLog*, const std::string&, const StaticObjectData&,
                                                      const Uuid&, StaticObjectIdentification&,
                                                      StaticObjectData&, StaticGroupRelations&)
{
    NotBuilt("CreateStaticGroup");
}

// No empty string is returned for an unknown computer; every uuid ends in the exception.
std::string CStaticGroupsManagementMapper::GetComputerName(const std::string&)
{
    NotBuilt("GetComputerName");
}

// Throwing instead of returning false keeps "cannot answer" apart from "no such computer", which a
// caller might otherwise act on by creating one.
bool CStaticGroupsManagementMapper::ComputerExists(const std::string&)
{
    NotBuilt("ComputerExists");
}

// The output set is left as passed in, so its content says nothing about which uuids exist.
void CStaticGroupsManagementMapper::ComputersExist(const std::set<std::string>&, std::set<std::string>&)
{
    NotBuilt("ComputersExist");
}

void CStaticGroupsManagementMapper::GetComputer(const std::string&, const Uuid&, StaticObjectIdentification&,
                                                StaticObjectData&, ComputerData&, ComputerRelations&)
{
    NotBuilt("GetComputer");
}

void CStaticGroupsManagementMapper::GetStaticGroup(const std::string&, const Uuid&,
                                                   StaticObjectIdentification&, StaticObjectData&,
                                                   StaticGroupRelations&)
{
    NotBuilt("GetStaticGroup");
}

void CStaticGroupsManagementMapper::ImportStaticGroups(IAuditLog*, const std::string&,
                                                       const ExportedStaticGroupsChunk&)
{
    NotBuilt("ImportStaticGroups");
}

void CStaticGroupsManagementMapper::ModifyStaticGroup(IAuditLog*, const std::string&,
                                                      const StaticObjectIdentification&,
                                                      const StaticObjectData&, StaticObjectIdentification&)
{
    NotBuilt("ModifyStaticGroup");
}

// The exception is raised before the target parent or the group is examined, so even a move that
// changes nothing fails.
void CStaticGroupsManagementMapper::MoveStaticGroup(IAuditLog*, const std::string&,
                                                    const StaticObjectIdentification&, const Uuid&,
                                                    StaticObjectIdentification&)
{
    NotBuilt("MoveStaticGroup");
}

void CStaticGroupsManagementMapper::RemoveStaticGroup(IAuditLog*, const std::string&,
                                                      const StaticObjectIdentification&)
{
    NotBuilt("RemoveStaticGroup");
}

std::string CStaticGroupsManagementMapper::GetComputerParentGroup(const std::string&)
{
    NotBuilt("GetComputerParentGroup");
}

// No value is checked or stored: zero, negative and positive limits all throw alike.
void CStaticGroupsManagementMapper::SetMaxComputers(std::int32_t)
{
    NotBuilt("SetMaxComputers");
}

// The callback receives no object and the status is not set. The transaction belongs to the caller
// and is neither committed nor rolled back here; the exception passes through to its owner.
void CStaticGroupsManagementMapper::LoadAllGroupsForReplication(const ReplicationObjectCallback&,
                                                                CTransactionWork&, ReplicationStatus&)
{
    NotBuilt("LoadAllGroupsForReplication");
}

// Behaves as the loader of groups above, but names itself, so the message shows which of the two
// loads stopped.
void CStaticGroupsManagementMapper::LoadAllComputersForReplication(const ReplicationObjectCallback&,
                                                                   CTransactionWork&, ReplicationStatus&)
{
    NotBuilt("LoadAllComputersForReplication");
}

// No ReplicationData is ever constructed, so a caller cannot mistake an empty result for a
// template without data.
ReplicationData CStaticGroupsManagementMapper::LoadDynamicGroupTemplateReplicationData(
    CTransactionWork&, const ReplicationChange&)
{
    NotBuilt("LoadDynamicGroupTemplateReplicationData");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
