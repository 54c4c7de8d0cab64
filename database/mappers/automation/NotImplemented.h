#pragma once

#include <stdexcept>
#include <string>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// Thrown by the automation store's operations that have no body yet.
[[noreturn]] inline void ThrowNotImplemented(const char* operation)
{
    throw std::logic_error(std::string(operation) + ": not implemented");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
