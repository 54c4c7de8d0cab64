/*
 * Turns plain object data into the entries that CreateComputers takes and leaves the checks, the
 * collision handling and the filling of `created` to it. The overload without a computer type
 * passes on to the one with it.
 */
#include "database/mappers/staticgroups/StaticGroupsManagementMapper.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

void CStaticGroupsManagementMapper::CreateComputersFromData(IAuditLog* audit, const std::string& user,
                                                            const std::vector<StaticObjectData>& computers,
                                                            const StaticObjectIdentification& parent,
                                                            CollisionsHandling collisionsHandling,
                                                            CreatedComputers& created,
                                                            std::int32_t computerType)
{
    std::vector<CreateComputerEntry> entries;
    entries.reserve(computers.size());
    // The entries keep the order of the input and all get the same computer type. An empty input
    // still reaches CreateComputers, with an empty list.
    for (const auto& data : computers)
        entries.push_back({data, std::string(), computerType});
    CreateComputers(audit, user, entries, parent, collisionsHandling, created);
}

void CStaticGroupsManagementMapper::CreateComputersFromData(IAuditLog* audit, const std::string& user,
                                                            const std::vector<StaticObjectData>& computers,
                                                            const StaticObjectIdentification& parent,
                                                            CollisionsHandling collisionsHandling,
                                                            CreatedComputers& created)
{
    // The trailing 0 is the computer type and also selects the seven-argument overload; without it
    // this function would call itself endlessly.
    CreateComputersFromData(audit, user, computers, parent, collisionsHandling, created, 0);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
