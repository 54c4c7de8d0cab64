/*
 * Passes the pool's reports on to the database module under a timed lock, until InvalidateModule
 * clears the flag that every delivery checks.
 */
#include "database/module/DatabaseModuleBridge.h"

#include <chrono>

namespace Brix::Database::Database
{

template <class Call>
void CDatabaseModuleBridge::Deliver(Call call)
{
    const auto deadline = std::chrono::system_clock::now() + std::chrono::seconds(kLockWaitSeconds);
    std::unique_lock lock(m_mutex, std::defer_lock);
    if (!lock.try_lock_until(deadline))
        return;
    // Tested under the lock, so InvalidateModule cannot return between this check and the end of
    // the call.
    if (m_valid && m_module != nullptr)
        call(*m_module);
}

void CDatabaseModuleBridge::ReportQos(Brix::Database::Common::QosStatistics statistics)
{
    Deliver([&](IDatabaseModuleReports& module) { module.SendQosReport(statistics); });
}

void CDatabaseModuleBridge::ReportDatabaseStatus(bool isDbRunning)
{
    Deliver([&](IDatabaseModuleReports& module) { module.SendDatabaseStatusUpdate(isDbRunning); });
}

void CDatabaseModuleBridge::InvalidateModule()
{
    std::lock_guard lock(m_mutex);
    m_valid = false;
}

}  // namespace Brix::Database::Database
