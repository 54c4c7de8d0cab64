#include "infrastructure/net/SslGlobalInit.h"

#include "infrastructure/net/TlsEngine.h"
#include "infrastructure/openssl/OpenSslInitializer.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace
{
using Brix::Tls::AcquireSslGlobalInit;
using Brix::Tls::ReleaseSslGlobalInit;
using Shared::Library::OpenSSL::Initializer;

constexpr const char* kMissingLibrary = "/nonexistent/libcrypto-brix.so";

// True while the binding is bound: a new user then joins it without loading
// anything, so even a missing library name does not stop it.
bool Bound()
{
    Initializer::SetLibraryNames(kMissingLibrary, kMissingLibrary);
    std::unique_ptr<Initializer> probe;
    const int code = Initializer::Create(probe, nullptr, nullptr, nullptr);
    probe.reset();
    Initializer::SetLibraryNames(nullptr, nullptr);
    return code == 0;
}

class SslGlobalInitTest : public ::testing::Test
{
protected:
    // The TLS engine's own user would keep the binding bound.
    void SetUp() override
    {
        TlsShutdown();
        ASSERT_FALSE(Bound());
    }
    void TearDown() override { Initializer::SetLibraryNames(nullptr, nullptr); }
};

TEST_F(SslGlobalInitTest, TheBindingLastsFromTheFirstAcquisitionToTheLastRelease)
{
    AcquireSslGlobalInit();
    EXPECT_TRUE(Bound());
    AcquireSslGlobalInit();
    ReleaseSslGlobalInit();
    EXPECT_TRUE(Bound()) << "one reference left";
    ReleaseSslGlobalInit();
    EXPECT_FALSE(Bound()) << "the last release tears the binding down";
    ReleaseSslGlobalInit();  // none held: nothing
    EXPECT_FALSE(Bound());
    AcquireSslGlobalInit();
    EXPECT_TRUE(Bound()) << "a new first reference binds again";
    ReleaseSslGlobalInit();
    EXPECT_FALSE(Bound());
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
    Initializer::SetLibraryNames(nullptr, nullptr);
    AcquireSslGlobalInit();
    ReleaseSslGlobalInit();
    EXPECT_FALSE(Bound()) << "the failed acquisition added no reference";
}
}  // namespace
