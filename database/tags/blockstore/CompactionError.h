#pragma once

#include <cstdint>
#include <string>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The error of the last compaction.
enum class CompactionError : std::int32_t
{
    NoError = 0,
    GeneralError = 1,
    MemoryPartError = 2,
    ExternalMemoryError = 3,
};

/// The value's name; any other value is "CompactionError<number>".
std::string CompactionErrorToString(CompactionError error);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
