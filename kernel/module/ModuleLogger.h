#pragma once

#include <memory>

namespace spdlog
{
class logger;
}

namespace Brix::Common::Module
{

/// The trace logger of the module library (scope "Common").
std::shared_ptr<spdlog::logger> GetModuleLogger();

}  // namespace Brix::Common::Module
