#pragma once

#include <spdlog/logger.h>

#include <memory>
#include <string>

namespace Brix::Microservices::Grpc
{

/// The logger of the gRPC scope; a logger that writes nowhere when logging is
/// not set up.
std::shared_ptr<spdlog::logger> GetGrpcLogger();

/// A broken contract of the framework: one error line, then the process ends.
[[noreturn]] void FailFatally(const std::string& text);

}  // namespace Brix::Microservices::Grpc
