/*
 * Judges the counts first and the age last. One count above kForcingCount is enough, then a
 * smaller count with a large share, and only after those the time since the last success together
 * with HasChangesSinceCompaction.
 */
#include "database/tags/blockstore/DefaultCompactAsyncRunStrategy.h"

#include "database/tags/blockstore/CompactionNecessityInfo.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{
// Above kSharedCount and either nothing of the kind left or a share above
// kForcingShare.
bool ExceedsShare(std::uint64_t count, std::uint64_t total)
{
    using Strategy = CDefaultCompactAsyncRunStrategy;
    // The zero test comes before the division, so a total of 0 is never divided by. With 1,500 of
    // 4,000 the share is 0.375 and the answer true; 1,500 of 6,000 gives 0.25 and false.
    return count > Strategy::kSharedCount &&
           (total == 0 || static_cast<double>(count) / static_cast<double>(total) > Strategy::kForcingShare);
}
}  // namespace

bool CDefaultCompactAsyncRunStrategy::ShouldRunCompaction(const ICompactionNecessityInfo& info) const
{
    const std::uint64_t attributes = info.GetAttributeCount();
    const std::uint64_t deletedAttributes = info.GetDeletedAttributeCount();
    const std::uint64_t data = info.GetIndexDataCount();
    const std::uint64_t markedData = info.GetIndexMarkedDataCount();
    const std::uint64_t deletedData = info.GetIndexDeletedDataCount();

    if (deletedAttributes > kForcingCount || deletedData > kForcingCount || markedData > kForcingCount)
        return true;
    if (ExceedsShare(deletedAttributes, attributes) || ExceedsShare(deletedData, data) ||
        ExceedsShare(markedData, data))
        return true;
    const std::optional<CompactionTimePoint> lastSuccess = info.GetLastSuccessfulCompactionTime();
    // A store with no recorded success counts as overdue, while an age of exactly six days does
    // not yet.
    if (!lastSuccess || info.GetInfoTime() - *lastSuccess > kMaximumAgeNanoseconds)
        return info.HasChangesSinceCompaction();
    return false;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
