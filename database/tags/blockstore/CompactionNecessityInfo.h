#pragma once

#include <cstdint>
#include <optional>

#include "database/tags/blockstore/CompactionTime.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The figures of the store that decide whether an asynchronous compaction runs.
class ICompactionNecessityInfo
{
public:
    virtual ~ICompactionNecessityInfo() = default;

    /// When the figures were taken.
    virtual CompactionTimePoint GetInfoTime() const = 0;
    /// The start of the last successful compaction, if any.
    virtual std::optional<CompactionTimePoint> GetLastSuccessfulCompactionTime() const = 0;
    virtual std::uint64_t GetAttributeCount() const = 0;
    virtual std::uint64_t GetDeletedAttributeCount() const = 0;
    virtual std::uint64_t GetIndexDataCount() const = 0;
    virtual std::uint64_t GetIndexMarkedDataCount() const = 0;
    virtual std::uint64_t GetIndexDeletedDataCount() const = 0;
    /// The attribute columns or the index changed since the last compaction.
    virtual bool HasChangesSinceCompaction() const = 0;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
