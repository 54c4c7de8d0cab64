/*
 * Checks that acquisitions of the process-wide SSL state are counted: the first binds the TLS
 * library, the last release unbinds it, and a failed acquisition leaves the count alone.
 * TlsLibraryBound reads the state between the calls. Binding and library names outlive a single
 * test, so the fixture begins each test unbound and puts the names back afterwards.
 */
#include "infrastructure/net/SslGlobalInit.h"

#include "infrastructure/net/TlsEngine.h"
#include "infrastructure/net/testing/TlsLibraryProbe.h"
#include "infrastructure/openssl/OpenSslInitializer.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace
{
using Brix::Testing::TlsLibraryBound;
using Brix::Tls::AcquireSslGlobalInit;
using Brix::Tls::ReleaseSslGlobalInit;
using Shared::Library::OpenSSL::Initializer;

constexpr const char* kMissingLibrary = "/nonexistent/libcrypto-brix.so";

class SslGlobalInitTest : public ::testing::Test
{
protected:
    // The TLS engine's own user would keep the binding bound.
    void SetUp() override
    {
        TlsShutdown();
        ASSERT_FALSE(TlsLibraryBound());
    }
    // Runs after a failed assertion too, so the missing library's name does not leak into the next
    // test.
    void TearDown() override { Initializer::SetLibraryNames(nullptr, nullptr); }
};

TEST_F(SslGlobalInitTest, TheBindingLastsFromTheFirstAcquisitionToTheLastRelease)
{
    AcquireSslGlobalInit();
    EXPECT_TRUE(TlsLibraryBound());
    AcquireSslGlobalInit();
    ReleaseSslGlobalInit();
    EXPECT_TRUE(TlsLibraryBound()) << "one reference left";
    ReleaseSslGlobalInit();
    EXPECT_FALSE(TlsLibraryBound()) << "the last release tears the binding down";
    ReleaseSslGlobalInit();  // none held: nothing
    EXPECT_FALSE(TlsLibraryBound());
    AcquireSslGlobalInit();
    EXPECT_TRUE(TlsLibraryBound()) << "a new first reference binds again";
    ReleaseSslGlobalInit();
    EXPECT_FALSE(TlsLibraryBound());
}

TEST_F(SslGlobalInitTest, FailedAcquisitionThrowsAndHoldsNoReference)
{
    Initializer::SetLibraryNames(kMissingLibrary, kMissingLibrary);
    try
    {
        AcquireSslGlobalInit();
        ADD_FAILURE() << "no error for a missing library";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "SSL global init error: 7020");
    }
    // Null names bring back the default library. Had the failure left a count of one, the single
    // release below would leave the library bound.
    Initializer::SetLibraryNames(nullptr, nullptr);
    AcquireSslGlobalInit();
    ReleaseSslGlobalInit();
    EXPECT_FALSE(TlsLibraryBound()) << "the failed acquisition added no reference";
}
}  // namespace
