#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

/// The time spent in one named phase of a backup, summed over its scopes.
struct BackupTimer
{
    /// Steady-clock nanoseconds.
    std::int64_t elapsed = 0;
    std::string name;
};

/// One running measurement: adds the time since its start to its timer when
/// it is destroyed.
class BackupTimerScope
{
public:
    explicit BackupTimerScope(std::shared_ptr<BackupTimer> timer);
    ~BackupTimerScope();
    BackupTimerScope(const BackupTimerScope&) = delete;
    BackupTimerScope& operator=(const BackupTimerScope&) = delete;

private:
    std::chrono::steady_clock::time_point m_start;
    std::shared_ptr<BackupTimer> m_timer;
};

/// The phase timers of one backup run, in the order in which each phase
/// name was first used. One thread.
class BackupPhaseTimers
{
public:
    /// Starts a measurement of the named phase; a new name gets a timer at 0.
    std::unique_ptr<BackupTimerScope> StartPhase(const std::string& name);
    /// One line per phase in order of first use: "Phase " + name + "  took "
    /// + whole milliseconds + a line feed.
    std::string Summary() const;
    const std::vector<std::shared_ptr<BackupTimer>>& GetTimers() const { return m_ordered; }

private:
    std::unordered_map<std::string, std::shared_ptr<BackupTimer>> m_timers;
    std::vector<std::shared_ptr<BackupTimer>> m_ordered;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
