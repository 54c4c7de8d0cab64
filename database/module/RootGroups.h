#pragma once

#include <memory>
#include <string>
#include <vector>

#include "database/dialect/DatabaseType.h"

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Database
{

/// The statements that give a database the roots of its two group trees
/// when they are missing: the root static group "All"
/// ("00000000-0000-0000-7001-000000000001", object id 1) with its object
/// identifier, and the staff tree's root "Staff"
/// ("00000000-0000-0000-7021-000000000000") with its object identifier and
/// change-log row. Each statement inserts only what is missing.
std::vector<std::string> RootGroupStatements(Brix::Database::Common::DAL::OdbcOtl::DatabaseType type);

/// Runs them in one transaction. A new installation leaves both roots to the
/// server's first start; the access hierarchies are rooted at them.
void EnsureRootGroups(const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool,
                      Brix::Database::Common::DAL::OdbcOtl::DatabaseType type);

}  // namespace Brix::Database::Database
