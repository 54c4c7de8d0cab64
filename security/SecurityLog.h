#pragma once
// The security module's logger (its own log scope).
#include <spdlog/spdlog.h>

#include <memory>

namespace Brix::Security::Server
{

/// Throws while the trace log is not set up.
std::shared_ptr<spdlog::logger> SecurityLog();

}  // namespace Brix::Security::Server
