#pragma once
// The dynamic groups module's logger (its own log scope, "Groupeval").
#include <spdlog/spdlog.h>

#include <memory>

namespace Brix::Groupeval::Server
{

/// Throws while the trace log is not set up.
std::shared_ptr<spdlog::logger> GroupevalLog();

}  // namespace Brix::Groupeval::Server
