// Placeholders of the initial static group token operations; each throws
// std::logic_error naming itself.

#include <stdexcept>

#include "database/mappers/staticgroups/StaticGroupsManagementMapper.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

void CStaticGroupsManagementMapper::GetStaticGroupToken(const std::string&, std::string&)
{
    throw std::logic_error("CStaticGroupsManagementMapper::GetStaticGroupToken is not built yet");
}

bool CStaticGroupsManagementMapper::ExtractStaticGroupToken(const std::string&, std::string&)
{
    throw std::logic_error("CStaticGroupsManagementMapper::ExtractStaticGroupToken is not built yet");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
