#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include "database/mappers/PendingNotification.h"

namespace
{
using namespace Brix::Database::Common::DAL::OdbcOtl;

struct CountingBatch : IRecordBatch
{
    // The log and the counter are held by reference, so a test declares them before the
    // notification that owns the batches.
    CountingBatch(std::vector<std::string>& log, int& alive, std::string name, bool fail = false)
        : log(log), alive(alive), name(std::move(name)), fail(fail)
    {
        ++alive;
    }
    ~CountingBatch() override { --alive; }
    void Store(CTransactionWork&, const std::string& user) override
    {
        // Throws before the log line is written, so a failed batch leaves no trace in the log.
        if (fail)
            throw std::runtime_error("flush failed");
        log.push_back(name + ":" + user + ":" + std::to_string(records));
    }
    std::vector<std::string>& log;
    int& alive;
    std::string name;
    bool fail;
    int records = 0;
};

// The batches never touch the work here, so no database is needed.
CTransactionWork& NoWork()
{
    // A reference needs an address that is not null, and this one is aligned for any standard
    // type. Nothing may read through it.
    return *reinterpret_cast<CTransactionWork*>(alignof(std::max_align_t));
}

TEST(PendingNotificationTest, RecordsOfOneKindShareABatchAndSendFlushesEach)
{
    std::vector<std::string> log;
    int alive = 0;
    {
        CPendingNotification pending(NoWork(), "user");
        // The second 11 finds the batch of the first and its factory is not used, which leaves two
        // batches with 2 and 1 records.
        for (int key : {11, 11, 80})
            static_cast<CountingBatch&>(
                pending.GetOrAddBatch(key,
                                      [&] { return new CountingBatch(log, alive, std::to_string(key)); }))
                .records++;
        EXPECT_EQ(pending.BatchCount(), 2u);
        pending.Send();
        EXPECT_TRUE(pending.IsSent());
    }
    // Sorting frees the expectation from the order in which the batches are flushed.
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, (std::vector<std::string>{"11:user:2", "80:user:1"}));
    // The test never deletes the batches it creates with new; the notification owns them and frees
    // them when it ends.
    EXPECT_EQ(alive, 0);
}

TEST(PendingNotificationTest, EmptySendOnlySetsTheFlagAndUnsentBatchesAreDropped)
{
    std::vector<std::string> log;
    int alive = 0;
    {
        CPendingNotification empty(NoWork(), "user");
        empty.Send();
        EXPECT_TRUE(empty.IsSent());
        CPendingNotification unsent(NoWork(), "user");
        unsent.GetOrAddBatch(11, [&] { return new CountingBatch(log, alive, "11"); });
        EXPECT_EQ(alive, 1);
    }
    // Destroying a notification without Send must free its batch but not store it.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(alive, 0);
    CPendingNotification failing(NoWork(), "user");
    failing.GetOrAddBatch(1, [&] { return new CountingBatch(log, alive, "1", true); });
    EXPECT_THROW(failing.Send(), std::runtime_error);
    // The flag says that Send was called, not that it succeeded: it stays set after the flush has
    // thrown.
    EXPECT_TRUE(failing.IsSent());
}

}  // namespace
