#include "database/hierarchy/HierarchyMap.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

bool CHierarchyMap::IsUserAuthorized(const std::string&, const std::string&, bool, bool, bool)
{
    return false;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
