/*
 * Checks how a library name becomes a loaded library, which error code a refused name leaves
 * behind, and how symbols are found in one handle or in the first of two that has them. The tests
 * load a small library whose path comes from the build in BRIX_PLATFORM_TESTLIB, and system
 * libraries by short name. A load hands back a handle that is passed to the symbol lookup and then
 * unloaded, and a null handle means failure, with the reason in the layer error.
 */
#include "infrastructure/platform/LastError.h"
#include "infrastructure/platform/SharedLibrary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{

const std::string kTestLibrary = BRIX_PLATFORM_TESTLIB;

// Drops the last three characters, which for a path ending in ".so" is the ending. The path must
// be at least that long, because the unsigned subtraction would otherwise wrap around and return
// it whole.
std::string WithoutEnding(const std::string& path)
{
    return path.substr(0, path.size() - 3);
}

}  // namespace

TEST(SharedLibraryTest, RefusedNamesSetTheirLayerError)
{
    const std::string tooLong(1100, 'x');
    const struct
    {
        const char* name;
        int32_t error;
    } cases[] = {
        {nullptr, 10},
        {tooLong.c_str(), 10},
        {"libc.dll", 24},
        {"/definitely/not/here/libnothing", 24},
        {"libbrix-no-such-library-anywhere", 24},
    };
    for (const auto& c : cases)
    {
        // One name is null, so it is tested before a string is built, and the 1100-character name
        // is cut to 40 to keep the trace readable.
        SCOPED_TRACE(c.name ? std::string(c.name).substr(0, 40) : "null");
        // Reset for each case, so a code left by the case before cannot satisfy the check below.
        PlatformSetLayerError(0);
        EXPECT_EQ(PlatformLibraryLoad(c.name, 0), nullptr);
        EXPECT_EQ(PlatformGetLastError(), c.error);
    }
}

TEST(SharedLibraryTest, ShortNamesFindVersionedSystemLibraries)
{
    // "libc.so" is a linker script (or missing); the search must reach libc.so.6.
    const struct
    {
        const char* name;
        const char* symbol;
    } cases[] = {{"libc", "printf"}, {"libcrypto", "OPENSSL_init_crypto"}, {"libssl", "OPENSSL_init_ssl"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PlatformLibrary* library = PlatformLibraryLoad(c.name, 0);
        ASSERT_NE(library, nullptr);
        EXPECT_NE(PlatformLibrarySymbol(library, c.symbol), nullptr);
        PlatformLibraryUnload(library);
    }
}

TEST(SharedLibraryTest, AbsoluteNameWithoutEndingGetsSoAppended)
{
    // The temporary string lives until the end of this full expression, so its c_str() stays valid
    // for the duration of the load.
    PlatformLibrary* library =
        PlatformLibraryLoad(WithoutEnding(kTestLibrary).c_str(), PLATFORM_LIBRARY_GLOBAL);
    ASSERT_NE(library, nullptr);
    using ValueFunction = int (*)();
    auto function = reinterpret_cast<ValueFunction>(PlatformLibrarySymbol(library, "BrixPlatformTestValue"));
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(function(), 4711);
    EXPECT_EQ(PlatformLibrarySymbol(library, "NoSuchSymbolInThere"), nullptr);
    PlatformLibraryUnload(library);
}

TEST(SharedLibraryTest, VersionedNameIsUsedUnchanged)
{
    // The process id keeps test runs going on at the same time out of each other's directory.
    const auto directory =
        std::filesystem::temp_directory_path() / ("brix-libtest-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory);
    const auto versioned = directory / "libbrixversioned.so.1.2";
    std::filesystem::copy_file(kTestLibrary, versioned, std::filesystem::copy_options::overwrite_existing);

    PlatformLibrary* library = PlatformLibraryLoad(versioned.c_str(), 0);
    EXPECT_NE(library, nullptr);
    PlatformLibraryUnload(library);
    // Without the version the absolute name becomes ".../libbrixversioned.so",
    // which does not exist, and absolute names are not searched for.
    EXPECT_EQ(PlatformLibraryLoad((directory / "libbrixversioned").c_str(), 0), nullptr);
    EXPECT_EQ(PlatformGetLastError(), 24);
    std::filesystem::remove_all(directory);
}

TEST(SharedLibraryTest, SymbolLookupInEitherLibrary)
{
    PlatformLibrary* test = PlatformLibraryLoad(kTestLibrary.c_str(), 0);
    PlatformLibrary* libc = PlatformLibraryLoad("libc", 0);
    ASSERT_NE(test, nullptr);
    ASSERT_NE(libc, nullptr);

    void* address = reinterpret_cast<void*>(1);
    // The symbol is defined in the test library, which comes second here, so the lookup has to go
    // on after libc does not have it.
    EXPECT_TRUE(PlatformLibrarySymbolEither("BrixPlatformTestOnlyHere", &address, libc, test));
    EXPECT_EQ(address, PlatformLibrarySymbol(test, "BrixPlatformTestOnlyHere"));
    EXPECT_TRUE(PlatformLibrarySymbolEither("strlen", &address, test, libc));
    EXPECT_NE(address, nullptr);
    // A failed lookup also overwrites the address found before with null, so callers cannot go on
    // with a stale pointer.
    EXPECT_FALSE(PlatformLibrarySymbolEither("NoSuchSymbolInThere", &address, test, libc));
    EXPECT_EQ(address, nullptr);
    EXPECT_FALSE(PlatformLibrarySymbolEither("strlen", &address, nullptr, nullptr));

    PlatformSetLayerError(0);
    EXPECT_EQ(PlatformLibrarySymbol(nullptr, "strlen"), nullptr);
    EXPECT_EQ(PlatformGetLastError(), 10);
    EXPECT_EQ(PlatformLibrarySymbol(test, nullptr), nullptr);
    EXPECT_EQ(PlatformGetLastError(), 10);
    PlatformLibraryUnload(nullptr);
    PlatformLibraryUnload(libc);
    PlatformLibraryUnload(test);
}
