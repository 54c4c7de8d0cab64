/*
 * Stands in for a real tag executor and records how often it is used. The public calls first go
 * through Count, which raises one of three counters and decides whether a notice is due; then they
 * return an empty result, do nothing or throw. The mutex makes the counters and the notice times
 * consistent across threads.
 */
#include "database/tags/management/NullExecutor.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <stdexcept>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{
// In microseconds, the unit of the clock: 86,400 seconds times 1,000,000.
constexpr std::int64_t kOneDay = 86'400'000'000;
constexpr std::int64_t kFiveDays = 5 * kOneDay;

std::int64_t SystemNow()
{
    // Cutting to whole seconds first drops the fraction, so 1.7 seconds becomes 1,000,000
    // microseconds.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    return std::chrono::duration_cast<std::chrono::microseconds>(seconds).count();
}
}  // namespace

CNullExecutor::CNullExecutor(std::shared_ptr<spdlog::logger> logger, Clock clock)
    : m_logger(std::move(logger)), m_clock(clock ? std::move(clock) : Clock(SystemNow))
{
}

void CNullExecutor::Count(Counter counter)
{
    // Held while the clock and the logger run, so neither may call back into this executor.
    std::lock_guard lock(m_mutex);
    switch (counter)
    {
        case Counter::CompactCleanup:
            ++m_compactCleanupCount;
            break;
        case Counter::SetUnset:
            ++m_setUnsetCount;
            break;
        case Counter::Queries:
            ++m_queriesCount;
            break;
    }
    const std::int64_t now = m_clock();
    if (m_lastNotice)
    {
        const std::int64_t since = now - *m_lastNotice;
        // Two days after the last notice, a single write since then is enough to log again;
        // without one, the silence lasts until more than five days have passed.
        if (since <= kFiveDays && (since <= kOneDay || m_setUnsetCount == m_setUnsetCountAtLastNotice))
            return;
    }
    if (m_logger)
        m_logger->error(
            "{} Null Executor in use. Tags are disabled at all. compact-cleanup-count:{} "
            "set-unset-count:{} queries-count:{}.",
            "Tags::CNullExecutor: ", m_compactCleanupCount, m_setUnsetCount, m_queriesCount);
    m_lastNotice = now;
    m_setUnsetCountAtLastNotice = m_setUnsetCount;
}

void CNullExecutor::CompactAsync()
{
    Count(Counter::CompactCleanup);
}

void CNullExecutor::DropEvictedBlocks()
{
    Count(Counter::CompactCleanup);
}

void CNullExecutor::RemoveAttributes(const Names&)
{
    Count(Counter::SetUnset);
}

void CNullExecutor::Set(const std::string&, const Names&)
{
    // Counted before the throw, so refused writes still bring the next notice forward.
    Count(Counter::SetUnset);
    throw std::runtime_error("Null Tags executopr can not perform Set.");
}

void CNullExecutor::UnSet(const std::string&, const Names&)
{
    Count(Counter::SetUnset);
    throw std::runtime_error("Null Tags executopr can not perform UnSet.");
}

IExecutor::TagCounts CNullExecutor::CountTagUsage(const Names&, const Names&)
{
    Count(Counter::Queries);
    return {};
}

void CNullExecutor::GetTagNames(Names&)
{
    Count(Counter::Queries);
}

IExecutor::TagsOfAttributes CNullExecutor::GetTagsOfAttributes(const Names&, bool)
{
    Count(Counter::Queries);
    return {};
}

IExecutor::Names CNullExecutor::Query(const ExpressionPtr&)
{
    Count(Counter::Queries);
    return {};
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
