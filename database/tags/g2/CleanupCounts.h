#pragma once

#include <cstdint>

#include <fmt/format.h>

#include "infrastructure/logging/FormatParsers.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2
{

/// The limits and the tally of one cleanup pass over the index.
struct CleanupCounts
{
    /// An entry is cleaned only when it holds more stale ids than this, so a
    /// handful of removed objects does not rewrite a bitmap.
    std::uint64_t Threshold = 10;
    /// A pass stops after cleaning this many entries, which bounds the time
    /// the writer holds its mutex and the size of one table write.
    std::uint64_t MaxCleanedEntries = 100;
    std::uint64_t Total = 0;          ///< entries of the index when the pass began
    std::uint64_t NoOp = 0;           ///< entries without stale ids
    std::uint64_t Skipped = 0;        ///< entries with 1 to Threshold stale ids, left alone
    std::uint64_t SkippedBitSum = 0;  ///< stale ids of the skipped entries
    std::uint64_t Cleaned = 0;        ///< entries cleaned
    std::uint64_t CleanedBitSum = 0;  ///< stale ids removed
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2

template <>
struct fmt::formatter<Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2::CleanupCounts>
    : Brix::Common::TraceLog::NoOptionsFormatter
{
    template <typename FormatContext>
    auto format(const Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2::CleanupCounts& counts,
                FormatContext& ctx) const -> decltype(ctx.out())
    {
        return fmt::format_to(ctx.out(),
                              "(Total: {}, NoOp: {}, Skipped: {} (BitSum: {}), Cleaned: {} (BitSum: {})))",
                              counts.Total, counts.NoOp, counts.Skipped, counts.SkippedBitSum, counts.Cleaned,
                              counts.CleanedBitSum);
    }
};
