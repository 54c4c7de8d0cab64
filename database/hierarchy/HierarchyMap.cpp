#include "database/hierarchy/HierarchyMap.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

CHierarchyMap::CHierarchyMap(CHierarchyMap& primary) : m_primary(&primary) {}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
