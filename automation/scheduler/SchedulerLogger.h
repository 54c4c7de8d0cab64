#pragma once

#include <memory>

namespace spdlog
{
class logger;
}

namespace Brix::Scheduler
{

/// The trace logger of the scheduler (scope "Scheduler"); a logger that
/// writes nowhere when logging is not set up.
std::shared_ptr<spdlog::logger> GetSchedulerLogger();

}  // namespace Brix::Scheduler
