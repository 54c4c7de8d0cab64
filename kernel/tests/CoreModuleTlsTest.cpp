#include "infrastructure/net/TlsEngine.h"
#include "infrastructure/net/testing/TlsLibraryProbe.h"
#include "kernel/core/CoreModule.h"
#include "kernel/testing/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
using Brix::Testing::TlsLibraryBound;

// The kernel core module keeps the TLS library bound from its construction
// to its destruction.
TEST(CoreModuleTlsTest, HoldsTheTlsLibraryForItsLifetime)
{
    Brix::Testing::CLogCapture log;  // the module logs through the trace log
    TlsShutdown();                   // the TLS engine's own user would keep the library bound
    ASSERT_FALSE(TlsLibraryBound());
    {
        Brix::Kernel::CCoreModule kernel([](Brix::Kernel::CCoreModule::ModuleList&) {});
        EXPECT_TRUE(TlsLibraryBound());
    }
    EXPECT_FALSE(TlsLibraryBound());
}
}  // namespace
