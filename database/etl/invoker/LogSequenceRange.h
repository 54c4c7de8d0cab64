#pragma once

#include <cstdint>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
{

/// The block of change sequence numbers of one plan run: `first` went to the
/// run's first log, `next` is the first number the run did not use.
struct LogSequenceRange
{
    std::int64_t first = 0;
    std::int64_t next = 0;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
