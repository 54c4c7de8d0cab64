/*
 * Binds an OpenSSL function table through Initializer, both to the installed library and to fake
 * libraries whose paths come from the BRIX_FAKE macros. The library names and the session cache
 * reset hook are static settings, so a test picks its library before it builds an Initializer, and
 * the fixture puts the settings back afterwards. Users that are alive together share one binding,
 * and the tests watch it through table addresses, the reset counter and the return codes.
 */
#include "infrastructure/openssl/OpenSslFunctionTable.h"
#include "infrastructure/openssl/OpenSslInitializer.h"
#include "infrastructure/platform/SharedLibrary.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace
{
using namespace Shared::Library::OpenSSL;

// Lives outside the fixture because the hook is a plain function with no object to store its count
// in.
int g_resets = 0;
void CountReset()
{
    ++g_resets;
}

class OpenSslInitializerTest : public ::testing::Test
{
protected:
    // The counter starts from zero in each test, so a teardown counted by an earlier test cannot
    // leak into the next one.
    void SetUp() override
    {
        g_resets = 0;
        Initializer::SetSessionCacheReset(CountReset);
    }
    void TearDown() override
    {
        // Null names select the installed library again. Without this a fake path would stay in
        // force for the next test. The Initializers local to a test body are already gone by now,
        // so their teardown still reaches CountReset.
        Initializer::SetLibraryNames(nullptr, nullptr);
        Initializer::SetSessionCacheReset(nullptr);
    }
    // One fake file plays both library roles, hence the same path twice.
    static void UseFake(const char* path) { Initializer::SetLibraryNames(path, path); }
};

TEST_F(OpenSslInitializerTest, BindsTheInstalledLibraryAsGenerationTwo)
{
    Initializer initializer;
    ASSERT_TRUE(initializer.IsInitialized());
    EXPECT_EQ(initializer.GetGeneration(), 2);
    const FunctionTable& t = initializer.GetFunctions();
    // RTLD_NOLOAD yields a handle only if the library is already in the process. It still takes a
    // reference, which the dlclose below gives back.
    void* handle = dlopen("libssl.so.3", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    // The entry names of the table differ from the symbol names, so the addresses are compared to
    // show which symbol was chosen.
    EXPECT_EQ(reinterpret_cast<void*>(t.SetOptions), dlsym(handle, "SSL_CTX_set_options"));
    EXPECT_EQ(reinterpret_cast<void*>(t.PeerCertificate), dlsym(handle, "SSL_get1_peer_certificate"));
    dlclose(handle);
    // This generation calls the library's set-options directly, so the separate entry, which
    // generation 1 fills, stays null.
    EXPECT_EQ(t.LibrarySetOptions, nullptr);
    EXPECT_EQ(t.CRYPTO_num_locks, nullptr) << "entries of another generation stay empty";
    EXPECT_NE(t.SSL_CTX_set_keylog_callback, nullptr);
    EXPECT_GE(t.VersionNumber(), 0x30000000ul);

    // The table is usable as the library itself.
    SSL_CTX* context = t.SSL_CTX_new(t.Method());
    ASSERT_NE(context, nullptr);
    // The call returns the new option mask, so the bit just set must show up in it.
    EXPECT_NE(t.SetOptions(context, SSL_OP_NO_TICKET) & SSL_OP_NO_TICKET, 0u);
    t.SSL_CTX_free(context);
    unsigned char random[8];
    EXPECT_EQ(t.RAND_bytes(random, sizeof random), 1);
}

TEST_F(OpenSslInitializerTest, TheLastUserReleasesTheBinding)
{
    // Held by pointer so that the first user can be destroyed while the second is still alive.
    auto first = std::make_unique<Initializer>();
    PlatformLibrary* library = first->GetSslLibrary();
    {
        std::unique_ptr<Initializer> second;
        ASSERT_EQ(Initializer::Create(second, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(second->GetSslLibrary(), library) << "the second user loads nothing again";
        // Dropping one of two users must not run the hook. The count stays 0 here and becomes 1
        // only when the block ends and the second user goes.
        first.reset();
        EXPECT_EQ(g_resets, 0) << "one user left: still bound";
        SSL_CTX* context = second->GetFunctions().SSL_CTX_new(second->GetFunctions().Method());
        ASSERT_NE(context, nullptr);
        second->GetFunctions().SSL_CTX_free(context);
    }
    EXPECT_EQ(g_resets, 1) << "the last user tore the binding down";
    Initializer again;
    EXPECT_EQ(again.GetGeneration(), 2) << "a new first user binds again";
}

TEST_F(OpenSslInitializerTest, DhParametersAreNotWaitedFor)
{
    Initializer initializer;
    initializer.StartDhGeneration();
    initializer.StartDhGeneration();  // at most once
    // Null straight after the start shows that the getter returns at once instead of waiting for
    // the generation to finish.
    EXPECT_EQ(initializer.GetDhParameters(), nullptr);
    // Releasing the last user stops the 2048-bit generation and joins its thread.
}

TEST_F(OpenSslInitializerTest, OneDotZeroLibraryGetsLocksAndThreadStates)
{
    UseFake(BRIX_FAKE_OPENSSL0);
    // The test's own reference keeps the fake mapped after the Initializer is gone. Without it the
    // call to removed() after the inner block could jump into unloaded code.
    void* fake = dlopen(BRIX_FAKE_OPENSSL0, RTLD_NOW);
    ASSERT_NE(fake, nullptr);
    using LockingCallback = void (*)(int, int, const char*, int);
    auto lockingCallback = reinterpret_cast<LockingCallback (*)()>(dlsym(fake, "FakeLockingCallback"));
    auto removed = reinterpret_cast<int (*)()>(dlsym(fake, "FakeRemovedThreadStates"));
    ASSERT_TRUE(lockingCallback && removed);
    {
        Initializer initializer;
        EXPECT_EQ(initializer.GetGeneration(), 0);
        const FunctionTable& t = initializer.GetFunctions();
        EXPECT_EQ(t.SetOptions, nullptr);
        EXPECT_EQ(t.LibrarySetOptions, nullptr);
        EXPECT_EQ(reinterpret_cast<void*>(t.VersionNumber), dlsym(fake, "SSLeay"));
        EXPECT_EQ(reinterpret_cast<void*>(t.StackNum), dlsym(fake, "sk_num"));
        EXPECT_EQ(reinterpret_cast<void*>(t.Method), dlsym(fake, "SSLv23_method"));
        LockingCallback lock = lockingCallback();
        ASSERT_NE(lock, nullptr) << "the locking callbacks were installed";
        lock(1, 3, __FILE__, __LINE__);  // the library locks entry 3 and unlocks it
        lock(0, 3, __FILE__, __LINE__);

        // The removal count follows the registrations: a touched thread survives the purge with
        // false (0) and goes with true (1). The second touch registers it again, so the teardown
        // at the end of the block brings the count to 2.
        initializer.TouchCurrentThread();
        initializer.PurgeThreadErrorStates(false);  // just used: kept
        EXPECT_EQ(removed(), 0);
        initializer.PurgeThreadErrorStates(true);
        EXPECT_EQ(removed(), 1);
        initializer.TouchCurrentThread();
        initializer.StartDhGeneration();  // the 1.0.x table has no generation functions
        EXPECT_EQ(initializer.GetDhParameters(), nullptr);
    }
    EXPECT_EQ(removed(), 2) << "teardown purges every registered thread";
    dlclose(fake);
}

TEST_F(OpenSslInitializerTest, OneDotOneLibraryForwardsSetOptions)
{
    UseFake(BRIX_FAKE_OPENSSL1);
    Initializer initializer;
    EXPECT_EQ(initializer.GetGeneration(), 1);
    const FunctionTable& t = initializer.GetFunctions();
    ASSERT_NE(t.SetOptions, nullptr);
    ASSERT_NE(t.LibrarySetOptions, nullptr);
    // The entry that callers use is a forwarder with its own address, and the library's function
    // is kept beside it.
    EXPECT_NE(reinterpret_cast<void*>(t.SetOptions), reinterpret_cast<void*>(t.LibrarySetOptions));
    EXPECT_EQ(t.SetOptions(nullptr, 21), 42u) << "through the library's own set-options";
    EXPECT_EQ(t.PeerCertificate != nullptr, true);
    EXPECT_NE(t.SSL_CTX_set_keylog_callback, nullptr);
}

TEST_F(OpenSslInitializerTest, MissingOptionalFunctionStillBinds)
{
    UseFake(BRIX_FAKE_OPENSSL1_NO_KEYLOG);
    Initializer initializer;
    EXPECT_EQ(initializer.GetGeneration(), 1);
    // The binding succeeds with a null entry, so callers have to test this one before calling it.
    EXPECT_EQ(initializer.GetFunctions().SSL_CTX_set_keylog_callback, nullptr);
}

// The certificate purpose function is bound in every generation, and a library
// without it is refused: verification depends on it.
TEST_F(OpenSslInitializerTest, CertificatePurposeIsBoundInEveryGeneration)
{
    for (const char* library : {BRIX_FAKE_OPENSSL0, BRIX_FAKE_OPENSSL1, "libssl.so.3"})
    {
        SCOPED_TRACE(library);
        // Compares the text, since equal literals need not share an address.
        if (std::string(library) != "libssl.so.3")
            UseFake(library);
        else
            Initializer::SetLibraryNames(nullptr, nullptr);
        void* handle = dlopen(library, RTLD_NOW);
        ASSERT_NE(handle, nullptr);
        {
            // The inner block ends the binding before the next round, so each library is bound
            // afresh and not shared from the round before.
            Initializer initializer;
            ASSERT_NE(initializer.GetFunctions().X509_STORE_CTX_set_purpose, nullptr);
            EXPECT_EQ(reinterpret_cast<void*>(initializer.GetFunctions().X509_STORE_CTX_set_purpose),
                      dlsym(handle, "X509_STORE_CTX_set_purpose"));
        }
        dlclose(handle);
    }
    UseFake(BRIX_FAKE_OPENSSL0_NO_PURPOSE);
    // An Empty object binds nothing on construction, which lets Initialize report the failure as a
    // code where the default constructor would throw.
    Initializer empty{Initializer::Empty{}};
    EXPECT_EQ(empty.Initialize(nullptr, nullptr, nullptr), kInitializeFunctionMissing);
}

TEST_F(OpenSslInitializerTest, FailuresGiveCodesAndTexts)
{
    struct Case
    {
        const char* library;
        int code;
        const char* text;
    };
    const Case cases[] = {
        {BRIX_FAKE_OPENSSL2_NO_UNLOAD, kInitializeFunctionMissing,
         "An error occurred during OpenSSL initialization, reason: required library function not found, "
         "error: "
         "0x00001B68."},
        {"/nonexistent/libcrypto-brix.so", kInitializeLibraryMissing,
         "An error occurred during OpenSSL initialization, reason: dynamic link library not found, error: "
         "0x00001B6C."},
    };
    // Each library fails in three ways: Initialize returns the code, the constructor throws the
    // text, and Create returns the code without touching the caller's pointer.
    for (const Case& c : cases)
    {
        UseFake(c.library);
        Initializer empty{Initializer::Empty{}};
        EXPECT_EQ(empty.Initialize(nullptr, nullptr, nullptr), c.code) << c.library;
        EXPECT_FALSE(empty.IsInitialized());
        try
        {
            Initializer initializer;
            // Reached only when the constructor did not throw.
            ADD_FAILURE() << "no error for " << c.library;
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), c.text);
        }
        std::unique_ptr<Initializer> kept = std::make_unique<Initializer>(Initializer::Empty{});
        Initializer* before = kept.get();
        EXPECT_EQ(Initializer::Create(kept, nullptr, nullptr, nullptr), c.code);
        EXPECT_EQ(kept.get(), before) << "a failed Create leaves the old object";
    }
    // A failed first user leaves nothing behind: the real library binds next.
    Initializer::SetLibraryNames(nullptr, nullptr);
    Initializer initializer;
    EXPECT_EQ(initializer.GetGeneration(), 2);
}

TEST(OpenSslBuildId, IsExportedUnderItsName)
{
    // This lookup sees only dynamically exported symbols, so a function that is merely linked in
    // would not be found.
    void* exported = dlsym(RTLD_DEFAULT, "OpenSSLSharedBuildId");
    ASSERT_NE(exported, nullptr);
    EXPECT_EQ(reinterpret_cast<int (*)()>(exported)(), 0x490A007);
}
}  // namespace
