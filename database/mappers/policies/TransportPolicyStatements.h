#pragma once

#include <cstddef>
#include <string>

#include "database/dialect/DatabaseType.h"

// The statements of the transport-policy reads, for either engine. Table and
// column names come from the stores' own descriptions, never from data.

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The uuids of the live policies of a target hash and envelope kind.
std::string TransportPoliciesByHashStatement(DatabaseType databaseType);
/// The number of transported objects that name one policy id.
std::string TransportedObjectsCountStatement(DatabaseType databaseType, const std::string& table,
                                             const std::string& policyIdColumn);
/// The static object id of one uuid.
std::string ObjectIdStatement(DatabaseType databaseType);
/// The targets of one policy through its live relations.
std::string PolicyTargetUuidsStatement(DatabaseType databaseType);
/// Object uuid and policy uuid of the transported objects of `count` uuids.
std::string TransportedObjectsPoliciesStatement(DatabaseType databaseType, const std::string& table,
                                                const std::string& objectUuidColumn,
                                                const std::string& policyUuidColumn, std::size_t count);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
