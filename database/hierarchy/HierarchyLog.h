#pragma once

// Log output of the hierarchy's modifications and builds; a map made without
// a logger (as in tests) logs nothing.

#include <spdlog/spdlog.h>

#include <memory>
#include <utility>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

template <class... Args>
void HierarchyLogInfo(const std::shared_ptr<spdlog::logger>& logger, spdlog::format_string_t<Args...> format,
                      Args&&... args)
{
    if (logger)
        logger->info(format, std::forward<Args>(args)...);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
