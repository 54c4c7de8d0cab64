#include <gtest/gtest.h>

#include "database/mappers/staticgroups/tests/StaticGroupsFixture.h"

// The fixture itself: the mapper's loaders fill the hierarchy from the
// seeded rows, and the seeded rights decide.

namespace Brix::Testing
{
namespace
{

TEST_F(CStaticGroupsMapperTest, TheSeededTreeLoadsThroughTheMappersLoaders)
{
    EXPECT_EQ(m_mapper->GetMapperType(), 0);
    EXPECT_EQ(m_mapper->BuildGroupPathLocked(kOffice), "All\\Office");
    EXPECT_TRUE(m_hierarchy->IsUserAuthorized(kAdmin, kLab, false, false, true));
    EXPECT_FALSE(m_hierarchy->IsUserAuthorized(kReader, kLab, false, false, true));
    EXPECT_TRUE(m_hierarchy->IsUserAuthorized(kOfficer, kPc1, false, false, true));
    EXPECT_FALSE(m_hierarchy->IsUserAuthorized(kOfficer, kPc3, false, false, true));
    EXPECT_TRUE(m_hierarchy->IsUserAuthorized(kOfficer, kPc3, true, false, false));
    EXPECT_EQ(m_hierarchy->GetComputerName(kPc3), "pc3");
}

}  // namespace
}  // namespace Brix::Testing
