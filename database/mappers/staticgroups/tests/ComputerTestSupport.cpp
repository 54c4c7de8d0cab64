/*
 * Builds three multi-row INSERT statements in one loop, so that a computer's row, its object id
 * and its change-log row share the same id and uuid. The statements go straight to the database,
 * so a hierarchy that is already loaded doesn't see them until it is loaded again.
 */
#include "database/mappers/staticgroups/tests/ComputerTestSupport.h"

#include "database/mappers/staticgroups/tests/StaticGroupsFixture.h"
#include "database/testing/UuidLiteral.h"

namespace Brix::Testing
{

void SeedComputers(const std::string& connectionString, int first, int count, const std::string& group,
                   int groupId)
{
    std::string computers =
        "INSERT INTO tbl_computers (computer_id, computer_uuid, parent_id, parent_uuid, "
        "computer_name, computer_comment, muted, removed, computer_type) VALUES ";
    std::string ids = "INSERT INTO tbl_static_object_ids (object_id, object_uuid) VALUES ";
    std::string changes =
        "INSERT INTO tbl_static_object_changes (object_uuid, transaction_id, object_version, "
        "object_type) VALUES ";
    for (int n = 0; n < count; ++n)
    {
        // The first tuple follows VALUES directly, the later ones need a comma. With a count of 0
        // the statements would end after VALUES and be invalid SQL.
        const std::string separator = n == 0 ? "" : ", ";
        const std::string id = std::to_string(first + n);
        const std::string uuid = UuidLiteral(GroupsUuid(first + n));
        computers += separator + "(" + id + ", " + uuid + ", " + std::to_string(groupId) + ", " +
                     UuidLiteral(group) + ", 'host" + std::to_string(n) + "', '', 0, 0, 0)";
        ids += separator + "(" + id + ", " + uuid + ")";
        changes += separator + "(" + uuid + ", " + std::to_string(kSeedGuard) + ", 1, 11)";
    }
    ExecuteStatements(connectionString, {computers, ids, changes});
}

}  // namespace Brix::Testing
