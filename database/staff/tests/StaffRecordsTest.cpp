#include <gtest/gtest.h>

#include "database/staff/StaffUser.h"
#include "database/staff/StaffUserGroup.h"
#include "database/staff/StaffUserToDeviceRelation.h"

namespace
{
using namespace Brix::Database::Common::DAL::OdbcOtl::Server;

TEST(StaffRecordsTest, RecordsDeleteTheirRowWhenRemoved)
{
    EXPECT_EQ(CStaffUser().removalMode, 1);
    EXPECT_EQ(CStaffUserGroup().tableName, "tbl_staff_group");
    EXPECT_EQ(CStaffUserToDeviceRelation().uuidColumnName, "relation_uuid");
}

}  // namespace
