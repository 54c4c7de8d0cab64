#include <gtest/gtest.h>

#include "database/mappers/policies/tests/PoliciesFixture.h"

// The fixture itself: both mappers stand over the seeded tree, the policy
// tables exist and start empty, and the seeded rights decide.

namespace Brix::Testing
{
namespace
{

TEST_F(CPoliciesMapperTest, TheMapperStandsOverTheSeededTreeAndEmptyPolicyTables)
{
    EXPECT_EQ(m_mapper->GetMapperType(), 55);
    EXPECT_EQ(m_groups->BuildGroupPathLocked(kPoliciesOffice), "All\\Office");
    EXPECT_TRUE(
        m_hierarchy->IsUserAuthorized(kPoliciesAdmin, Mapper::kPoliciesAccessObject, false, true, true));
    EXPECT_FALSE(
        m_hierarchy->IsUserAuthorized(kPoliciesReader, Mapper::kPoliciesAccessObject, false, true, false));
    for (const char* table :
         {"tbl_policies", "tbl_policies_relations", "tbl_policies_associations", "tbl_exclusions"})
        EXPECT_EQ(Committed(std::string("SELECT COUNT(*) FROM ") + table), "0") << table;
}

}  // namespace
}  // namespace Brix::Testing
