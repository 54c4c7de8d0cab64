#pragma once

#include <string>

#include "database/mappers/staticgroups/StaticGroupsManagementMapper.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// Writes the changed computers' rows through one store statement, sent in
/// groups of `rowsPerRoundTrip` rows, then registers every one as modified
/// in one call of the change log; the records take their new guards.
void StoreModifiedComputers(CTransactionWork& work, const std::string& user,
                            const CStaticGroupsManagementMapper::Computers& computers, int rowsPerRoundTrip);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
