/*
 * Tests that the directory watcher reports a new file to its callbacks, that its setup is locked
 * while it runs, and that an unreadable directory is refused. The counting callback and the test
 * body share one global counter.
 */
#include "pki/stores/DirectoryWatcher.h"

#include "pki/chain/testing/ChainFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace Brix::Pki
{
namespace
{

// Atomic because the test polls it while the watcher may be counting on another thread.
std::atomic<int> g_calls{0};

void Count(void*)
{
    ++g_calls;
}

void Throw(void*)
{
    throw std::runtime_error("callback failure");
}

TEST(DirectoryWatcherTest, NewFileTriggersTheCallbacksDespiteOneThatThrows)
{
    Testing::TemporaryDirectory directory;
    DirectoryWatcher watcher;
    ASSERT_TRUE(watcher.AddDirectories({directory.Path()}));
    ASSERT_TRUE(watcher.AddCallback(&Count, nullptr));
    ASSERT_TRUE(watcher.AddCallback(&Throw, nullptr));
    g_calls = 0;
    ASSERT_TRUE(watcher.Start(0));
    // Starting a running watcher succeeds, but adding directories or callbacks is refused until it
    // stops.
    EXPECT_TRUE(watcher.Start(0));
    EXPECT_FALSE(watcher.AddDirectories({directory.Path()}));
    EXPECT_FALSE(watcher.AddCallback(&Count, nullptr));

    directory.Copy("root.pem", "root.pem");
    // The report comes asynchronously. The deadline turns a missing one into a failed expectation
    // instead of an endless loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (g_calls == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // A lower bound, since one copied file may be noticed more than once.
    EXPECT_GE(g_calls.load(), 1);
    EXPECT_TRUE(watcher.Stop());
    EXPECT_TRUE(watcher.Stop());
    EXPECT_TRUE(watcher.ClearCallbacks());
}

TEST(DirectoryWatcherTest, UnreadableDirectoryIsRefused)
{
    DirectoryWatcher watcher;
    EXPECT_FALSE(watcher.AddDirectories({"/nonexistent/brix-watch"}));
    DirectoryWatcher::Digest digest{};
    EXPECT_FALSE(DirectoryWatcher::ComputeListingDigest("/nonexistent/brix-watch", digest));
}

}  // namespace
}  // namespace Brix::Pki
