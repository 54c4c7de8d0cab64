#pragma once

#include <cstdint>

#include <fmt/format.h>

#include "infrastructure/logging/FormatParsers.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2
{

/// What one collection of changed index entries handed to the table.
struct SaveCounts
{
    std::uint64_t CardSum = 0;    ///< ids in the collected bitmaps
    std::uint64_t EmptyRows = 0;  ///< collected entries that became empty (rows to delete)
    std::uint64_t Rows = 0;       ///< collected entries with ids (rows to write)
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2

template <>
struct fmt::formatter<Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2::SaveCounts>
    : Brix::Common::TraceLog::NoOptionsFormatter
{
    template <typename FormatContext>
    auto format(const Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2::SaveCounts& counts,
                FormatContext& ctx) const -> decltype(ctx.out())
    {
        return fmt::format_to(ctx.out(), "(CardSum: {}, Rows: {}, EmptyRows: {})", counts.CardSum,
                              counts.Rows, counts.EmptyRows);
    }
};
