/*
 * Measures named phases through scope objects: StartPhase finds or creates the timer, and the
 * scope's destructor adds the elapsed time, so a phase still running is missing from Summary.
 */
#include "database/logmappers/BackupPhaseTimers.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

BackupTimerScope::BackupTimerScope(std::shared_ptr<BackupTimer> timer)
    : m_start(std::chrono::steady_clock::now()), m_timer(std::move(timer))
{
}

BackupTimerScope::~BackupTimerScope()
{
    m_timer->elapsed +=
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - m_start)
            .count();
}

std::unique_ptr<BackupTimerScope> BackupPhaseTimers::StartPhase(const std::string& name)
{
    // A new name yields a null entry, filled below; map and list then share one timer.
    auto& timer = m_timers[name];
    if (!timer)
    {
        timer = std::make_shared<BackupTimer>();
        timer->name = name;
        m_ordered.push_back(timer);
    }
    return std::make_unique<BackupTimerScope>(timer);
}

std::string BackupPhaseTimers::Summary() const
{
    std::string text;
    // Division drops the remainder: 1999999 nanoseconds print as 1.
    for (const auto& timer : m_ordered)
        text += "Phase " + timer->name + "  took " + std::to_string(timer->elapsed / 1000000) + "\n";
    return text;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
