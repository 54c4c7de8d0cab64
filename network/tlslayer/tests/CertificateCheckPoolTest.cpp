#include "network/tlslayer/CertificateCheckPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace
{

using Brix::NetworkGrpc::Common::TLSLayer::CCertificateCheckPool;

// While every task waits, the pool takes one per worker plus its queue, and
// takes more once they have ended; a queue of 0 still feeds idle workers.
TEST(CertificateCheckPoolTest, TakesAsManyTasksAsWorkersAndQueueHold)
{
    for (const std::size_t queueLength : {0u, 3u})
    {
        SCOPED_TRACE(queueLength);
        CCertificateCheckPool pool(2, queueLength);
        std::promise<void> release;
        const auto gate = release.get_future().share();
        std::atomic<std::size_t> ran{0};
        std::size_t accepted = 0;
        while (accepted < 100 && pool.TryPost(
                                     [gate, &ran]
                                     {
                                         gate.wait();
                                         ++ran;
                                     }))
            ++accepted;
        EXPECT_EQ(accepted, 2 + queueLength);
        release.set_value();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        bool postedAgain = false;
        while (!postedAgain && std::chrono::steady_clock::now() < end)
        {
            postedAgain = ran == accepted && pool.TryPost([] {});
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(postedAgain);
    }
}

}  // namespace
