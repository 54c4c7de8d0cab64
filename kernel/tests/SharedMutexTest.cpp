#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "kernel/SharedMutex.h"

using Brix::Kernel::Common::CSharedMutex;

TEST(SharedMutexTest, ReadersShareAndWritersExclude)
{
    CSharedMutex mutex;
    mutex.lock_shared();
    EXPECT_TRUE(mutex.try_lock_shared());
    EXPECT_FALSE(mutex.try_lock());
    mutex.unlock_shared();
    mutex.unlock_shared();
    EXPECT_TRUE(mutex.try_lock());
    EXPECT_FALSE(mutex.try_lock_shared());
    mutex.unlock();
}

// A waiting writer must hold back new readers, otherwise overlapping
// senders could keep a subscription waiting for ever.
TEST(SharedMutexTest, WaitingWriterBlocksNewReaders)
{
    CSharedMutex mutex;
    mutex.lock_shared();
    std::atomic<bool> written{false};
    std::thread writer(
        [&]
        {
            std::unique_lock lock(mutex);
            written = true;
        });
    // Wait until the writer is queued: new readers are then refused.
    while (mutex.try_lock_shared())
    {
        mutex.unlock_shared();
        std::this_thread::yield();
    }
    EXPECT_FALSE(written);
    mutex.unlock_shared();
    writer.join();
    EXPECT_TRUE(written);
    EXPECT_TRUE(mutex.try_lock_shared());
    mutex.unlock_shared();
}

// The writer must get in 20 times while four readers keep overlapping. A
// starved writer fails the bounded wait; stopping the readers then lets it
// finish, so the test ends either way.
TEST(SharedMutexTest, WriterGetsInUnderAStreamOfOverlappingReaders)
{
    CSharedMutex mutex;
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
    {
        readers.emplace_back(
            [&]
            {
                while (!stop)
                {
                    std::shared_lock lock(mutex);
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                }
            });
    }
    std::atomic<int> writes{0};
    std::promise<void> written;
    std::future<void> allWritten = written.get_future();
    std::thread writer(
        [&]
        {
            for (int i = 0; i < 20; ++i)
            {
                std::unique_lock lock(mutex);
                ++writes;
            }
            written.set_value();
        });
    EXPECT_EQ(allWritten.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "the writer got in " << writes << " of 20 times while readers overlapped";
    stop = true;
    for (auto& reader : readers)
    {
        reader.join();
    }
    writer.join();
    EXPECT_EQ(writes, 20);
}
