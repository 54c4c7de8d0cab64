#pragma once

#include <string>

namespace Brix::Scheduler
{

/// Names the calling thread: the full name for GetCurrentThreadName, and the
/// operating system's thread name (at most 15 characters: the part after the
/// last "::", cut to that length).
void SetCurrentThreadName(const std::string& name);
/// The full name given with SetCurrentThreadName; empty when none was given.
std::string GetCurrentThreadName();

}  // namespace Brix::Scheduler
