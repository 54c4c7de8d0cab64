/*
 * Drives NativeModuleInstance against a scripted entry function and checks the calls it makes over
 * an instance's life. Opening gets a module from a loader callback, then issues the open, query
 * and information calls in that order; closing issues one call and lets the module go.
 * ScriptedEntry logs each call in g_calls and takes its open result from g_openResult, both
 * globals because a plain function pointer cannot carry state. The fixture resets them before
 * every test.
 */
#include "kernel/modhost/NativeModuleInstance.h"

#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace Brix::Kernel::ModuleHost
{
namespace
{

using ::testing::ElementsAre;

/// What the scripted module was asked, as (function, first argument).
std::vector<std::pair<std::uint32_t, NativeWord>> g_calls;
std::uint32_t g_openResult = 0;

std::uint32_t ScriptedEntry(std::uint32_t function, NativeWord a1, NativeWord a2, NativeWord a3,
                            NativeWord a4, NativeWord a5, NativeWord a6, NativeWord)
{
    g_calls.emplace_back(function, a1);
    switch (function)
    {
        case 3018:
            // (open code, 0, flags, argument, open context, out handle)
            if (a2 != 0 || a3 != 0x10 || a4 != 0x20 || a5 != 0x30)
            {
                return 99;
            }
            // The handle is written only on success, so a failed open leaves the caller's initial
            // value in place.
            if (g_openResult == 0)
            {
                *reinterpret_cast<NativeWord*>(a6) = 0x55;
            }
            return g_openResult;
        case 3021:
            *reinterpret_cast<NativeWord*>(a2) = 0x77;
            return 0;
        case 3022:
            *reinterpret_cast<std::int32_t*>(a4) = 9;
            return 0;
        default:
            return 0;
    }
}

class NativeModuleInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_calls.clear();
        g_openResult = 0;
    }

    // The callback counts its calls and hands out the fixture's current module. It captures this,
    // so it sees a module that was reset before Open. A null module comes with a null entry.
    NativeModuleInstance Make()
    {
        return NativeModuleInstance(
            [this]
            {
                ++loads;
                return LoaderInstance{module, module ? &ScriptedEntry : nullptr};
            },
            -4, reinterpret_cast<void*>(0x30));
    }

    ModuleHandlePtr module = MakeModuleHandle(&ScriptedEntry);
    int loads = 0;
};

TEST_F(NativeModuleInstanceTest, OpenQueriesAndIdentifiesTheNewInstance)
{
    auto instance = Make();
    ASSERT_TRUE(instance.Open(0x10, 0x20));
    EXPECT_EQ(instance.Handle(), 0x55u);
    EXPECT_EQ(instance.QueryResult(), 0x77u);
    EXPECT_EQ(instance.Identity(), 9);
    EXPECT_EQ(instance.LastResult(), 0u);
    // The open code is passed as a signed word.
    EXPECT_THAT(g_calls, ElementsAre(std::pair<std::uint32_t, NativeWord>{3018, static_cast<NativeWord>(-4)},
                                     std::pair<std::uint32_t, NativeWord>{3021, 0x55},
                                     std::pair<std::uint32_t, NativeWord>{3022, 0x55}));

    // Opening again closes the open instance first and keeps the module.
    g_calls.clear();
    // Still one load after two opens: the module obtained the first time is reused.
    ASSERT_TRUE(instance.Open(0x10, 0x20));
    EXPECT_EQ(g_calls.front(), (std::pair<std::uint32_t, NativeWord>{3020, 0x55}));
    EXPECT_EQ(loads, 1);

    g_calls.clear();
    instance.Close();
    EXPECT_THAT(g_calls, ElementsAre(std::pair<std::uint32_t, NativeWord>{3020, 0x55}));
    EXPECT_EQ(instance.Handle(), 0u);
    EXPECT_EQ(module.use_count(), 1);  // the module is released
}

TEST_F(NativeModuleInstanceTest, FailuresKeepTheirReason)
{
    g_openResult = 42;
    auto instance = Make();
    EXPECT_FALSE(instance.Open(0x10, 0x20));
    EXPECT_EQ(instance.LastResult(), 42u);
    EXPECT_EQ(instance.Handle(), 0u);

    // With no module to call, the result is 5000 and does not come from the script.
    module.reset();
    auto missing = Make();
    EXPECT_FALSE(missing.Open(0x10, 0x20));
    EXPECT_EQ(missing.LastResult(), 5000u);
}

TEST_F(NativeModuleInstanceTest, MovingHandsTheInstanceOverAndItClosesOnce)
{
    {
        auto instance = Make();
        ASSERT_TRUE(instance.Open(0x10, 0x20));
        NativeModuleInstance moved(std::move(instance));
        // The moved-from object has handle 0, so its destructor has nothing to close. Both objects
        // are destroyed at the end of this scope, and the single 3020 logged afterwards comes from
        // the one that took over.
        EXPECT_EQ(instance.Handle(), 0u);
        EXPECT_EQ(moved.Handle(), 0x55u);
        g_calls.clear();
    }
    EXPECT_THAT(g_calls, ElementsAre(std::pair<std::uint32_t, NativeWord>{3020, 0x55}));
    EXPECT_EQ(module.use_count(), 1);
}

}  // namespace
}  // namespace Brix::Kernel::ModuleHost
