// The shared enrolment database hands out the builder's storages over the
// seeded tree, and a reset forgets what a test stored.
#include "security/authentication/testing/EnrollmentDatabase.h"

#include "Services/Authentication/entity.pb.h"
#include "Services/Authentication/hardware.pb.h"
#include "database/groups/StaticGroupsManagementMapper.h"
#include "database/mappers/interfaces/KeyValueAccessMapper.h"
#include "database/security/DeviceStorage.h"

namespace Brix::Testing
{
namespace
{

using namespace Brix::Testing::Devices;

// Two storages are filled through the same database object and then cleared, so the reset is
// checked on a relational table as well as on the key-value store.
TEST_F(EnrollmentDatabaseTest, TheStoragesWorkOnTheSeededTreeAndAResetForgetsTheirRows)
{
    EXPECT_TRUE(Database().StaticGroups()->ComputerExists(kPc1));
    EXPECT_EQ(Database().StaticGroups()->GetComputerName(kPcLab), "PC-Lab");
    EXPECT_EQ(Database().Devices()->GetDeviceFQDNByUuid(kPc2), "pc-2");

    Brix::Common::Services::Authentication::DeviceEntity device;
    device.mutable_uuid()->set_uuid(kPc1);
    Brix::Common::Services::Authentication::Hardware hardware;
    Database().Devices()->AddDevice(device, hardware, Machine("pc-1"), {}, DeviceCredential(kPc1));
    // The length of 3 is given explicitly because a plain literal would stop at the embedded zero.
    // Reading back all three bytes shows that the value is not cut at that point.
    Database().KeyValues()->SetValue("enrolment-test", std::string("a\0b", 3));
    EXPECT_EQ(Database().StoredValue("enrolment-test"), std::string("a\0b", 3));
    EXPECT_EQ(Database().Rows("SELECT COUNT(*) FROM tbl_authentication_device"), "1");

    // Both rows were seen just above, so their absence from here on can only come from the reset.
    Database().Reset();
    EXPECT_EQ(Database().Rows("SELECT COUNT(*) FROM tbl_authentication_device"), "0");
    EXPECT_EQ(Database().StoredValue("enrolment-test"), "");
    EXPECT_FALSE(Database().Devices()->GetDevice(kPc1, device));
}

}  // namespace
}  // namespace Brix::Testing
