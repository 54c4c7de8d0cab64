/*
 * Builds the SQL text of the transport policy reads; running it and binding the values is left to
 * the caller. Table and column names are formatted into the text because identifiers cannot be
 * bound, while values stay as typed placeholders such as :p1<int>, which callers must fill in
 * number order.
 */
#include "database/mappers/policies/TransportPolicyStatements.h"

#include <fmt/format.h>

#include "database/dialect/SqlHelpers.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

std::string TransportPoliciesByHashStatement(DatabaseType databaseType)
{
    return fmt::format(
        "SELECT policy_uuid FROM {} WHERE removed = 0 AND target_hash = :p1<raw[32]> AND envelope_for = "
        ":p2<int>",
        GetDecoratedTableName(databaseType, "tbl_policies"));
}

std::string TransportedObjectsCountStatement(DatabaseType databaseType, const std::string& table,
                                             const std::string& policyIdColumn)
{
    return fmt::format("SELECT count(*) FROM {0} WHERE {1} = :p1<int>",
                       GetDecoratedTableName(databaseType, table), policyIdColumn);
}

std::string ObjectIdStatement(DatabaseType databaseType)
{
    return fmt::format("SELECT object_id FROM {} WHERE object_uuid = :p1<raw[16]>",
                       GetDecoratedTableName(databaseType, "tbl_static_object_ids"));
}

std::string PolicyTargetUuidsStatement(DatabaseType databaseType)
{
    // Filters by the policy's numeric id, not its uuid, and sets no row order.
    return fmt::format("SELECT R.parent_uuid FROM {0} AS R WHERE R.policy_id = :p1<int>",
                       GetDecoratedTableName(databaseType, "vw_policies_associations_relations"));
}

std::string TransportedObjectsPoliciesStatement(DatabaseType databaseType, const std::string& table,
                                                const std::string& objectUuidColumn,
                                                const std::string& policyUuidColumn, std::size_t count)
{
    std::string sql;
    sql.reserve(1024);
    // The object uuid is selected along with the policy uuid because IN promises no row order, so
    // rows have to be matched by it.
    sql += fmt::format("SELECT {1}, {2} FROM {0} WHERE {1} IN (", GetDecoratedTableName(databaseType, table),
                       objectUuidColumn, policyUuidColumn);
    // Placeholders count from 1: a count of 3 gives :p1<raw[16]>, :p2<raw[16]>, :p3<raw[16]>. The
    // count must be at least 1, as 0 would leave an empty IN list, and must equal the number of
    // uuids bound.
    for (std::size_t j = 1; j <= count; ++j)
    {
        if (j > 1)
            sql += ", ";
        sql += fmt::format(":p{}<raw[16]>", j);
    }
    sql += ")";
    return sql;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
