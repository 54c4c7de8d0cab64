#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace Brix::Kernel::Common
{

/// The lock that guards every read and change of the process environment
/// made by the server's own code.
std::mutex& EnvironmentMutex();

/// The variable's value under the environment lock; empty when it is not set
/// (a variable set to the empty text gives an empty string, not nothing).
std::optional<std::string> GetEnvironmentVariable(const std::string& name);

}  // namespace Brix::Kernel::Common
