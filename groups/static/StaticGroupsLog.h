#pragma once
// The static groups module's logger (its own log scope, "StaticGroups").
#include <spdlog/spdlog.h>

#include <memory>

namespace Brix::StaticGroups::Server
{

/// Throws while the trace log is not set up.
std::shared_ptr<spdlog::logger> StaticGroupsLog();

}  // namespace Brix::StaticGroups::Server
