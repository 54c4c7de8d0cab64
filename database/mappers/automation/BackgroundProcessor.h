#pragma once

#include <cstdlib>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// Whether the automation engine's background processor is switched off, so
/// that client trigger target changes are applied at once instead of being
/// left pending. Read from the environment at each call; set to any value,
/// also an empty one, counts.
inline bool IsBackgroundProcessorDisabled()
{
    return std::getenv("DISABLE_AUTOMATION_BACKGROUND_PROCESSOR") != nullptr;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
