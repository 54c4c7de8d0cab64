// Operations of the groups store that a later share builds; declared now for
// the operations that call them.

#include <stdexcept>

#include "database/mappers/staticgroups/StaticGroupsManagementMapper.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

void CStaticGroupsManagementMapper::CreateComputers(IAuditLog*, const std::string&,
                                                    const std::vector<CreateComputerEntry>&,
                                                    const StaticObjectIdentification&, CollisionsHandling,
                                                    CreatedComputers&)
{
    throw std::logic_error("CStaticGroupsManagementMapper::CreateComputers is not built yet");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
