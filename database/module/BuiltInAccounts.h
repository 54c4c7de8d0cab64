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

/// The statements that give a database the account of the built-in system
/// user, under which the server acts on its own, when it is missing: the
/// native console user "system" ("00000000-0000-0000-7002-000000000001")
/// without a password hash, so that nobody can log in as it; the security
/// group "System user group" ("00000000-0000-0000-7010-000000000001") with
/// the user as its member; and the permission set "System user competence"
/// ("00000000-0000-0000-7009-000000000001"), assigned to that group, which
/// grants read, use and write on the root static group and on certificates.
/// The five objects (user, group, set and the two relations) get their
/// integer ids from the static-object identifiers, as every stored object
/// does, so they never collide with ids handed out later, and a change-log
/// row each. A membership, an assignment and the access rows are
/// written together with the group or set they belong to, so an existing
/// account keeps whatever its owners made of it. Each statement inserts only
/// what is missing.
std::vector<std::string> BuiltInAccountStatements(Brix::Database::Common::DAL::OdbcOtl::DatabaseType type);

/// Runs them in one transaction. A new installation leaves the account to
/// the server's first start; the access hierarchy admits the system user
/// only through it. Needs the root static group (EnsureRootGroups).
void EnsureBuiltInAccounts(const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool,
                           Brix::Database::Common::DAL::OdbcOtl::DatabaseType type);

}  // namespace Brix::Database::Database
