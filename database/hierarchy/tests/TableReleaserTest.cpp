/*
 * Hands CTableReleaser tables whose deleters record where and when they run. The tests check that
 * tables are freed on another thread, that a table with another holder stays alive, and that the
 * destructor waits for a deleter still running and leaves no queued table behind.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "database/hierarchy/TableReleaser.h"

namespace
{
using namespace Brix::Database::Common::DAL::OdbcOtl::Server;
using namespace std::chrono_literals;

/// Notes the thread each table is freed on.
struct CFreedTables
{
    // Guards the thread list, since deleters add to it on the releaser's thread while the test
    // counts.
    std::mutex mutex;
    std::vector<std::thread::id> threads;

    // The deleter keeps a pointer to this object, so it has to outlive its tables; the tests
    // declare it before the releaser.
    std::shared_ptr<const void> Table()
    {
        return std::shared_ptr<const void>(new int(0),
                                           [this](const void* table)
                                           {
                                               // The pointer is cast back to its real type, because
                                               // deleting through a void pointer is undefined.
                                               delete static_cast<const int*>(table);
                                               std::lock_guard lock(mutex);
                                               threads.push_back(std::this_thread::get_id());
                                           });
    }
    std::size_t Count()
    {
        std::lock_guard lock(mutex);
        return threads.size();
    }
};

TEST(TableReleaserTest, TablesAreFreedOffTheCallersThreadAndAllBeforeTheReleaserIsGone)
{
    CFreedTables freed;
    {
        CTableReleaser releaser;
        releaser.Release(freed.Table());
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        // Polls with a limit of ten seconds, so a releaser that never frees fails the test instead
        // of hanging it.
        while (freed.Count() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ASSERT_EQ(freed.Count(), 1u);
        EXPECT_NE(freed.threads.front(), std::this_thread::get_id());
        for (int i = 0; i < 4; ++i)
            releaser.Release(freed.Table());
        // A null table is accepted and not counted: one table before and four in the loop make
        // five.
        releaser.Release(nullptr);
    }
    EXPECT_EQ(freed.Count(), 5u);
}

TEST(TableReleaserTest, AStillSharedTableIsNotFreed)
{
    CFreedTables freed;
    std::shared_ptr<const void> reader = freed.Table();
    {
        CTableReleaser releaser;
        releaser.Release(reader);
    }
    EXPECT_EQ(freed.Count(), 0u);
    // The last holder is now the test, so the table is freed here.
    reader.reset();
    EXPECT_EQ(freed.Count(), 1u);
}

TEST(TableReleaserTest, DestructionWaitsOnlyForTheTableBeingFreed)
{
    std::promise<void> started;
    std::promise<void> proceed;
    std::shared_future<void> proceedSignal = proceed.get_future().share();
    CFreedTables freed;
    auto releaser = std::make_unique<CTableReleaser>();
    releaser->Release(std::shared_ptr<const void>(new int(0),
                                                  [&](const void* table)
                                                  {
                                                      started.set_value();
                                                      proceedSignal.wait();
                                                      delete static_cast<const int*>(table);
                                                  }));
    // From here on the releaser is busy inside the deleter, so the next three tables have to
    // queue.
    started.get_future().wait();
    for (int i = 0; i < 3; ++i)
        releaser->Release(freed.Table());

    // Runs on its own thread because the destructor blocks until proceed is set.
    auto destroyed = std::async(std::launch::async, [&] { releaser.reset(); });
    EXPECT_EQ(destroyed.wait_for(100ms), std::future_status::timeout);
    proceed.set_value();
    destroyed.wait();
    EXPECT_EQ(freed.Count(), 3u);
}

}  // namespace
