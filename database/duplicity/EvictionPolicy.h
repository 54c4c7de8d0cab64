#pragma once

#include <cstdint>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
{

struct CDiffCodecHelper;

/// Chooses which source's block the block cache empties next. Keeps only its
/// own index of the tracked sources; never touches the blocks.
class CEvictionPolicy
{
public:
    virtual ~CEvictionPolicy() = default;

    virtual std::uint64_t TrackedCount() const = 0;
    /// The source's block was rewritten: record it anew.
    virtual void BlockChanged(std::int32_t sourceId, const CDiffCodecHelper& block) = 0;
    /// The source's block was emptied: stop tracking it (no error when untracked).
    virtual void BlockEvicted(std::int32_t sourceId) = 0;
    /// The source whose block should be emptied next; false (sourceId
    /// untouched) when nothing is tracked.
    virtual bool SelectVictim(std::int32_t& sourceId) const = 0;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
