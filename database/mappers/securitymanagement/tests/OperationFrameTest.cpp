#include <chrono>
#include <future>
#include <thread>

#include "database/mappers/securitymanagement/tests/SecurityMapperFixture.h"
#include "database/odbc/OtlConnect.h"
#include "database/testing/DeadlockBlocker.h"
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
    CDeadlockBlocker blocker(s_db->Cs(), "sm_frame_rows");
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
            blocker.MakeVictim(frame.work.GetConnection());
        });
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NO_THROW(blocker.Finish());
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
