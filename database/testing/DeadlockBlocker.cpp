/*
 * Builds a lock cycle between the connection under test and a second one by updating the same rows
 * in opposite order. While the background task runs, it alone may use the blocker connection, so
 * MakeVictim, Finish and the destructor first wait for it.
 */
#include "database/testing/DeadlockBlocker.h"

#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>

#include "database/testing/ResultRows.h"

namespace Brix::Testing
{

CDeadlockBlocker::CDeadlockBlocker(const std::string& connectionString, std::string table)
    : m_table(std::move(table))
{
    m_blocker.rlogon(connectionString.c_str(), 0);
    m_blockerId = RowsText(ResultRows(m_blocker, "SELECT CONNECTION_ID()"));
    m_blocker.direct_exec("SET SESSION innodb_lock_wait_timeout = 10");
}

CDeadlockBlocker::~CDeadlockBlocker()
{
    // Unlike get, wait does not rethrow the task's failure, which must not leave a destructor.
    if (m_waiting.valid())
        m_waiting.wait();
    m_blocker.logoff();
}

void CDeadlockBlocker::MakeVictim(otl_connect& work)
{
    Finish();
    const std::string update = "UPDATE " + m_table + " SET v = v + 1 WHERE ";
    m_blocker.direct_exec((update + "id >= 2").c_str());
    work.direct_exec((update + "id = 1").c_str());
    m_waiting = std::async(std::launch::async,
                           [this, update]
                           {
                               m_blocker.direct_exec((update + "id = 1").c_str());
                               m_blocker.rollback();
                           });
    const std::string blockerWaits =
        "SELECT COUNT(*) FROM information_schema.innodb_trx WHERE trx_state = 'LOCK WAIT' AND "
        "trx_mysql_thread_id = " +
        m_blockerId;
    // The server refreshes that table only after it has not been read for a
    // tenth of a second, so the polls are spaced wider.
    for (int polls = 0; RowsText(ResultRows(work, blockerWaits)) != "1"; ++polls)
    {
        // About 15 seconds of polling at 150 milliseconds each.
        if (polls > 100)
            throw std::logic_error("the second connection never waited");
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    // Closes the cycle: the work holds row 1 and asks for row 2, the blocker the reverse. The
    // deadlock error is thrown from this call.
    work.direct_exec((update + "id = 2").c_str());
}

void CDeadlockBlocker::Finish()
{
    if (m_waiting.valid())
        m_waiting.get();
}

}  // namespace Brix::Testing
