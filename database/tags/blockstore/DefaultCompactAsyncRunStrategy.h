#pragma once

#include <cstdint>

#include "database/tags/blockstore/CompactAsyncRunStrategy.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// Runs a compaction at once for many deleted or marked entries (over 10,000,
/// or over 1,000 when they are more than 30 % of their kind), and otherwise
/// only when something changed and no compaction succeeded in the last six
/// days.
class CDefaultCompactAsyncRunStrategy : public ICompactAsyncRunStrategy
{
public:
    bool ShouldRunCompaction(const ICompactionNecessityInfo& info) const override;

    /// Counts above this force a compaction.
    static constexpr std::uint64_t kForcingCount = 10000;
    /// Counts above this force one when their share is above kForcingShare.
    static constexpr std::uint64_t kSharedCount = 1000;
    static constexpr double kForcingShare = 0.3;
    /// Six days: the longest a changed store waits for its next compaction.
    static constexpr std::int64_t kMaximumAgeNanoseconds = 518400000000000LL;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
