#pragma once

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

class ICompactionNecessityInfo;

/// Decides whether an asynchronous compaction should run; may throw.
class ICompactAsyncRunStrategy
{
public:
    virtual ~ICompactAsyncRunStrategy() = default;

    virtual bool ShouldRunCompaction(const ICompactionNecessityInfo& info) const = 0;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
