#include <gtest/gtest.h>

#include "database/mappers/usergroups/UserGroupsManagementMapper.h"

namespace
{

using Brix::Database::Common::DAL::OdbcOtl::Server::CUserGroupsManagementMapper;

TEST(UserGroupsManagementMapperTest, FiledUnderMapperType317)
{
    EXPECT_EQ(CUserGroupsManagementMapper::kMapperType, 317);
}

}  // namespace
