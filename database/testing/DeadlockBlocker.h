#pragma once

#include <future>
#include <string>

#include "database/odbc/OtlConnect.h"

namespace Brix::Testing
{

/// A second connection that makes a transaction the victim of a real
/// deadlock over a table of rows `(id INT PRIMARY KEY, v INT)` with the ids 1
/// and 2 at least. A lock wait that no deadlock ends fails after 10 seconds
/// instead of stalling the test.
class CDeadlockBlocker
{
public:
    CDeadlockBlocker(const std::string& connectionString, std::string table);
    /// Waits for the background update, if one still runs, and logs off.
    ~CDeadlockBlocker();
    CDeadlockBlocker(const CDeadlockBlocker&) = delete;
    CDeadlockBlocker& operator=(const CDeadlockBlocker&) = delete;

    /// Ends the previous deadlock's background update first. Then holds every
    /// row from 2 on, lets the work update row 1, waits in the background
    /// for row 1 until the server shows the wait, and has the work update
    /// row 2: the server ends the work's transaction as the victim, with
    /// fewer row locks, and the background update rolls back.
    void MakeVictim(otl_connect& work);
    /// Ends the background update of the last deadlock and rethrows what it
    /// failed with; nothing when none runs.
    void Finish();

private:
    std::string m_table;
    otl_connect m_blocker;
    std::string m_blockerId;
    std::future<void> m_waiting;
};

}  // namespace Brix::Testing
