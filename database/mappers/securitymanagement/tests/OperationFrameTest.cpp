#include <chrono>
#include <future>
#include <thread>

#include "database/mappers/securitymanagement/tests/SecurityMapperFixture.h"
#include "database/odbc/OtlConnect.h"
#include "database/testing/ResultRows.h"
#include "database/transactions/TransactionRetry.h"
#include "database/transactions/TransactionWork.h"

// The operation frame repeats its whole body after a real deadlock, the
// access hierarchy's modifier and the staff lock included.

namespace Brix::Testing
{
namespace
{

class SecurityMapperFrameTest : public CSecurityMapperTest
{
protected:
    void SetUp() override
    {
        CSecurityMapperTest::SetUp();
        Execute("CREATE TABLE IF NOT EXISTS sm_frame_rows (id INT PRIMARY KEY, v INT) ENGINE=InnoDB");
        Execute("DELETE FROM sm_frame_rows");
        Execute("INSERT INTO sm_frame_rows VALUES (1,0),(2,0),(3,0),(4,0)");
    }
};

// A second connection holds more row locks than the first attempt's work and
// then waits for the work's row while the work waits for one of its rows: the
// server takes the work as the victim. The second attempt takes the modifier
// and the staff lock anew (the first released them) and commits alone.
TEST_F(SecurityMapperFrameTest, DeadlockedAttemptIsRepeatedWithItsLocks)
{
    otl_connect blocker;
    blocker.rlogon(s_db->Cs().c_str(), 0);
    const std::string blockerId = RowsText(ResultRows(blocker, "SELECT CONNECTION_ID()"));
    // A wait that no deadlock ends fails the test instead of stalling it.
    blocker.direct_exec("SET SESSION innodb_lock_wait_timeout = 10");
    std::future<void> waiting;
    int attempts = 0;
    std::vector<std::string> running;
    testing::internal::CaptureStdout();
    m_mapper->RunFrame(
        {.modifierOperation = "Frame test", .staffLock = true},
        [&](Mapper::FrameContext& frame)
        {
            ++attempts;
            ASSERT_NE(frame.modifier, nullptr);
            ASSERT_NE(frame.staff, nullptr);
            {
                std::lock_guard guard(m_groups->workingCopy->runningOperationMutex);
                running.push_back(m_groups->workingCopy->runningOperation);
            }
            if (attempts > 1)
            {
                frame.work.GetConnection().direct_exec("UPDATE sm_frame_rows SET v = v + 1 WHERE id = 1");
                return;
            }
            blocker.direct_exec("UPDATE sm_frame_rows SET v = v + 1 WHERE id >= 2");
            frame.work.GetConnection().direct_exec("UPDATE sm_frame_rows SET v = v + 1 WHERE id = 1");
            waiting = std::async(std::launch::async,
                                 [&]
                                 {
                                     blocker.direct_exec("UPDATE sm_frame_rows SET v = v + 1 WHERE id = 1");
                                     blocker.rollback();
                                 });
            const std::string waitsForRow =
                "SELECT COUNT(*) FROM information_schema.innodb_trx WHERE trx_state = 'LOCK WAIT' AND "
                "trx_mysql_thread_id = " +
                blockerId;
            // The server refreshes its transaction table only when it was not
            // read for 100 ms, so the polls keep longer apart.
            int polls = 0;
            while (RowsText(ResultRows(frame.work.GetConnection(), waitsForRow)) != "1")
            {
                ASSERT_LT(++polls, 100) << "the second connection never waited";
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
            }
            frame.work.GetConnection().direct_exec("UPDATE sm_frame_rows SET v = v + 1 WHERE id = 2");
        });
    const std::string out = testing::internal::GetCapturedStdout();
    if (waiting.valid())
    {
        EXPECT_NO_THROW(waiting.get());
    }
    blocker.logoff();
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(out, "Retrying deadlocked transaction ...\n");
    EXPECT_EQ(running, (std::vector<std::string>{"Frame test", "Frame test"}));
    EXPECT_EQ(Committed("SELECT id, v FROM sm_frame_rows WHERE v <> 0"), "1|1");
    // Both locks are free again.
    {
        std::lock_guard guard(m_groups->workingCopy->runningOperationMutex);
        EXPECT_EQ(m_groups->workingCopy->runningOperation, "");
    }
    EXPECT_TRUE(m_staff->hierarchyMutex.try_lock());
    m_staff->hierarchyMutex.unlock();
}

}  // namespace
}  // namespace Brix::Testing
