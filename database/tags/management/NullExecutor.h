#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "database/tags/blockstore/IExecutor.h"

namespace spdlog
{
class logger;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The first-generation executor while tags are disabled: writes throw,
/// removals, compaction and cleanup do nothing, queries answer empty. Every
/// call is counted; an error notice with the counts is logged at the first
/// call, then at most once a day while writes keep coming and once every
/// five days otherwise.
class CNullExecutor : public IExecutor
{
public:
    /// UTC microseconds since the epoch, at one-second resolution.
    using Clock = std::function<std::int64_t()>;

    /// Without a clock the system clock is read.
    explicit CNullExecutor(std::shared_ptr<spdlog::logger> logger, Clock clock = {});

    void CompactAsync() override;
    void DropEvictedBlocks() override;
    void RemoveAttributes(const Names& names) override;
    void Set(const std::string& tag, const Names& names) override;
    void UnSet(const std::string& tag, const Names& names) override;
    TagCounts CountTagUsage(const Names& tags, const Names& names) override;
    void GetTagNames(Names& out) override;
    TagsOfAttributes GetTagsOfAttributes(const Names& names, bool withTags) override;
    Names Query(const ExpressionPtr& expression) override;

private:
    enum class Counter
    {
        CompactCleanup,
        SetUnset,
        Queries,
    };
    void Count(Counter counter);

    std::shared_ptr<spdlog::logger> m_logger;
    Clock m_clock;
    /// Guards the counters and the notice fields, which every caller shares.
    std::mutex m_mutex;
    std::uint64_t m_compactCleanupCount = 0;
    std::uint64_t m_setUnsetCount = 0;
    std::uint64_t m_queriesCount = 0;
    std::optional<std::int64_t> m_lastNotice;
    std::uint64_t m_setUnsetCountAtLastNotice = 0;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
