#pragma once

#include <cstdint>
#include <string>

namespace Brix::Testing
{

/// The body of a GET of "/metrics" from the metrics endpoint on the loopback
/// port.
std::string GetMetricsText(std::uint16_t port);

}  // namespace Brix::Testing
