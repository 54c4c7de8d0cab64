/*
 * Compares the SQL Server text of the statement builders with literal expectations, then checks
 * the exclusion store call against the routine script that defines its procedure. Nothing is
 * executed: the first test fixes the wording of each statement, and the second ties the call's
 * parameters to the routine, so that a change on one side alone is noticed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "database/mappers/policies/ExclusionRecord.h"
#include "database/mappers/policies/TransportPolicyStatements.h"
#include "database/routines/RoutineScripts.h"
#include "database/testing/SqlServerCallCheck.h"

// The Microsoft SQL Server forms of the statements of exclusions and
// transport policies, checked as text since no such server runs here; the
// MySQL forms run in the store's other tests.

namespace Brix::Testing
{
namespace
{

using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using namespace Brix::Database::Common::DAL::OdbcOtl::Server;
using ::testing::IsEmpty;

TEST(TransportPolicyStatementsTest, SqlServerFormsNameEveryTableInSchemaDbo)
{
    const auto type = DatabaseType::MSSQL;
    // Whole texts are compared, so column order, spacing and the type of each placeholder all
    // count. A placeholder such as :p1<raw[16]> declares a bind variable with its type, here the
    // 16 bytes of a uuid. The list statement writes one placeholder per object: a count of 3 gives
    // :p1, :p2 and :p3 inside the IN brackets.
    const struct
    {
        std::string sql;
        std::string expected;
    } cases[] = {
        {TransportPoliciesByHashStatement(type),
         "SELECT policy_uuid FROM dbo.tbl_policies WHERE removed = 0 AND target_hash = :p1<raw[32]> AND "
         "envelope_for = :p2<int>"},
        {TransportedObjectsCountStatement(type, "tbl_exclusions", "policy_id"),
         "SELECT count(*) FROM dbo.tbl_exclusions WHERE policy_id = :p1<int>"},
        {ObjectIdStatement(type),
         "SELECT object_id FROM dbo.tbl_static_object_ids WHERE object_uuid = :p1<raw[16]>"},
        {PolicyTargetUuidsStatement(type),
         "SELECT R.parent_uuid FROM dbo.vw_policies_associations_relations AS R WHERE R.policy_id = "
         ":p1<int>"},
        {TransportedObjectsPoliciesStatement(type, "tbl_exclusions", "exclusion_uuid", "policy_uuid", 3),
         "SELECT exclusion_uuid, policy_uuid FROM dbo.tbl_exclusions WHERE exclusion_uuid IN (:p1<raw[16]>, "
         ":p2<raw[16]>, :p3<raw[16]>)"},
        {ExclusionRecord::LoadStatement(type),
         "SELECT exclusion_id, criteria, description, policy_uuid, policy_id, user_uuid, exclusion_data FROM "
         "dbo.tbl_exclusions WHERE exclusion_uuid = :p1<raw[16]>"},
        {ExclusionRecord().GetDeleteStatement(type),
         "DELETE FROM dbo.[tbl_exclusions] WHERE [exclusion_uuid] = :object_uuid<raw[16]>"},
        {ExclusionRecord::kStoreCall.Sql(type),
         "EXEC dbo.usp_exclusions_store :exclusion_id<int>, :exclusion_uuid<raw[16]>, :criteria<char[1024]>, "
         ":description<char[1024]>, :policy_uuid<raw[16]>, :policy_id<int>, :user_uuid<raw[16]>, "
         ":exclusion_data<raw>;"},
    };
    // EXPECT_EQ does not stop the loop, and its output shows both texts, which is enough to tell
    // the failing row.
    for (const auto& c : cases)
        EXPECT_EQ(c.sql, c.expected);
}

TEST(TransportPolicyStatementsTest, TheExclusionStoreCallMatchesTheSqlServerRoutine)
{
    // The check returns a list of faults, so an empty list means that call and routine agree, and
    // a failure prints what differs.
    EXPECT_THAT(SqlServerCallFaults(Brix::Database::Routines::GetMsSqlRoutineScript(),
                                    ExclusionRecord::kStoreCall.Sql(DatabaseType::MSSQL)),
                IsEmpty());
}

}  // namespace
}  // namespace Brix::Testing
