#pragma once
// The failure of a handler whose work is not written yet.
#include <stdexcept>
#include <string>

namespace Brix::Authentication::Server
{

[[noreturn]] inline void ThrowNotImplemented(const char* handler)
{
    throw std::runtime_error(std::string(handler) + ": not implemented");
}

}  // namespace Brix::Authentication::Server
