/*
 * Runs the configuration engine binding against a fake entry function, which records each command
 * with its first four words and answers with a status and text the test has set. The fake is one
 * process-wide object, so the fixture resets it before each test, and a lock guards it while
 * several threads call in. The tests follow a call from the binding through the module handle to
 * the entry function and back, including the initialisation on first use and the exception texts.
 * Two further suites do without the fake: one covers who frees the memory of a ModuleText, the
 * other the engine reload after a new product code list.
 */
#include "kernel/modhost/ConfigEngineBinding.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "kernel/testing/SignedModules.h"
#include "pki/testing/ProjectScrambleKeyTable.h"

namespace Brix::Kernel::ModuleHost
{
namespace
{

using ::testing::ElementsAre;
using ::testing::ThrowsMessage;

/// A configuration engine that records its calls and answers as told.
struct FakeEngine
{
    std::mutex mutex;
    // One entry per call: the command, then a1 to a4, so index 2 of an entry is a2. The last three
    // words are dropped.
    std::vector<std::vector<NativeWord>> calls;
    // Returned for each command but kConfengInit, which answers 0 regardless, so a test can make
    // calls fail without failing the initialisation.
    std::uint32_t status = 0;
    std::string text;
    std::vector<std::string> texts;
};

// The entry function is a plain function pointer without a context argument, so its state has to
// be reachable from everywhere.
FakeEngine& Fake()
{
    static FakeEngine engine;
    return engine;
}

std::uint32_t FakeEntry(std::uint32_t command, NativeWord a1, NativeWord a2, NativeWord a3, NativeWord a4,
                        NativeWord, NativeWord, NativeWord)
{
    std::lock_guard lock(Fake().mutex);
    Fake().calls.push_back({command, a1, a2, a3, a4});
    auto textOf = [](NativeWord word) { return std::string(reinterpret_cast<const char*>(word)); };
    if (command == kConfengPolicyMerge)
    {
        Fake().texts = {textOf(a1), textOf(a2), textOf(a3)};
    }
    // Reports an empty resource: null data through a3 and length 0 through a4.
    if (command == kConfengLoadResource)
    {
        *reinterpret_cast<const char**>(a3) = nullptr;
        *reinterpret_cast<std::uint32_t*>(a4) = 0;
    }
    // The output text follows the inputs: third word for convert, fourth for merge. Other commands
    // have none.
    ModuleText* out = command == kConfengPolicyConvert ? reinterpret_cast<ModuleText*>(a3)
                      : command == kConfengPolicyMerge ? reinterpret_cast<ModuleText*>(a4)
                                                       : nullptr;
    if (out != nullptr && !Fake().text.empty())
    {
        out->Assign(Fake().text);
    }
    return command == kConfengInit ? 0 : Fake().status;
}

std::vector<std::uint32_t> Commands()
{
    std::lock_guard lock(Fake().mutex);
    std::vector<std::uint32_t> commands;
    for (const auto& call : Fake().calls)
    {
        commands.push_back(static_cast<std::uint32_t>(call[0]));
    }
    return commands;
}

class ConfigEngineBindingTest : public ::testing::Test
{
protected:
    // The fake outlives each test, so what the previous one left would leak into the next. The
    // merge texts need no reset, as each merge overwrites them.
    void SetUp() override
    {
        std::lock_guard lock(Fake().mutex);
        Fake().calls.clear();
        Fake().status = 0;
        Fake().text.clear();
    }
    CModuleManager manager;
};

TEST_F(ConfigEngineBindingTest, TheFirstCallsInitialiseTheEngineOnce)
{
    manager.SetModule(kModuleConfigEngine, MakeModuleHandle(&FakeEntry));
    std::vector<std::jthread> callers;
    for (int i = 0; i < 8; ++i)
    {
        callers.emplace_back([this] { manager.ConfigEngine().ApplyPolicy("{}"); });
    }
    // Destroying the jthreads joins them, so the record is complete before it is read.
    callers.clear();
    const auto commands = Commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), kConfengInit), 1);
    EXPECT_EQ(commands.front(), kConfengInit);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), kConfengApplyPolicy), 8);
}

TEST_F(ConfigEngineBindingTest, AMissingEngineFailsEveryCallUntilItIsLoaded)
{
    // Two attempts, because a failed initialisation must not be remembered as done: the second
    // call has to try again and report 7015 too.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        EXPECT_THAT([&] { manager.ConfigEngine().ApplyPolicy("{}"); },
                    ThrowsMessage<std::runtime_error>(
                        "InitConfengIfNeeded: Confeng2InitConfigEngine failed with 7015"));
    }
    // The empty path is refused with its own message, not with the initialisation failure,
    // although the engine is missing here as well.
    EXPECT_THAT([&] { manager.ConfigEngine().ExportConfiguration("", 0); },
                ThrowsMessage<std::runtime_error>("CModuleManager::ExportConfiguration: wrong path"));
    EXPECT_NO_THROW(manager.ConfigEngine().UnregisterCECallback("server", &FakeEntry, nullptr));
    EXPECT_THAT([&] { manager.ConfigEngine().SetConfengGlobalProductCodes({10000}); },
                ThrowsMessage<std::runtime_error>(
                    "SetConfengGlobalProductCodes is not supported. Confeng is not loaded."));
    // The failed attempts never reached the fake, so the record holds just the initialisation and
    // the one policy call.
    manager.SetModule(kModuleConfigEngine, MakeModuleHandle(&FakeEntry));
    EXPECT_NO_THROW(manager.ConfigEngine().ApplyPolicy("{}"));
    EXPECT_THAT(Commands(), ElementsAre(kConfengInit, kConfengApplyPolicy));
}

