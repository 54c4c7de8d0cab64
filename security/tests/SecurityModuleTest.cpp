#include <gtest/gtest.h>

#include "kernel/testing/LogCapture.h"
#include "security/ServerSecurityModule.h"
#include "security/testing/SecurityKernel.h"

namespace Brix::Testing
{
namespace
{

TEST(SecurityModuleTest, StartsInAKernelOnAnInstalledDatabaseAndStops)
{
    CLogCapture log;
    CSecurityKernel kernel;
    kernel.Start();
    EXPECT_EQ(kernel.module->GetName(), "CServerSecurityModule");
    kernel.StopSecurityModule();
}

}  // namespace
}  // namespace Brix::Testing