TEST_F(ConfigEngineBindingTest, CallsPassTheirArgumentsAndReportFailures)
{
    manager.SetModule(kModuleConfigEngine, MakeModuleHandle(&FakeEntry));
    auto& binding = manager.ConfigEngine();
    Fake().text = "merged";
    EXPECT_EQ(binding.iOSApplyPolicyMerge("a", "b", "c"), "merged");
    // The entry function takes the third argument before the second: "a", "b", "c" arrive as a, c,
    // b.
    EXPECT_EQ(Fake().texts, (std::vector<std::string>{"a", "c", "b"}));

    // The release follows every successful read, also of an empty resource.
    EXPECT_EQ(binding.LoadResourceData(0, 3), "");
    EXPECT_EQ(Commands().back(), kConfengReleaseResource);

    binding.ApplyPolicyAsConfiguration("{\"x\":1}");
    const auto apply = Fake().calls.back();
    // The policy text {"x":1} is 7 bytes long, and a2 carries that length without a terminating
    // zero.
    EXPECT_EQ(apply[2], 7u);
    EXPECT_EQ(apply[3], 9u);

    // From here on the commands fail with 5. Convert adds its output text to the message as the
    // reason; calls without an output text report the number alone.
    Fake().status = 5;
    Fake().text = "why it failed";
    EXPECT_THAT([&] { binding.iOSApplyPolicyConvert("a", "b"); },
                ThrowsMessage<std::runtime_error>("iOSApplyPolicyConvert: failed with 5. why it failed"));
    EXPECT_THAT([&] { binding.ApplyPolicy("p"); },
                ThrowsMessage<std::runtime_error>("ApplyPolicy: failed with 5"));
    EXPECT_THAT([&] { binding.RegisterCECallback("server", &FakeEntry, nullptr); },
                ThrowsMessage<std::runtime_error>("RegisterCECallback: failed with 5"));
    manager.SetModule(kModuleConfigEngine, nullptr);
    EXPECT_THAT([&] { binding.iOSApplyPolicyConvert("a", "b"); },
                ThrowsMessage<std::runtime_error>("iOSApplyPolicyConvert: failed with 7015. "));
}

struct CountingAllocator
{
    static inline int frees = 0;
    static void* Alloc(std::size_t size) { return std::malloc(size); }
    static void Free(void* pointer)
    {
        ++frees;
        std::free(pointer);
    }
    static constexpr AllocatorTable kTable{0, &Alloc, &Free, 0};
};

TEST(ModuleTextTest, LongTextsAreFreedOnceShortOnesStayInline)
{
    // Up to 15 characters are kept inside the object and need no free; from 16 on the text comes
    // from the allocator and is freed once, when the object is destroyed.
    const struct
    {
        std::size_t length;
        int frees;
    } cases[] = {{0, 0}, {15, 0}, {16, 1}, {300, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.length);
        CountingAllocator::frees = 0;
        const std::string value(c.length, 'x');
        {
            ModuleText text;
            // Has to be set before Assign, which needs it for the longer texts.
            text.allocator = &CountingAllocator::kTable;
            ASSERT_TRUE(text.Assign(value));
            EXPECT_EQ(text.Copy(), value);
            EXPECT_EQ(text.Data() == text.inlineText, c.length <= 15);
        }
        EXPECT_EQ(CountingAllocator::frees, c.frees);
    }
}

TEST(ConfigEngineProductCodesTest, ANewCodeListReloadsTheEngineOnce)
{
    namespace fs = std::filesystem;
    Brix::Testing::InstallProjectScrambleKeyTable();
    const auto modules = fs::temp_directory_path() / ("confeng-codes-" + std::to_string(::getpid()));
    fs::remove_all(modules);
    Brix::Testing::InstallSignedModules(modules.string());
    ModuleTrust trust;
    std::ifstream key(Brix::Testing::SignedModulesRootKeyFile(), std::ios::binary);
    trust.rootKey.assign(std::istreambuf_iterator<char>(key), std::istreambuf_iterator<char>());
    trust.signer = Brix::Testing::SignedModulesSignerName();
    {
        // The block ends the manager and the module handles before their directory is deleted.
        CModuleManager manager(modules.string(), trust, nullptr);
        const auto before = manager.GetModule(kModuleConfigEngine);
        manager.ConfigEngine().SetConfengGlobalProductCodes({7, 3, 12});
        const auto reloaded = manager.GetModule(kModuleConfigEngine);
        EXPECT_NE(reloaded, before);
        EXPECT_EQ(reloaded->build, before->build);
        // The same three codes in another order count as the same list, so the module is not
        // reloaded again.
        manager.ConfigEngine().SetConfengGlobalProductCodes({12, 7, 3});
        EXPECT_EQ(manager.GetModule(kModuleConfigEngine), reloaded);
    }
    fs::remove_all(modules);
}

}  // namespace
}  // namespace Brix::Kernel::ModuleHost
